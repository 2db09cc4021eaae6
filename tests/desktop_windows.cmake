# The real program in a real window system (a private Xvfb with openbox, fluxbox or icewm, on some screens
# a panel that reserves a strip): every window and sheet whole and in the work area, sane size hints,
# cascaded and stacked history windows with every title bar in sight, at 1x, 1.5x, 1.75x and 2x. One program
# start per setup, then several starts again with the same profile; the cases run as tests of their
# own. Without Xvfb or the window manager the program skips. AMPERVALE_WINDOWS_TEST_APP runs another
# build of the application (for example an older one) in place of this one.
add_executable(strut_panel ${CMAKE_CURRENT_SOURCE_DIR}/helpers/StrutPanel.cpp)
target_link_libraries(strut_panel PRIVATE PkgConfig::XCB)
add_executable(e2e_desktop_windows ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_windows.cpp)
target_link_libraries(e2e_desktop_windows PRIVATE ampervale_testcommon)
target_compile_definitions(e2e_desktop_windows PRIVATE AMPERVALE_STRUT_PANEL="$<TARGET_FILE:strut_panel>")
add_dependencies(e2e_desktop_windows ampervale strut_panel)
foreach(_screen 1366x768 1920x1080 1366x768_2x 1920x1080_2x 800x600_panel fluxbox_800x600_panel_2x
                fluxbox_1280x720_2x fluxbox_1366x768 1920x1080_1_5x fluxbox_2560x1440_1_75x)
  add_test(NAME desktop.windows.${_screen}
           COMMAND e2e_desktop_windows --gtest_filter=Screens/DesktopWindows.*/${_screen})
  set_tests_properties(desktop.windows.${_screen} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      SKIP_REGULAR_EXPRESSION "is not installed"
      TIMEOUT 300)
endforeach()
# Windows larger than the screen, under icewm; windows left on a larger screen (and on the second of
# two monitors) brought back on a smaller one (and on one monitor, then on two again); the first start
# on a screen smaller than the windows under openbox, which tells the frame it gives before any window
# is shown, and under fluxbox, which does not.
set(_cases
    icewm_1280x800_2x "DesktopWindowsLargerThanTheScreen.*/icewm_1280x800_2x"
    first_start_openbox_800x600_2x "DesktopWindowsFirstStartLargerThanTheScreen.*/openbox_800x600_2x"
    first_start_fluxbox_800x600_2x "DesktopWindowsFirstStartUntoldFrame.*/fluxbox_800x600_2x"
    smaller_screen "DesktopWindowsOnASmallerScreen.*/from_1920x1080"
    two_monitors "DesktopWindowsOnTwoMonitors.*/*")
while(_cases)
  list(POP_FRONT _cases _name _filter)
  add_test(NAME desktop.windows.${_name} COMMAND e2e_desktop_windows --gtest_filter=Screens/${_filter})
  set_tests_properties(desktop.windows.${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      SKIP_REGULAR_EXPRESSION "is not installed"
      TIMEOUT 300)
endwhile()
