# A static QML module made of every .cpp/.h and .qml file of one folder (not its subfolders), or of
# the files FILES names (paths relative to the folder, in subfolders by module). Files ending in
# main.cpp are left out: they belong to executables.
# Usage: tovik_add_qml_library(<target> <URI> [FILES <files...>] [LIBS <libraries...>])
# The module depends on QtQuick (our C++ types derive from its items and use its value types)
# and on every QML module among LIBS, so qmllint and the QML compiler resolve those types.
# Plain libraries among LIBS that run moc (the engine) get their type descriptions extracted:
# the module registers some of their classes as foreign types, and the tools learn those
# classes' properties and methods only from them.
function(tovik_add_qml_library target uri)
  cmake_parse_arguments(ARG "" "" "FILES;LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_FILES)
    tovik_split_module_files(cpp_files qml_files include_dirs ${ARG_FILES})
  else()
    file(GLOB cpp_files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(FILTER cpp_files EXCLUDE REGEX "main\\.cpp$")
    file(GLOB qml_files RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.qml)
    set(include_dirs ${dir})
  endif()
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
  target_include_directories(${target} PUBLIC ${include_dirs})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# Sorts a module's listed files into C++ sources (absolute paths), QML files (relative paths) and
# the folders that hold its headers. A QML file in a subfolder is served at the module's root
# (resource alias), so its type keeps its name and a module-relative URL stays the same wherever
# the file sits.
function(tovik_split_module_files cpp_out qml_out include_out)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(cpp_files "")
  set(qml_files "")
  set(include_dirs ${dir})
  foreach(file ${ARGN})
    get_filename_component(file_dir ${dir}/${file} DIRECTORY)
    if(file MATCHES "\\.qml$")
      get_filename_component(file_name ${file} NAME)
      set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${file_name})
      list(APPEND qml_files ${file})
    else()
      list(APPEND cpp_files ${dir}/${file})
      list(APPEND include_dirs ${file_dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)
  set(${cpp_out} ${cpp_files} PARENT_SCOPE)
  set(${qml_out} ${qml_files} PARENT_SCOPE)
  set(${include_out} ${include_dirs} PARENT_SCOPE)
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
