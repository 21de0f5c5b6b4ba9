# Our notation against chessops, an implementation we did not write (Node,
# test only; scripts/test.sh runs npm ci): legal moves, SAN, UCI and FEN of
# random positions, then the PGN of optimal lines, which need the database.
add_executable(triodex_notation_cases ${CMAKE_CURRENT_LIST_DIR}/chessops/notation_cases.cpp)
target_link_libraries(triodex_notation_cases PRIVATE triodex_all)
add_test(NAME probe.chessops_positions
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/chessops/run.sh $<TARGET_FILE:triodex_notation_cases>)
set_tests_properties(probe.chessops_positions PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
if(TARGET triodex-gen)
  add_test(NAME probe.chessops_lines
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/chessops/run.sh $<TARGET_FILE:triodex_notation_cases>
      --data ${CMAKE_BINARY_DIR}/test-data --lines-only)
  set_tests_properties(probe.chessops_lines PROPERTIES
    FIXTURES_REQUIRED triodex_database SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
