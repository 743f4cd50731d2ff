# The Debian package as a user gets it: cpack makes it from this tree's
# install rules into WORK, dpkg installs it into a scratch root there, the
# bundle must be laid out as hosts expect, the test host must load it from
# there, and a removal must leave nothing behind.
# Arguments: CPACK, CONFIG (CPackConfig.cmake), WORK, HOST (zel_vst3host).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed (${failed}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Folders 0755, files 0644, the library 0755, whatever the packager's
# umask: checked on lines that start with the mode, then owner: those of
# `dpkg-deb --contents` (owner "root/root") and of `find -printf` over an
# install (owner "-", the installing user's).
function(check_modes listing what owner)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "QXR\\.so$")
      set(expected "-rwxr-xr-x")
    elseif(line MATCHES "^d")
      set(expected "drwxr-xr-x")
    else()
      set(expected "-rw-r--r--")
    endif()
    if(NOT line MATCHES "^${expected} +${owner} ")
      message(FATAL_ERROR "${what}: ${line}\nExpected ${expected} ${owner}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# A packager's umask of 0 must not reach the package.
run(sh -c "umask 0 && exec \"$0\" \"$@\"" ${CPACK} -G DEB --config ${CONFIG} -B ${WORK})
file(GLOB deb ${WORK}/*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages: ${deb}")
endif()
run(dpkg-deb --contents ${deb})
check_modes("${out}" "In the package" "root/root")
execute_process(COMMAND dpkg-deb --ctrl-tarfile ${deb} COMMAND tar -tv OUTPUT_VARIABLE out RESULT_VARIABLE failed)
if(failed OR out STREQUAL "")
  message(FATAL_ERROR "The package's control files cannot be listed (${failed})")
endif()
check_modes("${out}" "In the package's control" "root/root")
# cmake --install (scripts/build's road too) keeps the same modes.
get_filename_component(tree ${CONFIG} DIRECTORY)
run(sh -c "umask 0 && exec \"$0\" \"$@\"" ${CMAKE_COMMAND} --install ${tree} --prefix ${WORK}/install)
run(find ${WORK}/install -printf "%M - %p\\n")
check_modes("${out}" "Installed" "-")

# The dependencies are read from what the library links.
run(dpkg-deb --field ${deb} Depends)
foreach(library libc6 libstdc\\+\\+6 libxcb1 libxkbcommon-x11-0 zlib1g)
  if(NOT out MATCHES "(^|, )${library}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${library}: ${out}")
  endif()
endforeach()
# No maintainer scripts: a removal is dpkg's own.
run(dpkg-deb --info ${deb})
if(out MATCHES "(preinst|postinst|prerm|postrm|conffiles)")
  message(FATAL_ERROR "The package has maintainer scripts or conffiles:\n${out}")
endif()

# A scratch root with an empty package database.
set(root ${WORK}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates ${root}/var/log)
file(TOUCH ${root}/var/lib/dpkg/status)
set(dpkg dpkg --root=${root} --log=${WORK}/dpkg.log --force-not-root --force-script-chrootless --force-depends)
run(${dpkg} --install ${deb})

set(bundle ${root}/usr/lib/vst3/QXR.vst3)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
list(SORT files)
set(expected usr/lib/vst3/QXR.vst3/Contents/Resources/DejaVu-Fonts-License.txt
  usr/lib/vst3/QXR.vst3/Contents/x86_64-linux/QXR.so)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "Installed: ${files}\nExpected: ${expected}")
endif()

# Loaded from there: the factory, and a component set up and processing.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZEL_VST3_BUNDLE=${bundle}
    ${HOST} --gtest_filter=VST3Host.*:VST3HostComponent.WithoutAProposalEightChannelsRunAsSevenOne
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR NOT out MATCHES "PASSED")
  message(FATAL_ERROR "The test host did not pass with the installed bundle:\n${out}")
endif()

run(${dpkg} --remove qxr)
if(EXISTS ${root}/usr)
  file(GLOB_RECURSE left ${root}/usr/*)
  message(FATAL_ERROR "Left after the removal: ${root}/usr ${left}")
endif()
file(REMOVE_RECURSE ${WORK})
