# The installation into a temporary prefix, used as its users would: seconds.
set(TRIODEX_INSTALL_TEST_FLAGS)
if(TRIODEX_SANITIZE)
  # The library carries the sanitizers' runtime; the program must load it first.
  set(TRIODEX_INSTALL_TEST_FLAGS -fsanitize=address,undefined)
endif()
if(TARGET triodex-gen)
  add_test(NAME install.prefix_c_program_and_server
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/test-data ${TRIODEX_INSTALL_TEST_FLAGS})
  set_tests_properties(install.prefix_c_program_and_server PROPERTIES
    FIXTURES_REQUIRED triodex_database TIMEOUT 120)
endif()
# The Debian package from the same tree: seconds.
if(TARGET triodex-gen)
  add_test(NAME install.debian_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install.debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
