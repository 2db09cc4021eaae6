# The diagnostic report and the power-adapter sheet on the live Linux backend under umockdev; without
# umockdev-run the program skips and CTest counts the test as skipped.
find_program(AMPERVALE_UMOCKDEV_RUN umockdev-run)
add_executable(e2e_umockdev_report ${CMAKE_CURRENT_SOURCE_DIR}/e2e/umockdev_report.cpp)
target_link_libraries(e2e_umockdev_report PRIVATE ampervale_app ampervale_testcommon)
if(AMPERVALE_UMOCKDEV_RUN)
  add_test(NAME umockdev.report
           COMMAND ${AMPERVALE_UMOCKDEV_RUN} -d ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/umockdev/charging.umockdev
                   -- $<TARGET_FILE:e2e_umockdev_report>)
else()
  add_test(NAME umockdev.report COMMAND e2e_umockdev_report)
endif()
set_tests_properties(umockdev.report PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AMPERVALE_REGISTRY=;ASAN_OPTIONS=verify_asan_link_order=0"
    SKIP_REGULAR_EXPRESSION "not running under umockdev-run"
    TIMEOUT 120)
