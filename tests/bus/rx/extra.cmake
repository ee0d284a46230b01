# The receive-thread tests (start and stop, averaging, live slots read while
# the thread writes) once more under ThreadSanitizer: target test_bus_rx_tsan.
# Everything the thread touches (back-ends, driver stand-ins, virtual bus,
# model, simulated modules) is compiled sanitised; the folders it never
# enters (calibration, DBC, logger, plan import, formulas, instruments) come
# plain from their libraries. Qt is not needed.
if(MORVALINK_TSAN)
  set(RX_TSAN_PATTERNS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
  foreach(dir IN LISTS MORVALINK_PLAIN_DIRS)
    if(dir MATCHES "/src/(platform|platform/files|protocol|candrv|model|bus)$")
      list(APPEND RX_TSAN_PATTERNS ${dir}/*.cpp)
    endif()
  endforeach()
  morvalink_glob(RX_TSAN_SOURCES ${RX_TSAN_PATTERNS})
  add_executable(test_bus_rx_tsan ${CMAKE_SOURCE_DIR}/tests/bus/rx/ReceiveThreadTest.cpp ${RX_TSAN_SOURCES})
  target_include_directories(test_bus_rx_tsan PRIVATE
    ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/sim ${CMAKE_SOURCE_DIR}/tests ${SIMPLEINI_INCLUDE_DIR})
  target_compile_options(test_bus_rx_tsan PRIVATE -fsanitize=thread -g -O1)
  # The crypto library's singletons use a fence the sanitizer does not model
  # (GCC says so at every use); the receive-thread tests do not use them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/model/PasswordCrypto.cpp PROPERTIES COMPILE_OPTIONS -Wno-tsan)
  endif()
  target_link_options(test_bus_rx_tsan PRIVATE -fsanitize=thread)
  # The sanitised sources come first; the plain libraries fill in the folders left out.
  target_link_libraries(test_bus_rx_tsan PRIVATE morvalink_testpaths ${MORVALINK_PLAIN_LIBS} GTest::gtest GTest::gtest_main
    Threads::Threads PkgConfig::CRYPTOPP PkgConfig::LIBACL ${CMAKE_DL_LIBS})
  if(TARGET morvalink_canlib)
    add_dependencies(test_bus_rx_tsan morvalink_canlib)
  endif()
  add_test(NAME bus_rx_tsan COMMAND test_bus_rx_tsan)
  set_tests_properties(bus_rx_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1" TIMEOUT 600)
endif()
