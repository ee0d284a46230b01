// The XCP transport's driver calls over the program's CAN driver libraries.
#include "bus/XcpCanTransport.h"

const XcpDriverCalls& XcpDefaultDriverCalls()
{
    static const XcpDriverCalls calls{};
    return calls;
}
