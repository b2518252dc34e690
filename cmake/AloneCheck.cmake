# Each source compiles on its own. In a batch (CMAKE_UNITY_BUILD) a source also sees what the
# sources before it included and declared (a header, a using-directive), so a missing include
# compiles until the batches change. This check compiles such sources alone, as the build's
# compiler with the target's include folders, definitions, options and precompiled header,
# only up to the syntax (no code). The sources of one batch are checked by one run of the
# compiler (tools/check-alone.sh), each a translation unit of its own: starting the compiler
# costs about as much as reading a small source. One stamp a batch: a rebuild checks again only
# the batches with a source whose own text or headers changed (the compiler's dependency files).
#
#   morvek_alone_check(<target> [ALL] [TARGETS <lib>...] [PROGRAMS <program>...])
#     A target whose build compiles alone every source of the TARGETS that shares a batch
#     with others, except the first of each batch (the build compiles that one alone
#     already), and every C++ source of the PROGRAMS: programs that a build leaves out of
#     its build of all (the sanitizer build's galleries and benchmarks, which no test runs)
#     keep compiling that way at the cost of their syntax only. ALL makes it a step of every
#     build.
#
# A source alone parses its headers and instantiates its templates again: on a cold build the
# check costs up to a sixth of the test build's compile time; the top CMakeLists.txt makes it a
# step of every build unless MORVEK_ALONE_CHECK is off.

# The sources of <lib> that the check compiles (absolute paths), with EVERY all of its C++
# sources; <runs> gets for each the number of the compiler's run that checks it. The sources of
# one batch share a run (a program's sources in runs of a batch's size), but two of one name
# do not: their dependency files would meet in the run's folder.
function(_morvek_alone_sources lib out runs)
  cmake_parse_arguments(PARSE_ARGV 3 arg "EVERY" "" "")
  get_target_property(folder ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  get_target_property(batched ${lib} UNITY_BUILD)
  get_target_property(batch_size ${lib} UNITY_BUILD_BATCH_SIZE)
  # a run checks at most a batch's size of sources (a batch size of 0 makes one batch of all)
  set(run_size ${batch_size})
  if(NOT run_size GREATER 0)
    set(run_size 16)
  endif()
  set(checked)
  set(batches)
  if(arg_EVERY)
    # (morvek_library_units: cmake/OneWayCheck.cmake, included before this file)
    morvek_library_units(${lib} units)
    list(FILTER units INCLUDE REGEX "\\.cpp$")
    set(index 0)
    foreach(source IN LISTS units)
      math(EXPR batch "${index} / ${run_size}")
      list(APPEND checked ${source})
      list(APPEND batches ${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  elseif(batched)
    # the batches as CMake forms them: the C++ sources in the target's order, batch_size each
    set(index 0)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_source_file_property(skip ${folder}/${source} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
      if(batch_size GREATER 0)
        math(EXPR position "${index} % ${batch_size}")
      else()
        set(position ${index})
      endif()
      math(EXPR batch "${index} / ${run_size}")
      if(NOT position EQUAL 0)
        list(APPEND checked ${source})
        list(APPEND batches ${batch})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  set(numbers)
  set(run -1)
  set(run_batch -1)
  foreach(source batch IN ZIP_LISTS checked batches)
    cmake_path(GET source FILENAME name)
    if(NOT batch EQUAL run_batch OR name IN_LIST run_names)
      math(EXPR run "${run} + 1")
      set(run_batch ${batch})
      set(run_names)
    endif()
    list(APPEND run_names ${name})
    list(APPEND numbers ${run})
  endforeach()
  set(${out} ${checked} PARENT_SCOPE)
  set(${runs} ${numbers} PARENT_SCOPE)
endfunction()

function(morvek_alone_check target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL" "" "TARGETS;PROGRAMS")
  if(arg_UNPARSED_ARGUMENTS OR NOT (arg_TARGETS OR arg_PROGRAMS))
    message(FATAL_ERROR "morvek_alone_check(${target}): TARGETS or PROGRAMS, nothing else")
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  string(REPLACE " " ";" base_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  list(REMOVE_ITEM base_flags "")
  set(stamps)
  foreach(lib IN LISTS arg_TARGETS arg_PROGRAMS)
    if(lib IN_LIST arg_PROGRAMS)
      _morvek_alone_sources(${lib} sources runs EVERY)
    else()
      _morvek_alone_sources(${lib} sources runs)
    endif()
    if(NOT sources)
      continue()
    endif()
    # the precompiled header the target reuses, included as text: it sees what the batch sees
    # (the compiler takes the header's precompiled form beside it)
    get_target_property(pch_from ${lib} PRECOMPILE_HEADERS_REUSE_FROM)
    set(pch)
    if(pch_from)
      get_target_property(pch_dir ${pch_from} BINARY_DIR)
      set(pch -include ${pch_dir}/CMakeFiles/${pch_from}.dir/cmake_pch.hxx)
    endif()
    get_target_property(pic ${lib} POSITION_INDEPENDENT_CODE)
    set(flags
      ${base_flags} ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}
      $<$<BOOL:${pic}>:${CMAKE_CXX_COMPILE_OPTIONS_PIC}>)
    # lists in generator expressions: each goes to the command as one quoted argument, which
    # COMMAND_EXPAND_LISTS spreads
    set(includes "-I$<JOIN:$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>,;-I>")
    set(definitions "-D$<JOIN:$<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>,;-D>")
    set(options "$<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>")
    set(run_list ${runs})
    list(REMOVE_DUPLICATES run_list)
    foreach(run IN LISTS run_list)
      set(run_sources)
      foreach(source source_run IN ZIP_LISTS sources runs)
        if(source_run EQUAL run)
          list(APPEND run_sources ${source})
        endif()
      endforeach()
      list(LENGTH run_sources count)
      set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}/${lib}/${run}.checked)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${PROJECT_SOURCE_DIR}/tools/check-alone.sh ${stamp}
                ${CMAKE_CXX_COMPILER} ${flags} "${includes}" "${definitions}" "${options}"
                ${pch} -fsyntax-only ${run_sources}
        DEPENDS ${run_sources} ${PROJECT_SOURCE_DIR}/tools/check-alone.sh
        DEPFILE ${stamp}.d
        COMMENT "Quellen allein übersetzt: ${lib}, ${count}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      list(APPEND stamps ${stamp})
    endforeach()
    # the precompiled header's text is written with its target
    if(pch_from)
      list(APPEND pch_targets ${pch_from})
    endif()
  endforeach()
  if(arg_ALL)
    add_custom_target(${target} ALL DEPENDS ${stamps})
  else()
    add_custom_target(${target} DEPENDS ${stamps})
  endif()
  if(pch_targets)
    list(REMOVE_DUPLICATES pch_targets)
    add_dependencies(${target} ${pch_targets})
  endif()
endfunction()
