# Makes a gzipped manual page from a program's --help with help2man, adding the sections --help
# lacks from an include file, so the page follows whatever options the program has.
#   -DPROGRAM= -DINCLUDE= -DVERSION= -DOUTPUT=<page.1.gz> [-DCOMMANDS=ON] [-DLANGUAGES=ON]
# With COMMANDS, each command listed under "Commands:" in --help gets its own --help text in a
# section COMMAND OPTIONS. With LANGUAGES, the program speaks several (--lang) and is asked for
# English, whatever its own language under C (pp_conf's is Russian).
cmake_minimum_required(VERSION 3.25)

# The include files hold Russian texts: help2man must read and write UTF-8 (--locale below).
set(ENV{LC_ALL} C.UTF-8)
set(english)
set(help_option --help)
if(LANGUAGES)
  set(english --lang en)
  set(help_option "--lang en --help")
endif()

get_filename_component(work "${OUTPUT}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
set(includes --include=${INCLUDE})

if(COMMANDS)
  execute_process(COMMAND "${PROGRAM}" ${english} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} --help failed")
  endif()
  string(REPLACE "\n" ";" lines "${help}")
  set(in_commands OFF)
  set(section "[COMMAND OPTIONS]\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[Cc]ommands:?$")
      set(in_commands ON)
    elseif(in_commands AND line MATCHES "^  +([a-z][a-z0-9-]*)")
      set(cmd "${CMAKE_MATCH_1}")
      execute_process(COMMAND "${PROGRAM}" ${english} ${cmd} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
      if(rc EQUAL 0)
        # Shown as it is; roff must not read a leading dot or a backslash as its own.
        string(REPLACE "\\" "\\e" text "${text}")
        string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
        string(APPEND section ".SS ${cmd}\n.nf\n${text}.fi\n")
      endif()
    elseif(in_commands AND line STREQUAL "")
      set(in_commands OFF)
    endif()
  endforeach()
  file(WRITE "${work}/${name}-commands.h2m" "${section}")
  list(APPEND includes --include=${work}/${name}-commands.h2m)
endif()

execute_process(
  COMMAND help2man --locale=C.UTF-8 --no-info --section=1 --version-string=${VERSION} ${includes}
          "--help-option=${help_option}"
          --output=${work}/${name}.1 "${PROGRAM}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${name}")
endif()
execute_process(COMMAND gzip -9n -f "${work}/${name}.1" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${name}.1")
endif()
