# Compiles one include with exactly the include folders a library hands on, and
# checks the outcome: EXPECT "builds" for a header the library may use, "walled"
# for one of a layer it does not link, which must fail for want of the header
# and for no other reason.
#   -DCOMPILER=... -DINCLUDES=dir|dir|... -DHEADER=monitor/poller.h
#   -DEXPECT=builds|walled -DPROBE=path/of/probe.cpp
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags)
foreach(dir IN LISTS dirs)
  list(APPEND flags -I${dir})
endforeach()
file(WRITE ${PROBE} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${PROBE}
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build with these include folders:\n${errors}")
  endif()
elseif(EXPECT STREQUAL "walled")
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} built, but it belongs to a library this one does not link")
  endif()
  string(FIND "${errors}" "${HEADER}: No such file or directory" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${HEADER} failed for another reason than its absence:\n${errors}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be builds or walled, not '${EXPECT}'")
endif()
