# The dialog tests press keys with QTest.
find_package(Qt6 COMPONENTS Test)
if(TARGET test_planimport AND TARGET Qt6::Test)
  target_link_libraries(test_planimport PRIVATE Qt6::Test)
endif()
