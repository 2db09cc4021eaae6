# The tray item of the real application in a real X session: Xvfb, openbox and trayer (XEmbed), a
# recorder of the requests that map windows (tests/e2e/map_spy.py), and a small StatusNotifierItem
# host on a private session bus (tests/e2e/tray_watcher.py), and a real panel (lxqt-panel with only
# its StatusNotifierItem area) on such a bus. Without
# those programs the tests skip and say what is missing. AMPERVALE_TRAY_TEST_APP runs another
# build of the application (for example an older one) in place of this one.
add_executable(e2e_desktop_tray ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_tray.cpp)
target_link_libraries(e2e_desktop_tray PRIVATE ampervale_platform ampervale_testcommon)
add_dependencies(e2e_desktop_tray ampervale)
target_compile_definitions(e2e_desktop_tray PRIVATE
    AMPERVALE_TRAY_WATCHER="${CMAKE_CURRENT_SOURCE_DIR}/e2e/tray_watcher.py"
    AMPERVALE_MAP_SPY="${CMAKE_CURRENT_SOURCE_DIR}/e2e/map_spy.py")
# (One variable only: a list-valued property is split here.)
gtest_discover_tests(e2e_desktop_tray TEST_PREFIX "desktop_tray."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               TIMEOUT 240)
