# A static QML module made of every .cpp/.h and .qml file of one folder (not its subfolders).
# Files ending in main.cpp are left out: they belong to executables.
# Usage: tovik_add_qml_library(<target> <URI> [LIBS <libraries...>])
# The module depends on QtQuick (our C++ types derive from its items and use its value types)
# and on every QML module among LIBS, so qmllint and the QML compiler resolve those types.
# Plain libraries among LIBS that run moc (the engine) get their type descriptions extracted:
# the module registers some of their classes as foreign types, and the tools learn those
# classes' properties and methods only from them.
function(tovik_add_qml_library target uri)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB cpp_files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER cpp_files EXCLUDE REGEX "main\\.cpp$")
  file(GLOB qml_files RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.qml)
  string(REPLACE "." "/" uri_path ${uri})
  set(dependencies QtQuick)
  foreach(lib ${ARG_LIBS})
    if(TARGET ${lib})
      get_target_property(lib_uri ${lib} TOVIK_QML_URI)
      if(lib_uri)
        list(APPEND dependencies ${lib_uri})
      else()
        tovik_extract_metatypes_once(${lib})
      endif()
    endif()
  endforeach()
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml_files}
    SOURCES ${cpp_files}
    DEPENDENCIES ${dependencies}
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
  )
  set_target_properties(${target} PROPERTIES TOVIK_QML_URI ${uri})
  # The generated type registration includes our headers by bare name.
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# Extracts the metatypes of a project library that runs moc, once, whichever module links it first.
function(tovik_extract_metatypes_once lib)
  get_target_property(imported ${lib} IMPORTED)
  get_target_property(automoc ${lib} AUTOMOC)
  get_target_property(metatypes ${lib} INTERFACE_QT_META_TYPES_BUILD_FILE)
  if(NOT imported AND automoc AND NOT metatypes)
    qt_extract_metatypes(${lib})
    # The extraction adds a moc option (--output-json). A build folder made before it has moc
    # output without the type descriptions, and nothing tells moc to run again: dropping the
    # library's moc time stamp does, once.
    get_target_property(lib_binary_dir ${lib} BINARY_DIR)
    if(NOT EXISTS ${lib_binary_dir}/meta_types/${lib}_json_file_list.txt)
      file(REMOVE ${lib_binary_dir}/${lib}_autogen/timestamp)
    endif()
  endif()
endfunction()
