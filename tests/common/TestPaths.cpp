// The one test file that knows the absolute paths of this clone (see TestPaths.h).
#include "common/TestPaths.h"

const char* TestDataDir()
{
    return MORVALINK_TEST_DATA;
}

const char* BinDir()
{
    return MORVALINK_BIN_DIR;
}
