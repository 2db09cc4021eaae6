# The application test that starts the real application twice (a second start hands over to the
# running one) needs the application built and its path.
if(TARGET tests_app)
  add_dependencies(tests_app ampervale)
  target_compile_definitions(tests_app PRIVATE AMPERVALE_APPLICATION="$<TARGET_FILE:ampervale>")
endif()
