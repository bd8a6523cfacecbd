# A static QML module made of every .cpp/.h and .qml file of one folder (not its subfolders).
# Files ending in main.cpp are left out: they belong to executables.
# Usage: tovik_add_qml_library(<target> <URI> [LIBS <libraries...>])
function(tovik_add_qml_library target uri)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB cpp_files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER cpp_files EXCLUDE REGEX "main\\.cpp$")
  file(GLOB qml_files RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.qml)
  string(REPLACE "." "/" uri_path ${uri})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml_files}
    SOURCES ${cpp_files}
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
  )
  # The generated type registration includes our headers by bare name.
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()
