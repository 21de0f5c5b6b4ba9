# The tools' tests run the programs themselves as well as their functions.
add_dependencies(triodex_tests triodex-probe triodex-serve)
# The server's tests run it in this binary.
target_link_libraries(triodex_tests PRIVATE PkgConfig::HTTPLIB)
