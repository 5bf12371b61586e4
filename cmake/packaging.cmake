# Installing and packaging. On Windows the programs, their manuals as HTML
# (rendered by mandoc), the README and the license go at the top of the zip; elsewhere
# the usual tree, with the manual pages and the changelog gzipped as Debian
# installs them.
set(manuals vardeln vardeln-fmt)
if(WIN32)
  find_program(MANDOC mandoc REQUIRED)
  foreach(m ${manuals})
    add_custom_command(OUTPUT ${m}.html
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/doc/${m}.1
        -DOUT=${m}.html -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/render_manual.cmake
      DEPENDS doc/${m}.1 cmake/render_manual.cmake VERBATIM)
    list(APPEND manual_files ${CMAKE_CURRENT_BINARY_DIR}/${m}.html)
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manual_files})
  install(TARGETS vardeln vardeln-fmt RUNTIME DESTINATION .)
  install(FILES ${manual_files} README.md LICENSE .github/vardeln-fmt-matcher.json DESTINATION .)
else()
  include(GNUInstallDirs)
  find_program(GZIP gzip REQUIRED)
  set(compressed "")
  foreach(f ${manuals})
    add_custom_command(OUTPUT ${f}.1.gz
      COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/${f}.1 > ${f}.1.gz
      DEPENDS doc/${f}.1 VERBATIM)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${f}.1.gz)
  endforeach()
  add_custom_command(OUTPUT changelog.gz
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > changelog.gz
    DEPENDS packaging/changelog VERBATIM)
  add_custom_target(compressed_docs ALL DEPENDS ${compressed} changelog.gz)
  install(TARGETS vardeln vardeln-fmt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The problem matcher beside the documentation, for CI set-ups to name.
  install(FILES README.md LICENSE packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    .github/vardeln-fmt-matcher.json DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Each shell's completion where that shell looks for it, by the prefix
  # given when it is installed (cmake/install_completions.cmake).
  install(CODE "set(VARDELN_COMPLETIONS \"${CMAKE_CURRENT_SOURCE_DIR}/completions\")")
  install(SCRIPT cmake/install_completions.cmake)
endif()

set(CPACK_PACKAGE_NAME vardeln)
set(CPACK_PACKAGE_VENDOR "vardeln")
set(CPACK_PACKAGE_CONTACT "vardeln maintainers <maintainers@vardeln.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sorts the table file of the morv assembler")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "vardeln writes a copy of a morv assembler table file in which the lines"
  "of the table are sorted by their first word, each comment kept in front"
  "of the line it describes. vardeln-fmt checks tables for CI, shows the"
  "diff to the sorted form and rewrites tables in place, safely, with the"
  "same sorter.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
