# The real program's alerts in a real window system (Xvfb at 800x600 with openbox): an alert with
# three paths of about 4,000 bytes lies on the screen and shows them whole. Without Xvfb or openbox
# the program skips. AMPERVALE_ALERTS_TEST_APP runs another build of the application.
add_executable(e2e_desktop_alerts ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_alerts.cpp)
target_link_libraries(e2e_desktop_alerts PRIVATE ampervale_testcommon)
add_dependencies(e2e_desktop_alerts ampervale)
add_test(NAME desktop.alerts COMMAND e2e_desktop_alerts)
set_tests_properties(desktop.alerts PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    SKIP_REGULAR_EXPRESSION "is not installed"
    TIMEOUT 300)
