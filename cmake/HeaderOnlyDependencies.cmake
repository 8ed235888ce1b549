# CLI11 and nlohmann-json, both header-only. Found as packages where the system has them (Debian,
# or vcpkg/MSYS2 on Windows). A cross build finds no package in the MinGW tree; it takes the build
# machine's headers instead, seen through a folder that holds only them, so that nothing else of
# the machine's /usr/include reaches the Windows compiler.
if(CMAKE_CROSSCOMPILING)
  set(header_only_dir ${CMAKE_BINARY_DIR}/header-only)
  file(MAKE_DIRECTORY ${header_only_dir})
  foreach(entry "CLI11|CLI11::CLI11|CLI|CLI/CLI.hpp" "nlohmann_json|nlohmann_json::nlohmann_json|nlohmann|nlohmann/json.hpp")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 target)
    list(GET entry 2 folder)
    list(GET entry 3 header)
    find_path(${package}_HOST_INCLUDE ${header} PATHS /usr/include /usr/local/include
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${package}_HOST_INCLUDE)
      message(FATAL_ERROR "${package}: ${header} not found on the build machine (scripts/setup.sh installs it)")
    endif()
    file(CREATE_LINK ${${package}_HOST_INCLUDE}/${folder} ${header_only_dir}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir})
  endforeach()
else()
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
endif()
