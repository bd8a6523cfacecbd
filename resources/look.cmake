# The bundle's look: fonts (Manrope, the "JECK" display font made from it, the icon font) with
# their licences, and the images "promo_logo", "menu-icon" and "zelbit_qrcode".
# Debian's python3-fonttools belongs to the system Python; prefer it over any other python3.
find_program(TOVIK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TOVIK_SYSTEM_PYTHON)
  find_program(TOVIK_SYSTEM_PYTHON python3 REQUIRED)
endif()
find_program(QRENCODE_EXECUTABLE qrencode REQUIRED)

set(look_fonts_dir ${TOVIK_BUNDLE_RESOURCES}/Fonts)
set(look_images_dir ${TOVIK_BUNDLE_RESOURCES}/Images)
set(manrope_dir /usr/share/fonts/truetype/manrope)
set(icon_font /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(look_outputs)

foreach(weight Regular Medium SemiBold Bold)
  add_custom_command(
    OUTPUT ${look_fonts_dir}/Manrope-${weight}.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${look_fonts_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${manrope_dir}/Manrope-${weight}.ttf ${look_fonts_dir}/Manrope-${weight}.ttf
    DEPENDS ${manrope_dir}/Manrope-${weight}.ttf
    COMMENT "Bundling Manrope ${weight}")
  list(APPEND look_outputs ${look_fonts_dir}/Manrope-${weight}.ttf)
endforeach()

add_custom_command(
  OUTPUT ${look_fonts_dir}/JECK.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${look_fonts_dir}
  COMMAND ${TOVIK_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/make_jeck_font.py
          ${manrope_dir}/Manrope-ExtraBold.ttf ${look_fonts_dir}/JECK.ttf
  DEPENDS ${manrope_dir}/Manrope-ExtraBold.ttf ${CMAKE_SOURCE_DIR}/scripts/make_jeck_font.py
  COMMENT "Making the JECK display font")
list(APPEND look_outputs ${look_fonts_dir}/JECK.ttf)

# Licences: Manrope and JECK are under the SIL Open Font License, the icon font under Apache-2.0.
add_custom_command(
  OUTPUT ${look_fonts_dir}/Manrope-and-JECK-LICENSE.txt ${look_fonts_dir}/MaterialIcons-LICENSE.txt
         ${look_fonts_dir}/MaterialIcons-Regular.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${look_fonts_dir}
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-manrope/copyright ${look_fonts_dir}/Manrope-and-JECK-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-material-design-icons-iconfont/copyright
          ${look_fonts_dir}/MaterialIcons-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_font} ${look_fonts_dir}/MaterialIcons-Regular.ttf
  DEPENDS ${icon_font}
  COMMENT "Bundling the icon font and the font licences")
list(APPEND look_outputs ${look_fonts_dir}/Manrope-and-JECK-LICENSE.txt ${look_fonts_dir}/MaterialIcons-LICENSE.txt
     ${look_fonts_dir}/MaterialIcons-Regular.ttf)

foreach(image promo_logo menu-icon)
  add_custom_command(
    OUTPUT ${look_images_dir}/${image}.svg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${look_images_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/images/${image}.svg ${look_images_dir}/${image}.svg
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/images/${image}.svg
    COMMENT "Bundling the image ${image}")
  list(APPEND look_outputs ${look_images_dir}/${image}.svg)
endforeach()

add_custom_command(
  OUTPUT ${look_images_dir}/zelbit_qrcode.svg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${look_images_dir}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make_qrcode.sh ${look_images_dir}/zelbit_qrcode.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_qrcode.sh
  COMMENT "Making the QR code image")
list(APPEND look_outputs ${look_images_dir}/zelbit_qrcode.svg)

add_custom_target(tovik_bundle_look DEPENDS ${look_outputs})
add_dependencies(tovik_bundle_resources tovik_bundle_look)
