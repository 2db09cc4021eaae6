# The layering check's verdicts on small probe trees (see tests/helpers/layer-probes.sh).
add_test(NAME layers.probes COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/helpers/layer-probes.sh ${PROJECT_SOURCE_DIR})
