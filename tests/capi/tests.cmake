# The C interface's tests call libtriodex itself, the shared library.
target_link_libraries(triodex_tests PRIVATE triodex_shared)
