# A literal that cannot become Windows-1252 must stop the build: each file
# below is compiled alone and the test passes only on the error it names.
foreach(fault IN ITEMS unmapped:character_has_no_windows_1252_byte invalid:literal_is_no_valid_utf8)
  string(REPLACE ":" ";" parts ${fault})
  list(GET parts 0 name)
  list(GET parts 1 message)
  add_test(NAME platform_cp1252_${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -x c++ -I${CMAKE_SOURCE_DIR}/src
                   ${CMAKE_SOURCE_DIR}/tests/platform/cp1252_${name}.cc)
  set_tests_properties(platform_cp1252_${name} PROPERTIES PASS_REGULAR_EXPRESSION ${message})
endforeach()

# What tools/cp1252-literals makes of small sources.
add_test(NAME platform_cp1252_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/cp1252-literals-test)
