# The application tests that start the real application (a second start hands over to the running
# one; the user's files as the program leaves them) need it built; the launcher of tests/common
# knows its path.
if(TARGET tests_app)
  add_dependencies(tests_app ampervale)
endif()
