# The tray item's menu as StatusNotifierItem hosts draw it (exported over com.canonical.dbusmenu) and
# the tray hosts the item counts, on the real program in a real X session (Xvfb and openbox) with a
# private session bus: the small host of tests/e2e/tray_watcher.py, and a real xfce4-panel with its
# status tray (its settings daemon xfconfd on that bus). Without those programs the tests skip and say
# what is missing. AMPERVALE_TRAY_TEST_APP runs another build of the application in place of this one.
add_executable(e2e_desktop_tray_menu ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_tray_menu.cpp)
target_link_libraries(e2e_desktop_tray_menu PRIVATE ampervale_platform ampervale_testcommon)
add_dependencies(e2e_desktop_tray_menu ampervale)
target_compile_definitions(e2e_desktop_tray_menu PRIVATE
    AMPERVALE_TRAY_WATCHER="${CMAKE_CURRENT_SOURCE_DIR}/e2e/tray_watcher.py"
    AMPERVALE_MAP_SPY="${CMAKE_CURRENT_SOURCE_DIR}/e2e/map_spy.py")
gtest_discover_tests(e2e_desktop_tray_menu TEST_PREFIX "desktop_tray_menu."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               TIMEOUT 240)
