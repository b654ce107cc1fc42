# korvane_expose_headers(<target> <folder> [HEADERS <file>...] [EXCLUDE <file>...])
#
# Gives <target>, and whatever links it, the headers of src/<folder> that are
# its own and no others, still spelled "<folder>/<name>.h". Each header is
# linked into an include folder of the target's own in the build tree, so an
# include of a header from a layer the target does not link fails to build
# instead of reaching into src/. Without HEADERS, every header of the folder
# (less EXCLUDE) is the target's.
function(korvane_expose_headers target folder)
  cmake_parse_arguments(arg "" "" "HEADERS;EXCLUDE" ${ARGN})
  set(source_dir ${PROJECT_SOURCE_DIR}/src/${folder})
  set(headers ${arg_HEADERS})
  if(NOT headers)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source_dir} ${source_dir}/*.h)
    if(arg_EXCLUDE)
      list(REMOVE_ITEM headers ${arg_EXCLUDE})
    endif()
  endif()
  if(NOT headers)
    message(FATAL_ERROR "${target}: no headers in src/${folder}")
  endif()

  set(include_dir ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${include_dir})
  file(MAKE_DIRECTORY ${include_dir}/${folder})
  foreach(header IN LISTS headers)
    if(NOT EXISTS ${source_dir}/${header})
      message(FATAL_ERROR "${target}: src/${folder}/${header} does not exist")
    endif()
    file(CREATE_LINK ${source_dir}/${header} ${include_dir}/${folder}/${header} SYMBOLIC)
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_dir})
  else()
    target_include_directories(${target} PUBLIC ${include_dir})
  endif()
endfunction()
