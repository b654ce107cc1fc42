# Fails when a library leaves undefined a function or object that shell/
# defines: a call from a lower layer up into the shell, which only the final
# link would resolve.
#   -DNM=... -DLIBRARY=path/of/lib.a -DSHELL_OBJECTS=a.o|b.o|...
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" objects "${SHELL_OBJECTS}")
execute_process(COMMAND ${NM} --defined-only --extern-only ${objects}
                RESULT_VARIABLE result OUTPUT_VARIABLE defined ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read the shell's objects:\n${errors}")
endif()
execute_process(COMMAND ${NM} --undefined-only ${LIBRARY}
                RESULT_VARIABLE result OUTPUT_VARIABLE undefined ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}:\n${errors}")
endif()

# The shell's own definitions only: strong text and data. Inline functions and
# templates (weak) are defined wherever they are used.
string(REGEX MATCHALL "[ \t][TDBR] [^\n]+" strong "${defined}")
set(shell_symbols)
foreach(line IN LISTS strong)
  string(REGEX REPLACE "^[ \t][TDBR] " "" name "${line}")
  list(APPEND shell_symbols "${name}")
endforeach()
string(REGEX MATCHALL "U [^\n]+" wanted "${undefined}")
set(upward)
foreach(line IN LISTS wanted)
  string(REGEX REPLACE "^U " "" name "${line}")
  if(name IN_LIST shell_symbols)
    list(APPEND upward "${name}")
  endif()
endforeach()
if(upward)
  list(REMOVE_DUPLICATES upward)
  execute_process(COMMAND c++filt ${upward} OUTPUT_VARIABLE readable)
  message(FATAL_ERROR "${LIBRARY} calls up into shell/:\n${readable}")
endif()
