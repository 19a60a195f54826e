# Run by CPack on the staged package: the changelog and copyright file that
# a Debian package carries in usr/share/doc, and its man pages compressed.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "nothing staged in ${usr}")
endif()
find_program(gzip gzip REQUIRED)
file(GLOB pages "${usr}/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND ${gzip} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_VORN_DEBIAN_DIR}/copyright" DESTINATION "${doc}")
# The package is its own upstream (a native package): its changelog is "changelog".
configure_file("${CPACK_VORN_DEBIAN_DIR}/changelog.in" "${doc}/changelog" @ONLY)
execute_process(COMMAND ${gzip} -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
