# The Debian packages, built by CPack's DEB generator from the install rules:
# `cmake --build build --target package` (or scripts/package.sh) writes
# build/package/kelvora_<version>-<release>_<arch>.deb and
# build/package/python3-kelvora_<version>-<release>_all.deb, one package per
# group of install components: kelvora from the programs' rules (component
# Unspecified) and its documents (deb), python3-kelvora from the Python
# package's (python).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The Kelvora developers")
set(CPACK_PACKAGE_CONTACT "The Kelvora developers <kelvora@kelvora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://kelvora.example/)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything `cmake --install` installs, and the packages' own components.
set(CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} ALL /)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified deb python)
set(CPACK_COMPONENT_UNSPECIFIED_GROUP kelvora)
set(CPACK_COMPONENT_DEB_GROUP kelvora)
set(CPACK_DEBIAN_KELVORA_PACKAGE_NAME kelvora)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kelvora)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)

# Each package's summary is the first line of its description. Lines of the
# extended descriptions stay within 80 columns, as Debian wants.
set(CPACK_DEBIAN_KELVORA_DESCRIPTION [[
watch and set a USB temperature controller module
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
set(CPACK_DEBIAN_PYTHON_DESCRIPTION [[
PyMeasure instrument for Kelvora, the temperature controller tool
The Python package kelvora drives a running Kelvora from lab scripts, as
PyMeasure drives any bench instrument: kelvora.Kelvora reads the channels'
temperatures, sets the set point within the module's limits, waits until it
has settled, runs set-point programs, sets and reads the alarms and reads the
error queue, through Kelvora's SCPI control protocol.
.
It opens the Kelvora running on this machine through its local control
socket, by its run name, or one started with --listen by a VISA address
over TCP (with pyvisa-py).]])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVORA_DEB_RELEASE})
set(CPACK_DEBIAN_KELVORA_PACKAGE_SECTION science)
# Depends: computed from the programs' libraries by dpkg-shlibdeps, and
# dygraphs, which the web page loads from where Debian installs it.
set(CPACK_DEBIAN_KELVORA_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_KELVORA_PACKAGE_DEPENDS libjs-dygraphs)
# postinst and postrm apply the udev rule (or take it off) at once. Given to
# kelvora alone: a component without its own takes the package-wide one.
set(CPACK_DEBIAN_KELVORA_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/deb/postinst ${CMAKE_CURRENT_SOURCE_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# python3-kelvora: plain Python, for every architecture, from the same source;
# pyvisa-py for VISA addresses (the local socket needs none).
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE kelvora)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3-pymeasure, python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-pyvisa-py)
# postinst byte-compiles the Python files as Debian's Python packages do, and
# prerm removes the byte-code again.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/deb/python3-kelvora/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/deb/python3-kelvora/prerm)

include(CPack)
