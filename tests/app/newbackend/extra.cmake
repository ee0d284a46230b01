# The table of CAN back-ends with a fifth, "FrobCAN" (newbackend/ExtraBackend.h);
# the rest of the program comes from the libraries as they are, so the table
# line decides alone.
target_sources(test_app_newbackend PRIVATE ${CMAKE_SOURCE_DIR}/src/bus/CanBackend.cpp)
target_include_directories(test_app_newbackend PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(test_app_newbackend PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/app/newbackend/ExtraBackend.h)
