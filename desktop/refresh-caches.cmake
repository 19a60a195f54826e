# Refreshes what a desktop reads of the entries and icons installed under
# VORN_PREFIX: the MIME cache of its applications folder (which file
# managers take the default application from) and, where the icon theme
# there keeps a cache already, that cache. An install and an uninstall
# both run it, so that an uninstall leaves no association behind. An
# install into a staging folder (DESTDIR, as a package is made) leaves the
# caches to the package manager's triggers.
#   cmake -DVORN_PREFIX=PREFIX -P refresh-caches.cmake
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR NOT VORN_PREFIX)
  return()
endif()
set(apps "${VORN_PREFIX}/share/applications")
find_program(update_desktop_database update-desktop-database)
if(IS_DIRECTORY "${apps}")
  if(update_desktop_database)
    execute_process(COMMAND "${update_desktop_database}" "${apps}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(WARNING "update-desktop-database ${apps} failed (${rc}): file managers may name an old default")
    endif()
  elseif(EXISTS "${apps}/mimeinfo.cache")
    message(WARNING "${apps}/mimeinfo.cache is not refreshed: update-desktop-database is not installed (package desktop-file-utils)")
  endif()
endif()
set(icons "${VORN_PREFIX}/share/icons/hicolor")
find_program(gtk_update_icon_cache gtk-update-icon-cache)
if(EXISTS "${icons}/icon-theme.cache" AND gtk_update_icon_cache)
  execute_process(COMMAND "${gtk_update_icon_cache}" -q -t -f "${icons}")
endif()
