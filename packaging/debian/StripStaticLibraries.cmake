# Run by cpack on the staged files before it packs them. The static libraries lose their debug
# information and the compiler's notes (.comment), as Debian's own do; the objects, their symbols
# and relocations stay, so programs still link them. The members' dates go too, so that the same
# build makes the same bytes.
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  execute_process(
    COMMAND ${CPACK_VARNELLO_STRIP} --strip-debug --remove-section=.comment
      --enable-deterministic-archives ${archive}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${archive}: ${error}")
  endif()
endforeach()
