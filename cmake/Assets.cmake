# The files that ship with the application (assets/: sensor catalogues, operator list, pictures)
# are read at run time from "assets/..." beside the running executable. The target morvel_assets
# copies the whole folder next to every executable of the build tree: into ${CMAKE_BINARY_DIR}/assets
# and into the output folder of each executable target (the tests' folder included), and every
# executable depends on it, so building any one program or test stages the assets first.
#
# Include this file from the top-level CMakeLists.txt after project(); the executables are found
# at the end of the configuration, so the include may come before add_subdirectory(...).

get_filename_component(MORVEL_ASSETS_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../assets" ABSOLUTE)
file(GLOB_RECURSE MORVEL_ASSET_FILES CONFIGURE_DEPENDS "${MORVEL_ASSETS_SOURCE_DIR}/*")

set(_morvel_assets_stamp "${CMAKE_BINARY_DIR}/morvel_assets.stamp")
add_custom_target(morvel_assets ALL DEPENDS "${_morvel_assets_stamp}")

# Collects the executable targets defined in dir and below it.
function(_morvel_collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _morvel_collect_executables("${sub}" sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs once the whole tree is configured: one copy per distinct executable folder.
function(_morvel_assets_finish)
  _morvel_collect_executables("${CMAKE_SOURCE_DIR}" exes)
  set(folders "${CMAKE_BINARY_DIR}")
  foreach(exe IN LISTS exes)
    get_target_property(folder ${exe} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
      get_target_property(folder ${exe} BINARY_DIR)
    endif()
    list(APPEND folders "${folder}")
    add_dependencies(${exe} morvel_assets)
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(commands)
  foreach(folder IN LISTS folders)
    list(APPEND commands
      COMMAND "${CMAKE_COMMAND}" -E rm -rf "${folder}/assets"
      COMMAND "${CMAKE_COMMAND}" -E copy_directory "${MORVEL_ASSETS_SOURCE_DIR}" "${folder}/assets")
  endforeach()
  add_custom_command(
    OUTPUT "${_morvel_assets_stamp}"
    ${commands}
    COMMAND "${CMAKE_COMMAND}" -E touch "${_morvel_assets_stamp}"
    DEPENDS ${MORVEL_ASSET_FILES}
    COMMENT "Copying the application's assets beside the executables"
    VERBATIM)

  # The shipped-data test compares the staged copy with the source folder.
  if(TARGET model_shippeddata)
    target_compile_definitions(model_shippeddata PRIVATE MORVEL_ASSETS_STAGED)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _morvel_assets_finish)
