# The test command's stages: each runs after a failed one, and the run's
# status and closing list say which failed.
add_test(NAME scripts.test_stages
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stages_test.sh ${CMAKE_SOURCE_DIR}/scripts/stages.sh)
