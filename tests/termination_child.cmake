# The helper application that the termination tests start and signal.
add_executable(termination_child ${CMAKE_CURRENT_SOURCE_DIR}/helpers/TerminationChild.cpp)
target_link_libraries(termination_child PRIVATE ampervale_support)
if(TARGET tests_support)
  add_dependencies(tests_support termination_child)
  target_compile_definitions(tests_support PRIVATE AMPERVALE_TERMINATION_CHILD="$<TARGET_FILE:termination_child>")
endif()
