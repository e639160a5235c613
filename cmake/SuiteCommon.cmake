# One warnings-and-standards target that every target of the suite links.
option(SUITE_WERROR "Treat compiler warnings as errors" OFF)
set(SUITE_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_library(suite_options INTERFACE)
target_compile_features(suite_options INTERFACE cxx_std_20)
target_compile_options(suite_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
target_compile_definitions(suite_options INTERFACE QT_NO_KEYWORDS)
# g++ 12 at -O3 (the benchmarks' Release build) reports overlaps in std::string's own inlined
# copies that cannot happen, a false positive of its -Wrestrict fixed in later releases.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(suite_options INTERFACE -Wno-restrict)
endif()
if(SUITE_WERROR)
  target_compile_options(suite_options INTERFACE -Werror)
endif()
if(SUITE_SANITIZE)
  target_compile_options(suite_options INTERFACE -fsanitize=${SUITE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(suite_options INTERFACE -fsanitize=${SUITE_SANITIZE})
  target_compile_definitions(suite_options INTERFACE SUITE_SANITIZED=1)
endif()

# suite_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...]); nothing when BUILD_TESTING is
# off, so what a folder adds to its tests goes inside if(BUILD_TESTING) too.
function(suite_test)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main suite_options)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# suite_library(name DIR) : a static library of every .cpp of the current folder but tests,
# fuzz targets and benchmarks.
function(suite_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|bench|main)\\.cpp$")
  add_library(${name} STATIC ${sources})
  # The server driver's module is linked from them too.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC suite_options)
endfunction()
