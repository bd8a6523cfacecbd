# The interface sounds: Tovik.app/Contents/Resources/Audio/{sent,thinking,finished}.mp3,
# synthesised at build time by scripts/make-sounds.sh (sox + lame).
set(tovik_sound_dir ${TOVIK_BUNDLE_RESOURCES}/Audio)
set(tovik_sound_files ${tovik_sound_dir}/sent.mp3 ${tovik_sound_dir}/thinking.mp3 ${tovik_sound_dir}/finished.mp3)
add_custom_command(
  OUTPUT ${tovik_sound_files}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-sounds.sh ${tovik_sound_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-sounds.sh
  COMMENT "Making the interface sounds")
add_custom_target(tovik_bundle_sounds DEPENDS ${tovik_sound_files})
add_dependencies(tovik_bundle_resources tovik_bundle_sounds)
