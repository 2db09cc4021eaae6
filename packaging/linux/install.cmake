# Installation as a Linux desktop application, and its Debian package:
#   bin/ampervale
#   share/applications/com.quorvel.app.ampervale.desktop      the desktop entry
#   share/metainfo/com.quorvel.app.ampervale.metainfo.xml      the AppStream description
#   share/icons/hicolor/{scalable,16x16,...,256x256}/apps/      the application icon
#   share/doc/ampervale/copyright                               the copyright file (Debian's machine-readable form)
# The desktop entry's name is the application's desktop file name (app/main.cpp), so the desktop
# matches windows, notifications and the entry; its StartupWMClass is the application name.
# `cpack -G DEB` in the build folder packs the installed tree under /usr, with the package
# dependencies found from the program's libraries (dpkg-shlibdeps).
include(GNUInstallDirs)

set(_linux ${CMAKE_CURRENT_LIST_DIR})
set(_id com.quorvel.app.ampervale)

install(TARGETS ampervale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_linux}/${_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_linux}/${_id}.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/generated/${_id}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/${_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_linux}/icons/${_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${_linux}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/generated/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ampervale)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${_linux}/icons/${_size}x${_size}/${_id}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ampervale)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel <ampervale@quorvel.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Battery monitor for Linux notebooks")
set(CPACK_PACKAGE_DESCRIPTION
    "Ampervale watches the built-in battery and the power adapter, keeps a 48-hour history and a long-term capacity log, warns by notifications and speech, and lists the batteries of Bluetooth devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quorvel.com/ampervale/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found from the program's libraries: the desktop notifications' and the
# Bluetooth LE monitor's services, and a voice for the spoken messages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session, bluez")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher")
include(CPack)
