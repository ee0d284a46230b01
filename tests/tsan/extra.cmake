# The live-value slots of the channel table, shared by the receive thread and
# the user interface, the virtual bus's port teardown and the file batch's
# flushing threads, under ThreadSanitizer. Only the sources the test needs
# are compiled, so the sanitised build stays small and free of Qt.
if(MORVALINK_TSAN)
  file(GLOB MORVALINK_FILE_LAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/files/*.cpp)
  add_executable(test_tsan
    ${CMAKE_SOURCE_DIR}/tests/tsan/LiveSlotTsanTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/tsan/PortTeardownTsanTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/tsan/AtomicBatchTsanTest.cpp
    ${CMAKE_SOURCE_DIR}/src/model/ModuleChannelTable.cpp
    ${CMAKE_SOURCE_DIR}/src/model/ModuleKinds.cpp
    ${CMAKE_SOURCE_DIR}/src/model/ByteImage.cpp
    ${CMAKE_SOURCE_DIR}/src/candrv/VirtualCanBus.cpp
    ${CMAKE_SOURCE_DIR}/src/candrv/DriverEvent.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/Clock.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/BusWork.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/ProgressHooks.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/WaitLook.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/Numbers.cpp
    ${MORVALINK_FILE_LAYER_SOURCES}
    ${CMAKE_SOURCE_DIR}/src/platform/FileSystem.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/Cp1252.cpp)
  target_include_directories(test_tsan PRIVATE ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(test_tsan PRIVATE -fsanitize=thread -g -O1)
  target_link_options(test_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(test_tsan PRIVATE GTest::gtest GTest::gtest_main Threads::Threads PkgConfig::LIBACL)
  add_test(NAME tsan COMMAND test_tsan)
  set_tests_properties(tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1" TIMEOUT 600)
endif()
