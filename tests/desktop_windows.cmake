# The real program in a real window system (a private Xvfb with openbox): every window and sheet
# whole and on the screen, stacked history windows, at 1x and 2x. One program start per screen; the
# cases run as tests of their own. Without Xvfb the program skips.
add_executable(e2e_desktop_windows ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_windows.cpp)
target_link_libraries(e2e_desktop_windows PRIVATE ampervale_testcommon)
target_compile_definitions(e2e_desktop_windows PRIVATE AMPERVALE_PROGRAM="$<TARGET_FILE:ampervale>")
add_dependencies(e2e_desktop_windows ampervale)
foreach(_screen 1366x768 1920x1080 1366x768_2x 1920x1080_2x)
  add_test(NAME desktop.windows.${_screen}
           COMMAND e2e_desktop_windows --gtest_filter=Screens/DesktopWindows.*/${_screen})
  set_tests_properties(desktop.windows.${_screen} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      SKIP_REGULAR_EXPRESSION "Xvfb is not installed"
      TIMEOUT 300)
endforeach()
