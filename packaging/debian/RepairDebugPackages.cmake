# Run by cpack once it has made the packages. CMake 3.25 (Debian 12's) writes the staging folder's
# absolute paths into each -dbgsym package's md5sums, which dpkg then cannot check, leaves the
# debug files executable, and gives the package no copyright; Debian's own -dbgsym packages point
# their documentation folder at their package's (on which they depend), which has it. So each
# .ddeb is unpacked, mended and packed again.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${error}")
  endif()
endfunction()

foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root ${ddeb}.tree)
  file(REMOVE_RECURSE ${root})
  run(dpkg-deb --raw-extract ${ddeb} ${root})
  execute_process(COMMAND dpkg-deb --field ${ddeb} Package OUTPUT_VARIABLE package
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" owner ${package})

  file(GLOB_RECURSE files RELATIVE ${root} ${root}/usr/*)
  set(sums "")
  foreach(file IN LISTS files)
    file(MD5 ${root}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
    file(CHMOD ${root}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${owner} ${root}/usr/share/doc/${package} SYMBOLIC)

  run(dpkg-deb --root-owner-group -Z${CPACK_DEBIAN_COMPRESSION_TYPE} --build ${root} ${ddeb})
  file(REMOVE_RECURSE ${root})
endforeach()
