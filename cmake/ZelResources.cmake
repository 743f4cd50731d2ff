# zel_add_resources(<target> [SYMBOL <symbol>]
#                   [DATA_SET <text source>]... [FILE <resource name> <path>]...)
#
# Embeds resources into <target> as a generated source holding the resource
# table `zel::<symbol>` (default g_resourceTable). A DATA_SET is a data set's
# text source, compiled by zel_datasetc and named after its file
# (Product/SharedData.xml becomes "SharedData.xml"); a FILE is embedded as it
# is under the given name. Records keep the order of the arguments, so of two
# with one name the later wins. Relative paths are taken from the calling
# directory, which must be the one that defines <target>.
function(zel_add_resources target)
  set(symbol g_resourceTable)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(entries)
  set(inputs)
  set(args ${ARGN})
  list(LENGTH args count)
  set(i 0)
  while(i LESS count)
    list(GET args ${i} keyword)
    math(EXPR i "${i} + 1")
    if(keyword STREQUAL "SYMBOL" AND i LESS count)
      list(GET args ${i} symbol)
      math(EXPR i "${i} + 1")
    elseif(keyword STREQUAL "DATA_SET" AND i LESS count)
      list(GET args ${i} source)
      math(EXPR i "${i} + 1")
      get_filename_component(source ${source} ABSOLUTE)
      get_filename_component(name ${source} NAME)
      set(compiled ${work}/${name})
      add_custom_command(OUTPUT ${compiled}
        COMMAND zel_datasetc ${source} ${compiled}
        DEPENDS ${source} zel_datasetc
        COMMENT "Compiling data set ${name}"
        VERBATIM)
      list(APPEND entries ${name} ${compiled})
      list(APPEND inputs ${compiled})
    elseif(keyword STREQUAL "FILE")
      math(EXPR last "${i} + 1")
      if(NOT last LESS count)
        message(FATAL_ERROR "zel_add_resources: FILE needs a resource name and a path")
      endif()
      list(GET args ${i} name)
      list(GET args ${last} path)
      math(EXPR i "${i} + 2")
      get_filename_component(path ${path} ABSOLUTE)
      list(APPEND entries ${name} ${path})
      list(APPEND inputs ${path})
    else()
      message(FATAL_ERROR "zel_add_resources: unexpected argument '${keyword}'")
    endif()
  endwhile()

  file(MAKE_DIRECTORY ${work})
  add_custom_command(OUTPUT ${work}.cpp
    COMMAND zel_restable ${work}.cpp ${symbol} ${entries}
    DEPENDS ${inputs} zel_restable
    COMMENT "Generating the resource table of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${work}.cpp)
endfunction()
