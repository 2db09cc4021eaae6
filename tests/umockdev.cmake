# End-to-end tests of the live Linux backend under umockdev: each device file (a notebook) is loaded
# into umockdev's testbed, and the test program reads it through the real /sys paths and libudev:
# the registry and power sources, and the overview window the application shows for it. Without
# umockdev-run the program runs alone and skips, and CTest counts the case as skipped.
find_program(AMPERVALE_UMOCKDEV_RUN umockdev-run)
# What the programs say when they skip for want of umockdev: CTest then reports the test as skipped.
set(AMPERVALE_UMOCKDEV_SKIPPED "not running under umockdev-run;built without libumockdev")
pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)

add_executable(e2e_umockdev_live ${CMAKE_CURRENT_SOURCE_DIR}/e2e/umockdev_live.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/e2e/umockdev_overview.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/app/AppTestSupport.cpp)
target_link_libraries(e2e_umockdev_live PRIVATE ampervale_app ampervale_testcommon)
if(UMOCKDEV_FOUND)
  # Lets the event test drive its own testbed (uevents need one the process controls).
  target_link_libraries(e2e_umockdev_live PRIVATE PkgConfig::UMOCKDEV)
  target_compile_definitions(e2e_umockdev_live PRIVATE AMPERVALE_HAVE_UMOCKDEV=1)
endif()

set(_umockdev_dir ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/umockdev)
# name | device file | test filter. The overview cases are named after their device files.
set(_umockdev_cases
    "charging|charging.umockdev|UmockdevCharging.*"
    "discharging|discharging.umockdev|UmockdevDischarging.*"
    "events|discharging.umockdev|UmockdevEvents.*"
    "overview.acpi_charge|acpi_charge.umockdev|Notebooks/UmockdevOverview.*/acpi_charge"
    "overview.energy|energy.umockdev|Notebooks/UmockdevOverview.*/energy"
    "overview.percentage|percentage.umockdev|Notebooks/UmockdevOverview.*/percentage"
    "overview.two_packs|two_packs.umockdev|Notebooks/UmockdevOverview.*/two_packs"
    "overview.two_packs_draining|two_packs_draining.umockdev|Notebooks/UmockdevOverview.*/two_packs_draining"
    "overview.two_packs_charging|two_packs_charging.umockdev|Notebooks/UmockdevOverview.*/two_packs_charging"
    "overview.adapters|adapters.umockdev|Notebooks/UmockdevOverview.*/adapters"
    "overview.weak_charger|weak_charger.umockdev|Notebooks/UmockdevOverview.*/weak_charger"
    "overview.charge_limit|charge_limit.umockdev|Notebooks/UmockdevOverview.*/charge_limit"
    "overview.usbc_offline_charging|usbc_offline_charging.umockdev|Notebooks/UmockdevOverview.*/usbc_offline_charging"
    "overview.zero_voltage|zero_voltage.umockdev|Notebooks/UmockdevOverview.*/zero_voltage"
    "overview.empty_slot|empty_slot.umockdev|Notebooks/UmockdevOverview.*/empty_slot"
    "overview.cycle_placeholder|cycle_placeholder.umockdev|Notebooks/UmockdevOverview.*/cycle_placeholder"
    "slot|empty_slot.umockdev|UmockdevSlot.*"
    "slot_charging|two_packs_charging.umockdev|UmockdevSlotCharging.*")
foreach(_case ${_umockdev_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _filter)
  if(AMPERVALE_UMOCKDEV_RUN)
    add_test(NAME umockdev.${_name}
             COMMAND ${AMPERVALE_UMOCKDEV_RUN} -d ${_umockdev_dir}/${_file}
                     -- $<TARGET_FILE:e2e_umockdev_live> --gtest_filter=${_filter})
  else()
    add_test(NAME umockdev.${_name} COMMAND e2e_umockdev_live --gtest_filter=${_filter})
  endif()
  # umockdev preloads its own library, which AddressSanitizer would otherwise refuse.
  set_tests_properties(umockdev.${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AMPERVALE_REGISTRY=;ASAN_OPTIONS=verify_asan_link_order=0"
      SKIP_REGULAR_EXPRESSION "${AMPERVALE_UMOCKDEV_SKIPPED}"
      TIMEOUT 120)
endforeach()

# The overview under a right-to-left locale with its own digits, each under its own LANG; the
# case skips (with its reason) where the locale is not installed (scripts/install-deps.sh makes it).
foreach(_locale ar_EG fa_IR)
  set(_filter "Locales/UmockdevLocale.*/${_locale}")
  if(AMPERVALE_UMOCKDEV_RUN)
    add_test(NAME umockdev.overview.${_locale}
             COMMAND ${AMPERVALE_UMOCKDEV_RUN} -d ${_umockdev_dir}/energy.umockdev
                     -- $<TARGET_FILE:e2e_umockdev_live> --gtest_filter=${_filter})
  else()
    add_test(NAME umockdev.overview.${_locale} COMMAND e2e_umockdev_live --gtest_filter=${_filter})
  endif()
  set_tests_properties(umockdev.overview.${_locale} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AMPERVALE_REGISTRY=;ASAN_OPTIONS=verify_asan_link_order=0;LANG=${_locale}.UTF-8;LC_ALL=${_locale}.UTF-8"
      SKIP_REGULAR_EXPRESSION "${AMPERVALE_UMOCKDEV_SKIPPED};is not installed"
      TIMEOUT 120)
endforeach()
