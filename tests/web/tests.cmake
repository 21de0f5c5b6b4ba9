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
