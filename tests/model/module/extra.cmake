# The designation and capability tests once more with UndefinedBehaviorSanitizer:
# designations and serial texts come from files and modules, so digit runs,
# serial digits and version words must never overflow or index out of range.
set(MODEL_UBSAN_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/model/module/DesignationTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/model/module/CapabilityTest.cpp
  ${CMAKE_SOURCE_DIR}/src/model/Module.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ModuleDesignation.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ModuleCapabilities.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ModuleKinds.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ModuleChannelTable.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ByteImage.cpp)
morvalink_sanitised_alone(${MODEL_UBSAN_SOURCES})
add_executable(test_model_module_ubsan ${MODEL_UBSAN_SOURCES})
target_include_directories(test_model_module_ubsan PRIVATE ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(test_model_module_ubsan PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
target_link_options(test_model_module_ubsan PRIVATE -fsanitize=undefined)
# The sanitised model sources come first; the libraries up to the bus (the tests fake it) fill in the rest.
target_link_libraries(test_model_module_ubsan PRIVATE morvalink_testpaths morvalink_bus GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME model_module_ubsan COMMAND test_model_module_ubsan)
set_tests_properties(model_module_ubsan PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1" TIMEOUT 600)
