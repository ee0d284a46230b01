# The grid transfer and the live-value copy once more with AddressSanitizer:
# cell texts of any length are copied into the fixed fields of the channel
# records, so no text may pass a field's end.
set(MODULEGRIDS_ASAN_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/GridTransferTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/TransferBoundsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/ModuleGridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/ModuleGrid.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/ThermoPt100GridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/ThermoGrid.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/Pt100Grid.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/AnalogGridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/AnalogGrid.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/ExtCounterGridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/ExtCounterGrid.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ExtCounterParams.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/SensorGrid.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/UniversalGridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/UniversalGrid.cpp
  ${CMAKE_SOURCE_DIR}/src/model/AnalogFamilyTransfer.cpp
  ${CMAKE_SOURCE_DIR}/src/model/GridTransferMaps.cpp
  ${CMAKE_SOURCE_DIR}/src/model/GridTransfer.cpp
  ${CMAKE_SOURCE_DIR}/src/model/GridCodeTables.cpp
  ${CMAKE_SOURCE_DIR}/src/model/TextFields.cpp
  ${CMAKE_SOURCE_DIR}/src/model/ModuleChannelTable.cpp
  ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
# The channel grids with their column maps: names, comments and units of any length.
list(APPEND MODULEGRIDS_ASAN_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/CounterGridTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/DigitalGridTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/DmsGridTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/FlowGridsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/modulegrids/GatewayGridTest.cpp
  ${CMAKE_SOURCE_DIR}/src/model/GridTransferChannelMaps.cpp
  ${CMAKE_SOURCE_DIR}/src/modulegrids/GridColumnSpec.cpp)
morvalink_sanitised_alone(${MODULEGRIDS_ASAN_SOURCES})
add_executable(test_modulegrids_asan ${MODULEGRIDS_ASAN_SOURCES})
set_target_properties(test_modulegrids_asan PROPERTIES AUTOMOC ON)
target_include_directories(test_modulegrids_asan PRIVATE ${MORVALINK_PLAIN_INCLUDES} ${MORVALINK_INTERNAL_ROOTS} ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(test_modulegrids_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_modulegrids_asan PRIVATE -fsanitize=address)
# The sanitised sources come first; the libraries fill in the rest.
target_link_libraries(test_modulegrids_asan PRIVATE morvalink_testpaths ${MORVALINK_TOP} morvalink_sim GTest::gtest Threads::Threads)
if(TARGET morvalink_canlib)
  add_dependencies(test_modulegrids_asan morvalink_canlib)
endif()
add_test(NAME modulegrids_asan COMMAND test_modulegrids_asan)
set_tests_properties(modulegrids_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;QT_QPA_PLATFORM=offscreen"
                     TIMEOUT 600 COST 4)
# The grid tests host their grids in dialogs driven with QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_modulegrids_asan PRIVATE Qt6::Test)
if(TARGET test_modulegrids)
  target_link_libraries(test_modulegrids PRIVATE Qt6::Test)
endif()
