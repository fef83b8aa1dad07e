// What a Kelvora reads of the other runs of its host: the state record each
// keeps beside its port record, shown on every run's page.
//
// Input: the record's text.
#include "host_runs/run_state_record.h"
#include "support/require.h"

#include <cmath>
#include <string>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

// Goes by Unicode category, so U+0080 to U+009F count as controls as well as U+0000 to U+001F and
// U+007F.
bool HasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit size keeps zero bytes inside the input as part of the text instead of ending it
    // there.
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<RunStateRecord> record = ReadRunStateRecord(text);
    // Refusing is a valid answer to any bytes; the checks below bind only what was accepted.
    if (!record)
        return 0;
    const std::string seen = "\"" + Escaped(text.left(80).toStdString()) + "\"";
    Require(text.size() <= MaxRunStateRecordBytes, "nothing longer than a record is read", seen);
    Require(!HasControl(record->Model), "a model read holds no control character", seen);
    Require(!record->Link.isEmpty(), "a record read names its link", seen);
    // An empty link would pass this loop unchecked, hence the separate check before it.
    for (const QChar c : record->Link)
        Require((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_'),
                "a link read is a token", seen);
    Require(record->Channels.size() <= 2, "a record has at most two channels", seen);
    for (std::size_t i = 0; i < record->Channels.size(); ++i) {
        const RunStateRecord::Channel& channel = record->Channels[i];
        Require(channel.Number == 1 || channel.Number == 2, "a channel is 1 or 2", seen);
        // With at most two channels, comparing with the first finds any repeat: 1, 1 fails at i =
        // 1, while 2, 1 passes, so order is free.
        Require(i == 0 || record->Channels[0].Number != channel.Number,
                "no channel is given twice", seen);
        Require(!channel.Celsius || std::isfinite(*channel.Celsius),
                "a temperature read is finite", seen);
    }
    Require(!record->SetPoint || std::isfinite(*record->SetPoint), "a set point read is finite",
            seen);
    // If the rewritten text were refused, the empty optional would differ from the record and fail
    // here too.
    Require(ReadRunStateRecord(WriteRunStateRecord(*record)) == record,
            "a record read writes and reads back the same", seen);
    return 0;
}
