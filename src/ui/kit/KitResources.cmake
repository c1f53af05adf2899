# Resources of the interface kit: the message catalogue, the generated typed accessors of its
# keys, the bundled fonts and Qt's own Ukrainian texts of the standard controls. The fonts and
# the Qt texts are copied from the installed Debian packages at build time, never committed.

set(_kit_dir ${CMAKE_CURRENT_LIST_DIR})
set(_l10n_dir ${PROJECT_SOURCE_DIR}/l10n)
set(_res_dir ${CMAKE_CURRENT_BINARY_DIR}/kit_resources)

# Typed accessors: one method per key of l10n/en.json, so a misspelt key fails to build.
set(_accessors ${CMAKE_BINARY_DIR}/generated/ui/AppLocalizationsAccessors.h)
add_custom_command(
  OUTPUT ${_accessors}
  COMMAND ${CMAKE_COMMAND} -DIN=${_l10n_dir}/en.json -DOUT=${_accessors} -P ${_kit_dir}/GenerateAccessors.cmake
  DEPENDS ${_l10n_dir}/en.json ${_kit_dir}/GenerateAccessors.cmake
  COMMENT "Generating the message catalogue accessors"
  VERBATIM)
target_sources(morvel_ui_kit PRIVATE ${_accessors})
target_include_directories(morvel_ui_kit PUBLIC ${CMAKE_BINARY_DIR}/generated/ui)

set(_roboto_dir /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
set(_icons_font /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(_qt_uk /usr/share/qt6/translations/qtbase_uk.qm)
set(_copied)
foreach(_src ${_roboto_dir}/Roboto-Regular.ttf ${_roboto_dir}/Roboto-Light.ttf ${_roboto_dir}/Roboto-Medium.ttf
             ${_icons_font} ${_qt_uk})
  if(NOT EXISTS ${_src})
    message(FATAL_ERROR "${_src} is missing: run scripts/deps (fonts-roboto-unhinted, "
                        "fonts-material-design-icons-iconfont, qt6-translations-l10n)")
  endif()
  get_filename_component(_name ${_src} NAME)
  add_custom_command(
    OUTPUT ${_res_dir}/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_src} ${_res_dir}/${_name}
    DEPENDS ${_src}
    VERBATIM)
  list(APPEND _copied ${_res_dir}/${_name})
endforeach()
set_source_files_properties(${_copied} PROPERTIES GENERATED TRUE)

qt_add_resources(morvel_ui_kit morvel_l10n
  PREFIX /l10n
  BASE ${_l10n_dir}
  FILES ${_l10n_dir}/en.json ${_l10n_dir}/uk.json)
qt_add_resources(morvel_ui_kit morvel_bundled
  PREFIX /kit
  BASE ${_res_dir}
  FILES ${_copied})

# The pictures: our own drawings under assets/images/, compiled in as ":/assets/images/<name>.svg"
# and drawn by Qt SVG (see Pictures.h).
file(GLOB _pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/images/*.svg)
qt_add_resources(morvel_ui_kit morvel_pictures
  PREFIX /
  BASE ${PROJECT_SOURCE_DIR}
  FILES ${_pictures})
target_link_libraries(morvel_ui_kit PUBLIC Qt6::Svg)
