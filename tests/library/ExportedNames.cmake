# Compares the dynamic symbols a shared library defines with the functions its header
# declares (every declaration that starts with KPP_API). Fails naming what is missing and
# what is exported beyond the header.
#   cmake -DLIBRARY=libkelvarion-pp.so -DHEADER=pp.h -P ExportedNames.cmake
file(READ ${HEADER} header)
string(REGEX MATCHALL "\nKPP_API [^;(]*[ *]kpp_[a-z0-9_]+\\(" declarations "${header}")
set(declared)
foreach(d ${declarations})
  # The name is the one right before the parenthesis (the return type may be kpp_result).
  string(REGEX MATCH "(kpp_[a-z0-9_]+)\\($" name "${d}")
  list(APPEND declared ${CMAKE_MATCH_1})
endforeach()
list(SORT declared)
list(LENGTH declared count)
if(count EQUAL 0)
  message(FATAL_ERROR "no KPP_API declarations found in ${HEADER}")
endif()

find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line ${lines})
  # "0000000000006d42 T kpp_address": the name is the last field.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)

set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
if(missing OR extra)
  message(FATAL_ERROR "exported names differ from the header's functions\n  declared, not exported: ${missing}\n"
                      "  exported, not declared: ${extra}")
endif()
message(STATUS "${count} functions declared and exported, nothing more")
