# Data code (the runtime, the store, the file, relation, settings and error managers, the people
# record and file) keeps to data: none of it includes a header of the display, so it builds and
# runs without a window system. Run as cmake -DSOURCE_DIR=<tree> -P check_data_includes.cmake.

file(GLOB_RECURSE data_files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/platform/runtime/*.h ${SOURCE_DIR}/platform/runtime/*.cpp
  ${SOURCE_DIR}/platform/store/*.h ${SOURCE_DIR}/platform/store/*.cpp)
foreach(name file_manager relation_manager settings_manager error_manager)
  list(APPEND data_files platform/classes/${name}.h platform/classes/${name}.cpp)
endforeach()
list(APPEND data_files roster/people_record.h roster/people_record.cpp
  roster/people_file.h roster/people_file.cpp)
list(FILTER data_files EXCLUDE REGEX "_test\\.cpp$")

set(found "")
set(checked 0)
foreach(f IN LISTS data_files)
  if(NOT EXISTS ${SOURCE_DIR}/${f})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/display/")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "data code includes a display header:${found}")
endif()
message(STATUS "${checked} files of data code include no display header")
