# The plug-in module QXR, laid out as the bundle QXR.vst3 a VST3 host scans.
#
# The framework's archives are linked whole, in layer order, with the main
# unit's archive last: the loader runs static initialisers in link order,
# and the main unit's start-up must run after every other global of the
# library is constructed.
set(ZEL_BUNDLE_DIR ${CMAKE_BINARY_DIR}/QXR.vst3)

add_library(zel_plugin_main STATIC ${CMAKE_SOURCE_DIR}/Product/PluginMain.cpp)
target_link_libraries(zel_plugin_main PRIVATE zel_product zel_x11)

set(zel_plugin_archives zel_product zel_other zel_audio zel_ui zel_x11 zel_core zel_vst3sdk zel_plugin_main)
# Everything comes from the archives; a target needs one source of its own.
# Written only when missing or different, so a configure that changes nothing
# links nothing again.
set(zel_plugin_source ${CMAKE_BINARY_DIR}/QXR_module.cpp)
file(CONFIGURE OUTPUT ${zel_plugin_source} CONTENT "")
add_library(QXR MODULE ${zel_plugin_source})
add_dependencies(QXR ${zel_plugin_archives})
set(zel_plugin_link -Wl,--whole-archive)
foreach(archive IN LISTS zel_plugin_archives)
  list(APPEND zel_plugin_link $<TARGET_FILE:${archive}>)
endforeach()
# The editor's windows: XCB and xkbcommon, which every X desktop has.
list(APPEND zel_plugin_link -Wl,--no-whole-archive PkgConfig::ZEL_XCB ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(QXR PRIVATE ${zel_plugin_link})
set_target_properties(QXR PROPERTIES
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${ZEL_BUNDLE_DIR}/Contents/x86_64-linux
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/QXR.version)
target_link_options(QXR PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/QXR.version)
# Every symbol resolved at link time, except under the sanitizers, whose
# runtime the loading program brings.
if(NOT ZEL_SANITIZE AND NOT ZEL_TSAN)
  target_link_options(QXR PRIVATE -Wl,-z,defs)
endif()

# The editor's glyphs are drawn from the DejaVu typefaces: their licence
# travels with the bundle.
set(ZEL_FONT_LICENSE /usr/share/doc/fonts-dejavu-core/copyright)
if(NOT EXISTS ${ZEL_FONT_LICENSE})
  message(FATAL_ERROR "The DejaVu licence (${ZEL_FONT_LICENSE}) is missing: install fonts-dejavu-core")
endif()
add_custom_command(TARGET QXR POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEL_BUNDLE_DIR}/Contents/Resources
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEL_FONT_LICENSE} ${ZEL_BUNDLE_DIR}/Contents/Resources/DejaVu-Fonts-License.txt
  VERBATIM)

# Installed where VST3 hosts on Linux look: <prefix>/lib/vst3/QXR.vst3. The
# convention is lib, never the multiarch folder GNUInstallDirs picks for /usr.
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries (the bundle goes to <libdir>/vst3)")
include(GNUInstallDirs)
set(ZEL_BUNDLE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/vst3/QXR.vst3)
# Modes of their own, never the installing user's umask (under 0 every folder
# would be writable by anyone, who could then replace the library): folders
# 0755, the library 0755 as the loader maps it, the licence 0644. cpack's
# staging takes the folders' mode from here too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS QXR LIBRARY DESTINATION ${ZEL_BUNDLE_INSTALL_DIR}/Contents/x86_64-linux
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${ZEL_FONT_LICENSE} DESTINATION ${ZEL_BUNDLE_INSTALL_DIR}/Contents/Resources
  RENAME DejaVu-Fonts-License.txt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
