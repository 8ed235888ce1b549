# How every Windows program of the build is linked: with its C++ runtime inside it, and the same
# bytes from the same sources.
#
# libstdc++, libgcc and winpthread are linked statically, so an .exe needs nothing beside it but
# Windows' own DLLs (the zip and the installer ship no DLL). -static makes the linker take the
# toolchain's archives over its DLL import libraries; with the POSIX thread model that includes
# libwinpthread.a, which libstdc++'s threads use. The system's import libraries (kernel32,
# msvcrt, ...) are archives of import stubs, so the programs still load those DLLs from Windows.
# -DVARNELLO_STATIC_RUNTIME=OFF links the toolchain's DLLs instead, for a build whose programs
# load other DLLs built against them (a library from MSYS2, say), which must share one runtime.
option(VARNELLO_STATIC_RUNTIME "Link the C++ runtime into every Windows program" ON)
if(VARNELLO_STATIC_RUNTIME)
  add_link_options(-static)
endif()
# No link time in the PE header: two builds of one commit give the same programs, and so the
# same packages.
add_link_options(-Wl,--no-insert-timestamp)
