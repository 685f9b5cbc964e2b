# check_feature_table.cmake - the feature table in docs/camera-layer.md is the layer's own.
#   cmake -DPROGRAM=<feature_table_markdown> -DDOC=<docs/camera-layer.md> -P check_feature_table.cmake
# The table sits between the lines "<!-- feature table begin -->" and
# "<!-- feature table end -->"; on a difference the program's output is
# printed, to be pasted there.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${rc}")
endif()
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- feature table begin -->\n" begin)
string(FIND "${doc}" "<!-- feature table end -->" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "${DOC} has no feature table markers")
endif()
math(EXPR begin "${begin} + 29")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${doc}" ${begin} ${length} documented)
if(NOT documented STREQUAL generated)
  message(FATAL_ERROR "The feature table in ${DOC} is not the layer's; put this between the markers:\n${generated}")
endif()
