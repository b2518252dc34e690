# Helpers for the one-library-per-folder layout.
#
#   add_folder_library(<name> [WIDGETS] [DEPENDS <targets>...] [LIBS <libs>...]
#                      SOURCES <unit.cpp unit.h>...)
#     A folder's library is QtCore-only and uses the Core precompiled header, so a widget
#     include in a data unit fails to build. WIDGETS is for the forms targets
#     (<folder>/forms/, ui/): they link QtWidgets PUBLIC and use the Widgets header.
#   add_folder_tests(<name> [GUI] [DEPENDS <targets>...] SOURCES <files>...)
#
# Every listed file must exist, so a forgotten file fails at configure time.

include(GoogleTest)

function(_folder_check_sources)
  foreach(src IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: listed source '${src}' does not exist")
    endif()
  endforeach()
endfunction()

function(add_folder_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS" "" "DEPENDS;LIBS;SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_folder_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    # a folder whose first unit is still to come
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE Qt6::Core ${arg_DEPENDS})
    return()
  endif()
  _folder_check_sources(${arg_SOURCES})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC Qt6::Core ${arg_DEPENDS} PRIVATE ${arg_LIBS})
  if(arg_WIDGETS)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM pch_widgets)
  else()
    target_precompile_headers(${name} REUSE_FROM pch_core)
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(add_folder_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI" "" "DEPENDS;SOURCES;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_folder_tests(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    return()
  endif()
  _folder_check_sources(${arg_SOURCES})
  set(target tests_${name})
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE testcommon ${arg_DEPENDS} GTest::gtest GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM pch_widgets)
  target_link_libraries(${target} PRIVATE Qt6::Widgets)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ${arg_PROPERTIES})
endfunction()
