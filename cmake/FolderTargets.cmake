# Helpers for the one-library-per-folder layout.
#
#   add_folder_library(<name> [WIDGETS] [DEPENDS <targets>...] [LIBS <libs>...]
#                      SOURCES <unit.cpp unit.h>...)
#     A folder's library is QtCore-only (morvek_core_only): a widget or print-support
#     include in a data unit fails to build. WIDGETS is for the forms targets
#     (<folder>/forms/, ui/): they link QtWidgets PUBLIC and use the Widgets header.
#     A library without WIDGETS is listed in the global property MORVEK_CORE_LIBRARIES,
#     whose members the suite checks for any use of QtWidgets (tests/CMakeLists.txt).
#     Every folder library is listed in MORVEK_FOLDER_LIBRARIES, whose links and sources
#     the suite checks for folders that must stand apart.
#   add_folder_tests(<name> [GUI | WIDGETS] [DEPENDS <targets>...] SOURCES <files>...)
#     The test program of a QtCore library runs under a QCoreApplication and links no
#     widgets, so a widget call that slipped into the library fails to link there. GUI is
#     for the libraries that paint (a QGuiApplication), WIDGETS for the tests of forms.
#   morvek_syntax_only_in_test_build(<program>...)
#     Programs no test runs (galleries, benchmarks, developer tools): the sanitizer build
#     leaves them out of its build of all and compiles their sources up to the syntax only
#     (the top CMakeLists.txt hands the global property MORVEK_SYNTAX_ONLY_PROGRAMS to
#     cmake/AloneCheck.cmake), so that they keep compiling; the optimised build builds them.
#
# Every listed file must exist, so a forgotten file fails at configure time.

function(_folder_check_sources)
  foreach(src IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: listed source '${src}' does not exist")
    endif()
  endforeach()
endfunction()

# A QtCore library: the Core precompiled header, and before Qt's own folders cmake/nowidgets,
# whose stand-ins for the first header of QtWidgets and QtPrintSupport stop the build with a
# German message. Qt's include root, which QtCore brings, reaches every module's headers, so
# without them a widget include in a data unit would compile.
function(morvek_core_only target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/nowidgets)
  target_precompile_headers(${target} REUSE_FROM pch_core)
endfunction()

function(add_folder_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS" "" "DEPENDS;LIBS;SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_folder_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVEK_FOLDER_LIBRARIES ${name})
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
    morvek_core_only(${name})
    set_property(GLOBAL APPEND PROPERTY MORVEK_CORE_LIBRARIES ${name})
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(morvek_syntax_only_in_test_build)
  if(MORVEK_SANITIZE)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
    set_property(GLOBAL APPEND PROPERTY MORVEK_SYNTAX_ONLY_PROGRAMS ${ARGN})
  endif()
endfunction()

# Turns moc off for a target none of whose own files declares a Qt object: its empty
# moc unit would still be compiled, with the precompiled header, for nothing.
function(morvek_automoc_if_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${dir}/${source}")
    endif()
    file(STRINGS "${source}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(hits)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

function(add_folder_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI;WIDGETS" "" "DEPENDS;SOURCES;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_folder_tests(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    return()
  endif()
  _folder_check_sources(${arg_SOURCES})
  set(target tests_${name})
  add_executable(${target} ${arg_SOURCES})
  # Test code is compiled without optimisation: it is half of the build, and -O1 nearly
  # doubles its compile time for code that runs once.
  target_compile_options(${target} PRIVATE ${MORVEK_TEST_COMPILE_OPTIONS})
  morvek_automoc_if_needed(${target})
  if(arg_WIDGETS)
    target_link_libraries(${target} PRIVATE testmain_widgets)
    target_precompile_headers(${target} REUSE_FROM pch_widgets_tests)
  elseif(arg_GUI)
    target_link_libraries(${target} PRIVATE testmain_gui)
    target_precompile_headers(${target} REUSE_FROM pch_core_tests)
  else()
    target_link_libraries(${target} PRIVATE testmain_core)
    target_precompile_headers(${target} REUSE_FROM pch_core_tests)
  endif()
  target_link_libraries(${target} PRIVATE ${arg_DEPENDS} GTest::gtest GTest::gmock)
  # One CTest test per test suite, its cases run in one process as the test main allows (it
  # resets the run state before each case): a process of its own for each of the suite's
  # 1,400 cases cost minutes of start-up under the sanitizers. The suites are listed when
  # CTest starts (cmake/TestSuites.cmake), so a new case needs no new configure.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(MORVEK_TEST_PROGRAM \"$<TARGET_FILE:${target}>\")
set(MORVEK_TEST_PROPERTIES \"${arg_PROPERTIES}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
