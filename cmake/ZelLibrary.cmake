# A layer library: every .cpp below the given folders (relative to the top).
# New classes are picked up without touching the build files. Folders named
# SDK hold what completes a third-party library and are built into it;
# folders named X11 hold a desktop backend, a library of its own that only
# the plug-in and its tests link.
function(zel_add_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/(SDK|X11)/")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # A layer with no classes yet still links as an empty library.
    set(sources ${CMAKE_BINARY_DIR}/${name}_empty.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/Sources)
endfunction()
