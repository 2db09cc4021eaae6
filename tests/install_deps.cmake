# scripts/install-deps.sh's wait for the package lock, run against fake package tools (see
# tests/helpers/install-deps-lock.sh).
add_test(NAME install_deps.lock_wait COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/helpers/install-deps-lock.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(install_deps.lock_wait PROPERTIES TIMEOUT 180)
