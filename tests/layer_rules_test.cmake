# cmake -DRULES=…/layers/rules.cmake -DLAYERS_DIR=… -DSOURCE_DIR=… -DSCRATCH=… -P layer_rules_test.cmake
# The layer check with this build's own rules on a planted file: an include that reaches up or
# sideways must fail and name the rule, one the rule allows must pass. A row's target is skipped
# where the build has no such layer (the core-only builds have no map/).
cmake_minimum_required(VERSION 3.25)
set(rows
  "varnel_import|export/safe_file.h|import/ may not include export/: import/planted.cpp has #include \"export/safe_file.h\""
  "varnel_import|archive/record_archive.h|import/ may not include archive/"
  "varnel_geo|import/record.h|geo/ may not include import/"
  "varnel_map|export/safe_file.h|map/ may not include export/"
  "varnel_export|map/explorer.h|export/ may not include map/"
  "varnel_import|geo/projection.h|"
  "varnel_archive|import/record.h|"
  "varnel_convert|publish/server_publisher.h|")
file(READ ${RULES} rules)
string(REGEX MATCH "set\\(VARNEL_LAYER_FOLDERS [^)]*\\)" folders "${rules}")
set(tried 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 include)
  list(GET row 2 expected)
  string(REGEX MATCH "varnel_layer_rule\\(${target} \"([a-z]+)\" (\"[^\"]*\")" rule "${rules}")
  if(NOT rule)
    continue()
  endif()
  set(place ${CMAKE_MATCH_1})
  file(MAKE_DIRECTORY ${SCRATCH}/${place})
  set(planted ${SCRATCH}/${place}/planted.cpp)
  file(WRITE ${planted} "#include <cstdint>\n  #  include \"${place}/own.h\"\n#include \"${include}\"\n")
  file(WRITE ${SCRATCH}/rules.cmake "${folders}\n${rule} \"${planted}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${SCRATCH}/rules.cmake -DSOURCE_DIR=${SCRATCH}
      -DLAYERS_DIR=${LAYERS_DIR} -P ${SOURCE_DIR}/cmake/check_layers.cmake
    RESULT_VARIABLE status ERROR_VARIABLE messages)
  string(REGEX REPLACE "[ \n]+" " " messages "${messages}")
  if(expected)
    string(FIND "${messages}" "${expected}" at)
    if(status EQUAL 0 OR at LESS 0)
      message(SEND_ERROR "${target} including ${include}: not named as \"${expected}\" (status ${status}): ${messages}")
    endif()
  elseif(NOT status EQUAL 0)
    message(SEND_ERROR "${target} including ${include} was refused: ${messages}")
  endif()
  math(EXPR tried "${tried} + 1")
endforeach()
if(tried LESS 5)
  message(FATAL_ERROR "only ${tried} rows found a rule in ${RULES}")
endif()
