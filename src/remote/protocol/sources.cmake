# The control protocol's pure sources, relative to src/: line cutting, UTF-8
# checks, command recognition, SCPI errors, and the instrument's message
# exchange (program messages, headers, status registers, the settled
# judgement, the session). The server, kelvora-cli and the fuzz targets all
# build from this one list.
set(KELVORA_REMOTE_PROTOCOL_SOURCES
    remote/protocol/alarm_commands.cpp
    remote/protocol/control_line_reader.cpp
    remote/protocol/instrument_commands.cpp
    remote/protocol/instrument_session.cpp
    remote/protocol/scpi_block.cpp
    remote/protocol/scpi_error.cpp
    remote/protocol/scpi_error_queue.cpp
    remote/protocol/scpi_headers.cpp
    remote/protocol/scpi_message.cpp
    remote/protocol/scpi_parameters.cpp
    remote/protocol/scpi_response.cpp
    remote/protocol/scpi_status.cpp
    remote/protocol/settle_judge.cpp
    remote/protocol/utf8_text.cpp
)
