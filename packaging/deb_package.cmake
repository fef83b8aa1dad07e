# The Debian package, built by CPack's DEB generator from the install rules:
# `cmake --build build --target package` (or scripts/package.sh) writes
# build/package/kelvora_<version>-<release>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The Kelvora developers")
set(CPACK_PACKAGE_CONTACT "The Kelvora developers <kelvora@kelvora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://kelvora.example/)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything `cmake --install` installs, and the package's own documents.
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${CMAKE_BINARY_DIR} ${PROJECT_NAME} ALL /
    ${CMAKE_BINARY_DIR} ${PROJECT_NAME} deb /)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch and set a USB temperature controller module")
# Lines of the extended description stay within 80 columns, as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION [[
Kelvora is a desktop tool for a USB temperature controller module with one
or two channels, heat-only or heat-and-cool (heater, cooler, thermostat),
attached through an FTDI USB-serial chip. It shows the temperature of each
channel every 2 seconds and sends the set point the operator types, clamped
to the module's limits.
.
It records every run to a CSV log and draws its history in a trend window,
waits for an unplugged module and takes the run up again when it is back,
and runs without a window as a systemd user service. Scripts read and set it
through a control socket (kelvora-cli) or over MQTT, with Home Assistant
discovery; a web page shows it on any phone, with control behind a token,
and Prometheus scrapes its /metrics. A virtual module lets everything be
tried without hardware.
.
The package includes a udev rule that lets the logged-in user open the
module, names it /dev/kelvora and keeps ModemManager away from it.]])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVORA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Depends: computed from the programs' libraries by dpkg-shlibdeps, and
# dygraphs, which the web page loads from where Debian installs it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libjs-dygraphs)
# postinst and postrm apply the udev rule (or take it off) at once.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/deb/postinst ${CMAKE_CURRENT_SOURCE_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
