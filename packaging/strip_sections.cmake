# Run by CPack on the staged install before it makes the packages: takes from every ELF file the
# sections that Debian's strip takes out besides the symbols (the compiler's and linker's notes).
# CPack then moves the debug symbols into the -dbgsym package and strips the rest.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  file(READ "${path}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND NOT IS_SYMLINK "${path}")
    execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${path}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not strip ${path}")
    endif()
  endif()
endforeach()
