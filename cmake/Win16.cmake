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
  win16_lean_code(${target})
endfunction()

# win16_private_cxx_runtime(target): links the C++ runtime (and its unwinder)
# into the library itself, hidden, instead of loading libstdc++.so and
# libgcc_s.so. A headless play then maps only the runtime's parts the layer
# and the driver use (some 600 kB less resident). Nothing of the runtime is
# exported, so a library that uses the shared one (the Qt backend, Qt itself)
# keeps its own; what crosses between them is plain data of the same ABI,
# allocated with the one malloc, and no exception crosses (neither side
# throws or catches one). The sanitizers replace the runtime's allocation, so
# their builds keep it shared.
function(win16_private_cxx_runtime target)
  if(NOT VORN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        -Wl,--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/win16/runtime/terminate.cpp)
  endif()
endfunction()

# win16_lean_code(target...): code that runs in every play is built without
# exception tables. Nothing in the layer, the drivers or the programs throws
# or catches; an exception out of the runtime (bad_alloc) ends the program
# either way, as no handler waits for it. What that saves: the landing pads
# in the code and the unwind tables beside it, mapped in at each start. The
# sanitizer builds keep both, for their reports.
function(win16_lean_code)
  if(NOT VORN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -fno-exceptions -fno-asynchronous-unwind-tables)
    endforeach()
  endif()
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
  win16_private_cxx_runtime(${target})
  win16_lean_code(${target})
endfunction()
