# Run by CTest when it starts (through a folder's TEST_INCLUDE_FILES): registers one test per
# GoogleTest suite of MORVEK_TEST_PROGRAM, named after the suite, that runs the suite's cases
# in one process. MORVEK_TEST_PROPERTIES holds further test properties (name;value;...).
set(_program "${MORVEK_TEST_PROGRAM}")
get_filename_component(_name "${_program}" NAME)
if(NOT EXISTS "${_program}")
  add_test("${_name}_NICHT_GEBAUT" "${_program}")
  return()
endif()
execute_process(COMMAND "${_program}" --gtest_list_tests
  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
if(NOT _result EQUAL 0)
  # A program that cannot even list its tests fails as one test, with its own output.
  add_test("${_name}_LISTE" "${_program}" --gtest_list_tests)
  return()
endif()
# The suites that run longest start first when CTest has no timings of its own yet (a fresh
# clone, as in CI): on two cores a long suite started last runs alone at the end. Seconds as
# measured under the sanitizers on two cores (tools/ci-time.sh lists the slowest); CTest's own
# timings take over from the second run.
set(_slow_suites
  StartupTest=224 Engines/EditorRoundTripTest=170 HalvoniProgramTest=160
  Engines/EditRechnungTest=149 Engines/MainCommandsTest=139 BalanceExportTest=138
  Engines/UebergabeVerbindungTest=121 CorruptionTest=100 ReportFileTest=100
  BalanceGridViewTest=100 Engines/FirmenReaderTest=80 Engines/KontenReaderTest=74
  Engines/BezeichListTest=70 SarveloClientTest=60 HalvoniExportTest=58
  Engines/SpeichernEngineTest=54 DemoClientChecksTest=90 Engines/SpeichernVerbindungTest=64
  Reading/PickerDemoTest=42 Engines/MainCommandsVerbindungTest=32 MariaDbCutTest=26)
# A suite that computes takes a core of CTest's pool (run_tests: one slot a core, CTest's -j
# above that); a suite that spends most of its time waiting (for a line the test holds silent,
# a read timeout, a killed program, a session the server ends) takes none, so that the waiting
# suites run beside as many computing ones as there are cores instead of leaving a core idle.
set(_waiting_suites
  Engines/UebergabeVerbindungTest Engines/SpeichernVerbindungTest
  Engines/MainCommandsVerbindungTest Engines/EditRechnungWarteTest MariaDbCutTest
  FiBuUebergabeWarteTest)
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  # A suite line: "Suite." or "Prefix/Suite/0.  # TypeParam = int"; cases are indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    add_test("${_suite}" "${_program}" "--gtest_filter=${_suite}.*")
    # Far above what the slowest suite takes on a busy two-core machine.
    set_tests_properties("${_suite}" PROPERTIES TIMEOUT 1500 ${MORVEK_TEST_PROPERTIES})
    list(FIND _waiting_suites "${_suite}" _waiting)
    if(_waiting EQUAL -1)
      set_tests_properties("${_suite}" PROPERTIES RESOURCE_GROUPS cores:1)
    endif()
    foreach(_slow IN LISTS _slow_suites)
      if(_slow MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL _suite)
        set_tests_properties("${_suite}" PROPERTIES COST ${CMAKE_MATCH_2})
      endif()
    endforeach()
  endif()
endforeach()
