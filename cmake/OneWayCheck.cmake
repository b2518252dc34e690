# The one-way check (tools/check-one-way.sh) as a step of the build: a production source
# that keeps a retired form of what the project does one way (a message or file dialog in a
# library that shows none among them) fails the build with the script's German report, as a
# widget include in a QtCore library fails it (cmake/nowidgets). The step runs again whenever
# a checked source or the script changes; the suite runs the same check (OneWayCheck.*).
#
#   morvek_library_units(<lib> <out>)
#     The units (.cpp and .h, absolute paths) of a folder library or program.
#   morvek_one_way_step(<target> [ALL] ROOT <dir> SOURCES <file>...)
#     A target whose build runs the check with the project's rules (MORVEK_ONE_WAY_RULES)
#     over SOURCES, named below ROOT. ALL makes it a step of every build.
#
# Included by the top CMakeLists.txt once every folder has made its targets; it sets
# MORVEK_ONE_WAY_RULES and MORVEK_ONE_WAY_SOURCES for the suite's tests.

function(morvek_library_units lib out)
  get_target_property(folder ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  set(units)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|h)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
      list(APPEND units ${source})
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

function(morvek_one_way_step target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL" "ROOT" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_ROOT OR NOT arg_SOURCES)
    message(FATAL_ERROR "morvek_one_way_step(${target}): ROOT and SOURCES, nothing else")
  endif()
  set(script ${PROJECT_SOURCE_DIR}/tools/check-one-way.sh)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.checked)
  # the sources go in a list file, so that a failing step's command stays short to read
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  string(JOIN "\n" listed ${arg_SOURCES})
  file(CONFIGURE OUTPUT ${list} CONTENT "${listed}\n" @ONLY)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${script} ${arg_ROOT} ${MORVEK_ONE_WAY_RULES} @${list}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${list} ${arg_SOURCES}
    COMMENT "Einweg-Prüfung der Quellen (${target})"
    VERBATIM)
  if(arg_ALL)
    add_custom_target(${target} ALL DEPENDS ${stamp})
  else()
    add_custom_target(${target} DEPENDS ${stamp})
  endif()
endfunction()

# The sources checked: the folder libraries, the plug-ins, the programs, the developer
# programs and the benchmarks.
get_property(_one_way_libraries GLOBAL PROPERTY MORVEK_FOLDER_LIBRARIES)
set(MORVEK_ONE_WAY_SOURCES)
foreach(_target IN LISTS _one_way_libraries ITEMS trelclient LumerantFilter lumerant halvoni sarvelo)
  if(TARGET ${_target})
    morvek_library_units(${_target} _units)
    list(APPEND MORVEK_ONE_WAY_SOURCES ${_units})
  endif()
endforeach()
file(GLOB_RECURSE _one_way_developer_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
     ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h)
list(APPEND MORVEK_ONE_WAY_SOURCES ${_one_way_developer_sources})

# The transfer files of the invoice book need more than the file replacement gives (the
# reason stands at TFiBuSchnittstelle's writeThroughTemp); a benchmark's database is built
# under a temporary name and takes its own when it is whole (the reason stands there). The
# demo's reports choose the kinds they set in bold (a look of those reports, no set of kinds).
# The engine libraries show no message or file dialog: their refusals go back to the caller,
# their messages and their questions for a file name to the grid's host. One folder a line.
# The personnel-cost folder's transaction logger (the program's one, not the grid's) and the
# archive search (started by the single values' window) keep their messages; the reasons
# stand at the calls.
set(_no_dialog_folders
    balancepanel
    personnelcost/report
)
set(MORVEK_ONE_WAY_RULES
    --allow rename=invoicebook/uFiBuSchnittstelle.cpp
    --allow rename=bench/MainWindowBench.cpp
    --allow row-kinds=tools/makedemo/DemoBalanceReports.cpp)
foreach(_folder IN LISTS _no_dialog_folders)
  list(APPEND MORVEK_ONE_WAY_RULES --no-dialog ${_folder})
endforeach()
list(APPEND MORVEK_ONE_WAY_RULES
    --allow dialog=personnelcost/report/uTLogger.cpp
    --allow dialog=personnelcost/report/uPwhisData.cpp)

morvek_one_way_step(one_way_check ALL ROOT ${PROJECT_SOURCE_DIR} SOURCES ${MORVEK_ONE_WAY_SOURCES})
