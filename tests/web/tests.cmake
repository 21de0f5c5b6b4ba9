# The board page in a real browser, against triodex-serve over the generated
# database; skipped (77) where node, the npm packages or chromium are missing.
if(TARGET triodex-serve AND TARGET triodex-gen)
  add_test(NAME web.board_page
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:triodex-serve>
            ${CMAKE_BINARY_DIR}/test-data ${CMAKE_BINARY_DIR}/web-screenshots)
  set_tests_properties(web.board_page PROPERTIES
    FIXTURES_REQUIRED triodex_database
    SKIP_RETURN_CODE 77
    TIMEOUT 600)
  # The index of endings and the training page, on the same harness.
  add_test(NAME web.study_pages
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:triodex-serve>
            ${CMAKE_BINARY_DIR}/test-data ${CMAKE_BINARY_DIR}/web-screenshots)
  set_tests_properties(web.study_pages PROPERTIES
    ENVIRONMENT TRIODEX_WEB_TEST=study.test.mjs
    FIXTURES_REQUIRED triodex_database
    SKIP_RETURN_CODE 77
    TIMEOUT 600)
  # What a player meets beyond the fast paths: a slow server, keys, no
  # JavaScript, accessibility, colours, screenshots at both widths.
  add_test(NAME web.player
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:triodex-serve>
            ${CMAKE_BINARY_DIR}/test-data ${CMAKE_BINARY_DIR}/web-screenshots)
  set_tests_properties(web.player PROPERTIES
    ENVIRONMENT TRIODEX_WEB_TEST=player.test.mjs
    FIXTURES_REQUIRED triodex_database
    SKIP_RETURN_CODE 77
    TIMEOUT 600)
  # The board page over a database with a four-man set (KKKvK) beside the
  # three-man files: its maps and statistics (the four-man test of
  # board.test.mjs, skipped over the database without them).
  set(TRIODEX_FOUR_DATA ${CMAKE_BINARY_DIR}/test-data-four)
  add_test(NAME web.four_men_database
    COMMAND sh -c "mkdir -p '${TRIODEX_FOUR_DATA}' && '$<TARGET_FILE:triodex-gen>' '${TRIODEX_FOUR_DATA}' >/dev/null && '$<TARGET_FILE:triodex-gen>' --men 4 --set KKKvK --threads 2 '${TRIODEX_FOUR_DATA}'")
  set_tests_properties(web.four_men_database PROPERTIES FIXTURES_SETUP triodex_four_database)
  add_test(NAME web.four_men
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:triodex-serve>
            ${TRIODEX_FOUR_DATA} ${CMAKE_BINARY_DIR}/web-screenshots --test-name-pattern=four.men)
  set_tests_properties(web.four_men PROPERTIES
    FIXTURES_REQUIRED triodex_four_database
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
# The pasted game's annotations and the page without its board library.
if(TARGET triodex-serve AND TARGET triodex-gen)
  add_test(NAME web.annotate_page
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:triodex-serve>
            ${CMAKE_BINARY_DIR}/test-data ${CMAKE_BINARY_DIR}/web-screenshots)
  set_tests_properties(web.annotate_page PROPERTIES
    ENVIRONMENT TRIODEX_WEB_TEST=annotate.test.mjs
    FIXTURES_REQUIRED triodex_database
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
