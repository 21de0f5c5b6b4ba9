# Whole-database tests: generate the five files under the build tree, verify
# them with the generator's own verifier, and run triodex on them.
if(TARGET triodex-gen)
  set(TRIODEX_TEST_DATA ${CMAKE_BINARY_DIR}/test-data)
  file(MAKE_DIRECTORY ${TRIODEX_TEST_DATA})
  add_test(NAME generator.generate_database
    COMMAND $<TARGET_FILE:triodex-gen> ${TRIODEX_TEST_DATA})
  set_tests_properties(generator.generate_database PROPERTIES
    FIXTURES_SETUP triodex_database
    PASS_REGULAR_EXPRESSION "TRIODEXW.DTW: 4125332 bytes.*75 sections written, 3919300 values.*Overall: longest DTW win 46 [(][^)]*[)], loss 47 [(]Ka3 v Bd8/Bg6, White to move[)], capture-free 44")

  add_test(NAME generator.verify_database
    COMMAND $<TARGET_FILE:triodex-gen> --verify ${TRIODEX_TEST_DATA})
  set_tests_properties(generator.verify_database PROPERTIES
    FIXTURES_REQUIRED triodex_database
    PASS_REGULAR_EXPRESSION "TRIODEXW.DTW consistent: two-man tables and 3919300 positions checked.*database consistent: 75 sections, 3919300 values, 3919300 positions checked")

  add_test(NAME generator.transcript_play
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/transcript.sh $<TARGET_FILE:triodex> ${TRIODEX_TEST_DATA})
  set_tests_properties(generator.transcript_play PROPERTIES FIXTURES_REQUIRED triodex_database)

  add_test(NAME generator.command_line
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cli.sh $<TARGET_FILE:triodex-gen> ${TRIODEX_TEST_DATA})
  set_tests_properties(generator.command_line PROPERTIES FIXTURES_REQUIRED triodex_database)
endif()
