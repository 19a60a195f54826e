# Helpers for modules built on the win16 layer.

# win16_resources(target RC file.rc [DEF file.def])
# Compiles a resource script (and the module definition) with the layer's own
# resource compiler into a source file of the target.
function(win16_resources target)
  cmake_parse_arguments(ARG "" "RC;DEF" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(args ${ARG_RC} -o ${out})
  set(deps ${ARG_RC})
  if(ARG_DEF)
    list(APPEND args --def ${ARG_DEF})
    list(APPEND deps ${ARG_DEF})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND w16rc ${args} --depfile ${out}.d
    DEPENDS w16rc ${deps}
    DEPFILE ${out}.d
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Compiling resources of ${target}")
  # The compiled resources read the layer's resource layout; the target's
  # own sources still see only the public headers.
  set_source_files_properties(${out} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/win16)
  target_sources(${target} PRIVATE ${out})
endfunction()

# win16_program(target SOURCES...): an executable whose WINMAIN the layer's
# start-up calls. Resources come from win16_resources.
function(win16_program target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE win16_entry win16)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN")
endfunction()

# win16_library(target NAME SOURCES...): a library NAME.DLL on the layer in
# the program folder, such as the sound driver MSND_<TAG>. Entry points are
# exported with WINAPI_EXPORT.
function(win16_library target name)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".DLL"
                        BUILD_RPATH "$ORIGIN")
  target_link_libraries(${target} PRIVATE win16)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
