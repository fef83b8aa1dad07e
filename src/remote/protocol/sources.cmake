# The control protocol's pure sources, relative to src/: line cutting, UTF-8
# checks, command recognition and SCPI errors. The server, kelvora-cli and the
# fuzz targets all build from this one list.
set(KELVORA_REMOTE_PROTOCOL_SOURCES
    remote/protocol/control_command.cpp
    remote/protocol/control_line_reader.cpp
    remote/protocol/scpi_error.cpp
    remote/protocol/scpi_error_queue.cpp
    remote/protocol/utf8_text.cpp
)
