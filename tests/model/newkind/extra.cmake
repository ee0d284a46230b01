# The table of module kinds with one more row, "Zaehlwerk", that behaves as
# the counter module (newkind/ExtraKind.h); the rest of the program comes
# from the libraries as they are, so the row decides alone.
target_sources(test_model_newkind PRIVATE ${CMAKE_SOURCE_DIR}/src/model/ModuleKinds.cpp)
target_include_directories(test_model_newkind PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(test_model_newkind PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/model/newkind/ExtraKind.h)
