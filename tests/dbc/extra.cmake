# The DBC reader tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer: the reader walks untrusted files by offsets.
set(DBC_ASAN_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/dbc/DbcReaderTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/dbc/DbcReaderPrefixTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/dbc/DbcReaderLayoutTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/model/text/SharedTextTest.cpp
  ${CMAKE_SOURCE_DIR}/src/dbc/DbcDatabase.cpp
  ${CMAKE_SOURCE_DIR}/src/model/SharedText.cpp)
morvalink_sanitised_alone(${DBC_ASAN_SOURCES})
add_executable(test_dbc_asan ${DBC_ASAN_SOURCES})
target_include_directories(test_dbc_asan PRIVATE ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(test_dbc_asan PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                       -fno-omit-frame-pointer)
target_link_options(test_dbc_asan PRIVATE -fsanitize=address,undefined)
# The sanitised sources come first; the library fills in the rest.
target_link_libraries(test_dbc_asan PRIVATE morvalink_testpaths morvalink_dbc GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME dbc_asan COMMAND test_dbc_asan)
set_tests_properties(dbc_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" TIMEOUT 600)
