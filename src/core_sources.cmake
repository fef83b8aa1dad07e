# The protocol core's sources, relative to src/: the driver layer, the virtual
# module and the controller. The program, the tests and the fuzz targets all
# build from this one list; the serial backend adds its own.
set(KELVORA_CORE_SOURCES
    link/device_error.cpp
    link/ft_driver.cpp
    link/usb_link.cpp
    sim/module_model.cpp
    sim/virtual_module.cpp
    controller/command_frame.cpp
    controller/exchanges.cpp
    controller/module_connection.cpp
    controller/reply_parsing.cpp
    controller/set_point.cpp
    controller/text_conversion.cpp
    sequence/qt_scheduler.cpp
)
