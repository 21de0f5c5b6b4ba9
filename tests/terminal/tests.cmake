# End-to-end runs in a real pseudo-terminal (tmux); skipped without tmux.
add_executable(triodex_terminal_fixture ${CMAKE_CURRENT_LIST_DIR}/make_fixture.cpp)
target_link_libraries(triodex_terminal_fixture PRIVATE triodex_test_support)
foreach(scenario error_star capacity backspace help_pause history other_keys exit_x ctrl_d ctrl_c
    suspend)
  add_test(NAME terminal.${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_test.sh
      $<TARGET_FILE:triodex> $<TARGET_FILE:triodex_terminal_fixture> ${scenario})
  set_tests_properties(terminal.${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endforeach()
