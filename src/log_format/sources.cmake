# The log format's sources, relative to src/: columns, fields, lines, event
# sentences and the reader. The program, the tests and the fuzz targets all
# build from this one list.
set(KELVORA_LOG_FORMAT_SOURCES
    log_format/csv_fields.cpp
    log_format/csv_log_reader.cpp
    log_format/log_events.cpp
    log_format/log_line.cpp
    log_format/log_time.cpp
    log_format/run_time_line.cpp
)
