# The shell's key tests press keys on the editor with QTest.
find_package(Qt6 COMPONENTS Test)
if(TARGET test_app_main AND TARGET Qt6::Test)
  target_link_libraries(test_app_main PRIVATE Qt6::Test)
endif()

# The key tests once more under X11, whose key bindings give the cell editor
# keys of its own (Ctrl+U empties the line, Ctrl+K cuts to its end) that the
# offscreen platform's do not: there a menu key taken by the editor shows.
if(TARGET test_app_main AND TARGET test_grid)
  # One X server for both: two xvfb-run -a started at once may pick one display.
  add_test(NAME x11keys COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" sh -c
           "\"$1\" --gtest_filter=*CellEdit* && \"$2\" --gtest_filter=*GridWindowKeys*"
           x11keys $<TARGET_FILE:test_app_main> $<TARGET_FILE:test_grid>)
  set_tests_properties(x11keys PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
endif()
