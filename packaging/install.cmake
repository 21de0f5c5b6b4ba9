# cmake --install: the four programs, libtriodex with its header and
# pkg-config file, the board page with its one library, the man pages and
# the systemd unit of triodex-serve; cpack -G DEB packs the same.
# The page goes to DATADIR/triodex/web, where the installed triodex-serve
# looks for it beside its own BINDIR.

set(TRIODEX_PROGRAMS triodex triodex-probe triodex-serve)
if(TARGET triodex-gen)
  list(APPEND TRIODEX_PROGRAMS triodex-gen)
endif()
install(TARGETS ${TRIODEX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS triodex_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The page's own files, then the few of chessground that it loads (its
# script, its three style sheets) with its licence and version; OPTIONAL, so
# that a tree without web/node_modules installs, and the page says then that
# its board library is missing.
set(TRIODEX_WEB_DESTINATION ${CMAKE_INSTALL_DATADIR}/triodex/web)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/ DESTINATION ${TRIODEX_WEB_DESTINATION}
  PATTERN node_modules EXCLUDE
  PATTERN package.json EXCLUDE
  PATTERN package-lock.json EXCLUDE)
set(TRIODEX_CHESSGROUND ${CMAKE_SOURCE_DIR}/web/node_modules/chessground)
set(TRIODEX_CHESSGROUND_TO ${TRIODEX_WEB_DESTINATION}/node_modules/chessground)
install(FILES ${TRIODEX_CHESSGROUND}/dist/chessground.min.js
  DESTINATION ${TRIODEX_CHESSGROUND_TO}/dist OPTIONAL)
install(FILES ${TRIODEX_CHESSGROUND}/assets/chessground.base.css
  ${TRIODEX_CHESSGROUND}/assets/chessground.brown.css
  ${TRIODEX_CHESSGROUND}/assets/chessground.cburnett.css
  DESTINATION ${TRIODEX_CHESSGROUND_TO}/assets OPTIONAL)
install(FILES ${TRIODEX_CHESSGROUND}/LICENSE ${TRIODEX_CHESSGROUND}/package.json
  DESTINATION ${TRIODEX_CHESSGROUND_TO} OPTIONAL)
if(NOT EXISTS ${TRIODEX_CHESSGROUND}/dist/chessground.min.js)
  message(STATUS "web/node_modules/chessground is missing (npm ci in web/): an install "
                 "now would have a page without its board library")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files that name the prefix are written when they are installed, with the
# prefix installed to (cpack installs to its own): the pkg-config file and
# the unit.
install(CODE "
  set(triodex_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(triodex_libdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  set(triodex_includedir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
  set(triodex_bindir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(triodex_version \"${PROJECT_VERSION}\")
  set(triodex_description \"${PROJECT_DESCRIPTION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/triodex.pc.in\"
    \"${CMAKE_BINARY_DIR}/install-time/triodex.pc\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/triodex-serve.service.in\"
    \"${CMAKE_BINARY_DIR}/install-time/triodex-serve.service\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/install-time/triodex.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${CMAKE_BINARY_DIR}/install-time/triodex-serve.service
  DESTINATION lib/systemd/system)

# Man pages from each program's --help and --version, where help2man is.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(TRIODEX_MAN_triodex "the console of three-man endings of Losing Chess")
  set(TRIODEX_MAN_triodex-gen "generate and verify the database of Losing Chess endings")
  set(TRIODEX_MAN_triodex-probe "answer Losing Chess endings and annotate games from the database")
  set(TRIODEX_MAN_triodex-serve "serve the database of Losing Chess endings over HTTP")
  set(TRIODEX_MAN_PAGES)
  foreach(program ${TRIODEX_PROGRAMS})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    # Compressed, as Debian keeps its man pages.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
              --name=${TRIODEX_MAN_${program}} --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program}
      COMMENT "man page of ${program}" VERBATIM)
    list(APPEND TRIODEX_MAN_PAGES ${page}.gz)
  endforeach()
  add_custom_target(triodex_man_pages ALL DEPENDS ${TRIODEX_MAN_PAGES})
  install(FILES ${TRIODEX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (apt-get install help2man)")
endif()

include(${CMAKE_SOURCE_DIR}/packaging/package.cmake)
