# The tools' tests run the programs themselves as well as their functions.
add_dependencies(triodex_tests triodex-probe triodex-serve)
# The server's tests run it in this binary; their client reads gzip too.
target_link_libraries(triodex_tests PRIVATE ZLIB::ZLIB)

# The programs' outputs on the test database against the digests taken
# before the last change meant to keep them byte for byte.
if(TARGET triodex-gen)
  add_test(NAME tools.output_digests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/digests.sh $<TARGET_FILE:triodex>
      $<TARGET_FILE:triodex-probe> ${CMAKE_BINARY_DIR}/test-data)
  set_tests_properties(tools.output_digests PROPERTIES FIXTURES_REQUIRED triodex_database)
endif()
