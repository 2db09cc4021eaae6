# Window restoration on a desktop of two monitors: the offscreen platform with two screens of its
# own, from a configuration file written here (the second monitor right of the first, higher up,
# larger).
set(_two_screens ${CMAKE_CURRENT_BINARY_DIR}/two-screens.json)
file(WRITE ${_two_screens} [=[
{
  "screens": [
    { "name": "Laptop", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
    { "name": "Monitor", "x": 1280, "y": -200, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 }
  ]
}
]=])
add_executable(tests_two_screens ${CMAKE_CURRENT_SOURCE_DIR}/screens/TwoScreensRestorationTest.cpp)
target_link_libraries(tests_two_screens PRIVATE ampervale_app ampervale_testcommon)
add_test(NAME app.TwoScreensRestoration COMMAND tests_two_screens)
set_tests_properties(app.TwoScreensRestoration PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${_two_screens}" TIMEOUT 120)
