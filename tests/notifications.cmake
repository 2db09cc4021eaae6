# The user-notification backend against python3-dbusmock's notification daemon on a private session
# bus that the test program starts itself. Without dbus-daemon or dbusmock the tests skip and say why.
add_executable(e2e_notification_daemon ${CMAKE_CURRENT_SOURCE_DIR}/e2e/notification_daemon.cpp)
target_link_libraries(e2e_notification_daemon PRIVATE ampervale_platform ampervale_testcommon)
add_test(NAME notifications.daemon COMMAND e2e_notification_daemon)
set_tests_properties(notifications.daemon PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AMPERVALE_REGISTRY="
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    TIMEOUT 180)
