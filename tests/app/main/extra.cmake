# The shell's key tests press keys on the editor with QTest.
find_package(Qt6 COMPONENTS Test)
if(TARGET test_app_main AND TARGET Qt6::Test)
  target_link_libraries(test_app_main PRIVATE Qt6::Test)
endif()
