# Turns the tab-separated code lists of this folder into constant C++ tables.
#
#   cmake -DKIND=countries|occupations -DINPUT=<file.tsv> -DOUTPUT=<file.cpp> -P MakeTables.cmake
#
# countries:   key, country, adjective, vehicle code; rows in ascending key order. Adjectives
#              of one word lose their hyphens ("bosnisch-herzegowinisch" -> one word).
# occupations: five-digit KldB 2010 code, title; rows grouped by ascending code. Row 0 is
#              (0, 0, "unbekannt"); every title gets a trailing non-breaking space.
# A malformed file stops the build with its name and line.

cmake_minimum_required(VERSION 3.25)

foreach(var KIND INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeTables: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" content)
if(content MATCHES "[;\\[\\]\r]")
  message(FATAL_ERROR "${INPUT}: semicolons, brackets and carriage returns are not supported")
endif()
string(REPLACE "\n" ";" lines "${content}")

# A text escaped for a C++ string literal.
function(cxx_escape text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appending to one long string copies it each time: rows go to the file in chunks.
get_filename_component(source "${INPUT}" NAME)
set(note "// Generated from ${source} by MakeTables.cmake; edit the list, not this file.")
if(KIND STREQUAL "countries")
  file(WRITE "${OUTPUT}.tmp" "${note}
#include \"personnelcost/data/uMorvekPwLaender.h\"

namespace {
const TMorvekPwLand rows[] = {
")
elseif(KIND STREQUAL "occupations")
  file(WRITE "${OUTPUT}.tmp" "${note}
#include \"personnelcost/data/uTaetigkeitsschluessel2010.h\"

namespace {
const TTaetigkeitsschluesselRec rows[] = {
    {0, 0, u\"unbekannt\"},
")
else()
  message(FATAL_ERROR "MakeTables: unknown KIND '${KIND}'")
endif()

set(body "")
set(lineNo 0)
set(count 0)
set(previous -1)
foreach(line IN LISTS lines)
  math(EXPR lineNo "${lineNo} + 1")
  if(lineNo EQUAL 1 OR line STREQUAL "")
    continue() # header, final line end
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)

  if(KIND STREQUAL "countries")
    if(NOT n EQUAL 4)
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: 4 fields expected, ${n} found")
    endif()
    list(GET fields 0 key)
    list(GET fields 1 country)
    list(GET fields 2 adjective)
    list(GET fields 3 code)
    if(NOT key MATCHES "^[0-9][0-9][0-9]$")
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: key '${key}' is no three-digit number")
    endif()
    string(REGEX REPLACE "^0+([0-9])" "\\1" key "${key}")
    if(NOT key GREATER previous)
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: key ${key} is not above the previous one")
    endif()
    string(LENGTH "${code}" codeLength)
    if(codeLength GREATER 3)
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: vehicle code '${code}' is longer than 3")
    endif()
    if(NOT adjective MATCHES " ")
      string(REPLACE "-" "" adjective "${adjective}")
    endif()
    cxx_escape("${country}" country)
    cxx_escape("${adjective}" adjective)
    cxx_escape("${code}" code)
    string(APPEND body "    {${key}, u\"${country}\", u\"${adjective}\", u\"${code}\"},\n")
    set(previous ${key})
  elseif(KIND STREQUAL "occupations")
    if(NOT n EQUAL 2)
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: 2 fields expected, ${n} found")
    endif()
    list(GET fields 0 code)
    list(GET fields 1 title)
    if(NOT code MATCHES "^[0-9][0-9][0-9][0-9][0-9]$")
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: code '${code}' is no five-digit number")
    endif()
    if(title STREQUAL "")
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: empty title")
    endif()
    string(REGEX REPLACE "^0+([0-9])" "\\1" code "${code}")
    if(code LESS previous)
      message(FATAL_ERROR "${INPUT}, line ${lineNo}: code ${code} lies before the previous one")
    endif()
    math(EXPR count "${count} + 1")
    cxx_escape("${title}" title)
    # every title ends in a non-breaking space
    string(APPEND body "    {${count}, ${code}, u\"${title}\\u00A0\"},\n")
    set(previous ${code})
  endif()
  string(LENGTH "${body}" bodyLength)
  if(bodyLength GREATER 20000)
    file(APPEND "${OUTPUT}.tmp" "${body}")
    set(body "")
  endif()
endforeach()

if(KIND STREQUAL "countries")
  set(function "std::span<const TMorvekPwLand> MorvekPwLaender()")
else()
  set(function "std::span<const TTaetigkeitsschluesselRec> Taetigkeitsschluessel2010()")
endif()
file(APPEND "${OUTPUT}.tmp" "${body}};
} // namespace

${function}
{
    return rows;
}
")
# Only a complete table replaces the old one.
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
