# The layers: one library per folder, each seeing only its own folder and the folders of what it
# links. varnel_layer declares one; varnel_check_layers, called once every target is declared,
# writes each target's rule and checks it before every build, so that an include reaching up or
# sideways is named by the rule it breaks rather than by the compiler's "No such file or directory".

# A library's include path is a folder of the build tree holding a link to its own source folder
# only; it sees the folders below through what it links. So an #include that reaches up a layer (or
# sideways, map <-> export) finds no file and the build fails.
function(varnel_layer target folder)
  set(dir ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${dir})
  set_property(TARGET ${target} PROPERTY VARNEL_LAYER_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY VARNEL_LAYERS ${target})
endfunction()

# The folders below dir that hold targets, dir included.
function(varnel_target_directories dir out)
  set(found ${dir})
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    varnel_target_directories(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A target's rule is its include path as the compiler gets it (what it links, evaluated at
# generate time), so the check and the build cannot disagree. Every target with sources is
# checked, and a layer's own headers with it. The rules go to layers/rules.cmake; the target
# layer_rules checks them before any checked target is built.
function(varnel_check_layers)
  # Every folder of the source tree's top that builds something is guarded, the ones this build
  # leaves out (map/, app/ in a core-only build) included.
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*/CMakeLists.txt)
  list(TRANSFORM folders REPLACE "/CMakeLists.txt$" "")
  set(rules "set(VARNEL_LAYER_FOLDERS ${folders})\n")
  set(checked)
  varnel_target_directories(${CMAKE_SOURCE_DIR} directories)
  foreach(directory IN LISTS directories)
    file(RELATIVE_PATH place ${CMAKE_SOURCE_DIR} ${directory})
    string(REGEX REPLACE "/.*" "" place "${place}")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(folder ${target} VARNEL_LAYER_FOLDER)
      if(folder)
        file(GLOB headers ${CMAKE_SOURCE_DIR}/${folder}/*.h)
        list(APPEND sources ${headers})
      endif()
      set(files)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h|c)$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${source} in_source)
        if(in_source AND EXISTS ${source})
          list(APPEND files ${source})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES files)
      if(NOT files)
        continue()
      endif()
      string(APPEND rules "varnel_layer_rule(${target} \"${place}\" "
        "\"$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\" \"${files}\")\n")
      list(APPEND checked ${target})
    endforeach()
  endforeach()
  set(rules_file ${CMAKE_BINARY_DIR}/layers/rules.cmake)
  file(GENERATE OUTPUT ${rules_file} CONTENT "${rules}")

  add_custom_target(layer_rules
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DLAYERS_DIR=${CMAKE_BINARY_DIR}/layers -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the layer rules" VERBATIM)
  foreach(target IN LISTS checked)
    add_dependencies(${target} layer_rules)
  endforeach()
endfunction()
