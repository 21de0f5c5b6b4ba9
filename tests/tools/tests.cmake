# The tools' tests run the programs themselves as well as their functions.
add_dependencies(triodex_tests triodex-probe triodex-serve)
# The server's tests run it in this binary, with its gzip.
target_link_libraries(triodex_tests PRIVATE ZLIB::ZLIB)
