# The protocol core's sources, relative to src/, folder by folder: the driver
# layer, the virtual module and the controller. The program and the tests
# build each folder as a layer of its own (see the folders' CMakeLists.txt);
# the fuzz targets build them together, without Qt.
set(KELVORA_LINK_SOURCES
    link/device_error.cpp
    link/ft_driver.cpp
    link/usb_link.cpp
)
set(KELVORA_SIM_SOURCES
    sim/module_model.cpp
    sim/virtual_module.cpp
)
set(KELVORA_CONTROLLER_SOURCES
    controller/command_frame.cpp
    controller/exchanges.cpp
    controller/module_connection.cpp
    controller/reply_parsing.cpp
    controller/set_point.cpp
)
# text_conversion.cpp is a target of its own (controller/CMakeLists.txt).
set(KELVORA_CORE_SOURCES ${KELVORA_LINK_SOURCES} ${KELVORA_SIM_SOURCES}
    controller/text_conversion.cpp ${KELVORA_CONTROLLER_SOURCES})
