# The tools' tests run the programs themselves as well as their functions.
add_dependencies(triodex_tests triodex-probe triodex-serve)
