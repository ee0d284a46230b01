# The grid tests drive keys and mouse with QTest.
find_package(Qt6 COMPONENTS Test)
if(TARGET test_grid AND TARGET Qt6::Test)
  target_link_libraries(test_grid PRIVATE Qt6::Test)
endif()
