# The thermo service dialog's tests click the progress window through the
# window system with QTest, as a modal dialog would block it.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_moduledlgs_service PRIVATE Qt6::Test)
