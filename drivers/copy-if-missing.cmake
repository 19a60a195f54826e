# cmake -DSRC=... -DDST=... -P copy-if-missing.cmake: copies SRC to DST
# unless DST exists (a settings file the user has changed stays as it is).
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
