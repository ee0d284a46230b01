# The command-interface tests once more with AddressSanitizer: control data,
# command records and buffer reads copy module data into fixed program-wide
# buffers, so no length the module or the designation gives may pass them.
set(MODULEBUS_ASAN_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/bus/modulebus/CommandsTest.cpp
  ${CMAKE_SOURCE_DIR}/src/bus/ModuleCommands.cpp
  ${CMAKE_SOURCE_DIR}/src/bus/CcpModuleJobs.cpp
  ${CMAKE_SOURCE_DIR}/sim/SimModuleMemory.cpp)
morvalink_sanitised_alone(${MODULEBUS_ASAN_SOURCES})
add_executable(test_bus_modulebus_asan ${MODULEBUS_ASAN_SOURCES})
target_include_directories(test_bus_modulebus_asan PRIVATE ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/sim
                           ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(test_bus_modulebus_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_bus_modulebus_asan PRIVATE -fsanitize=address)
# The sanitised sources come first; the libraries fill in the rest.
target_link_libraries(test_bus_modulebus_asan PRIVATE morvalink_testpaths morvalink_sim morvalink_bus GTest::gtest GTest::gtest_main
                      Threads::Threads)
if(TARGET morvalink_canlib)
  add_dependencies(test_bus_modulebus_asan morvalink_canlib)
endif()
add_test(NAME bus_modulebus_asan COMMAND test_bus_modulebus_asan)
set_tests_properties(bus_modulebus_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 600)
