# Writes the manual page of the example host program from its own help texts:
#   cmake -DTOOL=<pixmere> -DOUTPUT=<pixmere.1> -DVERSION=<x.y.z> -P ManPage.cmake
# The page is what 'pixmere help' and 'pixmere help COMMAND' print, in roff's no-fill mode,
# so it never says anything the program does not.
cmake_minimum_required(VERSION 3.25)

function(help_of out)
  execute_process(COMMAND ${TOOL} help ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${ARGN} failed (${status}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Roff escapes: backslashes, and lines that start with a control character.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(overview)
# The commands are the lines of the "commands:" part that start with two spaces and a word.
string(REGEX MATCH "commands:\n(.*)\n\nexit codes:" listing "${overview}")
string(REGEX MATCHALL "\n  [a-z]+" names "\n${CMAKE_MATCH_1}")
set(commands "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  if(NOT name STREQUAL "help")
    list(APPEND commands ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES commands)

roff(overview_roff "${overview}")
set(page ".TH PIXMERE 1 \"\" \"Pixmere ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\npixmere \\- describe, convert, resize, rotate and view raster images\n")
string(APPEND page ".SH SYNOPSIS\n.B pixmere\n[\\fB\\-\\-memory\\fR \\fIMiB\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n")
string(APPEND page ".SH DESCRIPTION\nThe example host program of the Pixmere imaging library.\n.PP\n.nf\n${overview_roff}.fi\n")
string(APPEND page ".SH COMMANDS\n")
foreach(name IN LISTS commands)
  help_of(text ${name})
  roff(text "${text}")
  string(APPEND page ".SS ${name}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH SEE ALSO\nThe documents installed with the library: README.md, docs/using.md and docs/formats/.\n")
file(WRITE ${OUTPUT} "${page}")
