# The Debian package of the install rules (cpack -G DEB in a release tree):
# the bundle in /usr/lib/vst3, its dependencies read from what the library
# links (dpkg-shlibdeps), no maintainer scripts, so a removal leaves nothing.
# Name, maker and version come from the product's identity.
file(READ ${CMAKE_SOURCE_DIR}/Product/SharedData.xml zel_shared_data)
foreach(attribute app-vendor app-vendor-url app-vendor-email app-version)
  if(NOT zel_shared_data MATCHES "[ \t\n]${attribute}=\"([^\"]*)\"")
    message(FATAL_ERROR "Product/SharedData.xml has no ${attribute}")
  endif()
  string(MAKE_C_IDENTIFIER ${attribute} key)
  set(zel_${key} ${CMAKE_MATCH_1})
endforeach()

set(CPACK_PACKAGE_NAME qxr)
set(CPACK_PACKAGE_VENDOR ${zel_app_vendor})
set(CPACK_PACKAGE_VERSION ${zel_app_version})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QXR bass management, a VST3 plug-in")
set(CPACK_PACKAGE_DESCRIPTION "Crossover filters split the main channels of up to 7.1, the low band\n\
is summed into the LFE channel, and each channel has its own mode and gain.\n\
The plug-in is installed in /usr/lib/vst3, where VST3 hosts look.")
set(CPACK_PACKAGE_CONTACT "${zel_app_vendor} <${zel_app_vendor_email}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${zel_app_vendor_url})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The control files 0644 whatever the packager's umask; the data's folders
# take the install rules' mode (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
