// A control client's bytes, in reads of any size: the lines cut from them
// and the fault that ends the client. The lines, as program messages (single
// and compound), go to an instrument session over a fake model, between
// outcomes of its set points and changes of the model (its alarm settings
// among them) that each read's length chooses; its responses, errors and
// queue are checked.
//
// Input: reads, each a length byte and then that many bytes (fewer at the
// end of the input).
#include "remote/protocol/control_line_reader.h"
#include "remote/protocol/instrument_session.h"
#include "remote/protocol/scpi_block.h"
#include "remote/protocol/scpi_error_queue.h"
#include "remote/support/fake_instrument.h"
#include "support/byte_reader.h"
#include "support/line_reference.h"
#include "support/require.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

constexpr int KnownCodes[] = {-101, -102, -104, -108, -109, -113, -114, -131, -138, -161, -168,
                              -200, -221, -222, -223, -224, -230, -240, -241, -300, -350, -363};
// An error entry repeats at most 40 bytes of a header and a bounded detail.
constexpr std::size_t MaxEntryBytes = 300;
// A response line: at most one response per unit of a 256-byte line, each
// bounded (the fake model's texts are short).
constexpr std::size_t MaxResponseBytes = 8192;

struct Cut {
    std::vector<std::string> Lines;
    LineFault Fault = LineFault::None;
    char32_t FaultPoint = 0;
};

Cut Read(const std::vector<std::string>& reads) {
    ControlLineReader reader;
    Cut cut;
    for (const std::string& bytes : reads) {
        reader.Feed(bytes);
        while (const std::optional<std::string> line = reader.Next())
            cut.Lines.push_back(*line);
    }
    cut.Fault = reader.Fault();
    cut.FaultPoint = reader.FaultPoint();
    return cut;
}

LineFault FromVerdict(LineVerdict verdict) {
    switch (verdict) {
    case LineVerdict::Good:
        return LineFault::None;
    case LineVerdict::TooLong:
        return LineFault::TooLong;
    case LineVerdict::ControlCharacter:
        return LineFault::ControlCharacter;
    case LineVerdict::NotUtf8:
        return LineFault::NotUtf8;
    case LineVerdict::TooMuchBlockData:
        return LineFault::TooMuchBlockData;
    }
    return LineFault::None;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void CheckError(const ScpiError& error, const std::string& seen) {
    bool known = false;
    for (const int code : KnownCodes)
        known = known || code == error.Code;
    Require(known, "an error carries one of the protocol's SCPI codes", seen);
    const std::string entry = ScpiErrorEntry(error);
    Require(entry.size() <= MaxEntryBytes && PrintableUtf8Text(entry),
            "an error entry is a short line of printable UTF-8", seen + " -> " + Escaped(entry));
    const std::optional<ScpiError> back = ParseScpiErrorEntry(entry);
    Require(back && *back == error, "an error entry reads back as the error",
            seen + " -> " + Escaped(entry));
}

// The line with its headers, words and units in capitals: everything outside
// quoted strings and the bytes of its blocks (`blocks`: where they lie). It
// must mean the same.
std::string UpperOutsideQuotes(const std::string& line,
                               const std::vector<std::pair<std::size_t, std::size_t>>& blocks) {
    std::string upper = line;
    char quote = 0;
    std::size_t block = 0;
    for (std::size_t at = 0; at < upper.size(); ++at) {
        if (block < blocks.size() && at == blocks[block].first) {
            at += blocks[block++].second;
            if (at >= upper.size())
                break;
        }
        char& c = upper[at];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// A session, its fake model and what it wrote.
struct Client {
    FakeInstrumentModel Model;
    RecordingOutput Output;
    std::unique_ptr<InstrumentSession> Session =
        std::make_unique<InstrumentSession>(Model, Model.Now, Output);
    // Lines cut and not yet fed: the server reads no more while held.
    std::deque<std::string> Ready;
    // Whether the message that holds has a query.
    bool HeldMessageAsks = false;
    // The set points asked for (Model.SetPoints) that have ended, oldest first.
    std::size_t Ended = 0;
};

void CheckOutput(const Client& client, std::size_t from, const std::string& about) {
    for (std::size_t i = from; i < client.Output.Lines.size(); ++i) {
        const std::string& line = client.Output.Lines[i];
        Require(!line.empty() && line.size() <= MaxResponseBytes && PrintableUtf8Text(line),
                "a response is one bounded line of printable UTF-8",
                about + " -> " + Escaped(line));
    }
}

// Feeds the lines that are ready while the session takes them.
void FeedReady(Client& client, const std::string& seen) {
    while (!client.Ready.empty() && !client.Session->Held() && !client.Session->Watching()) {
        const std::string line = std::move(client.Ready.front());
        client.Ready.pop_front();
        const std::size_t before = client.Output.Lines.size();
        client.Session->Feed(line);
        const std::size_t written = client.Output.Lines.size() - before;
        const bool asks = line.find('?') != std::string::npos;
        const std::string about = seen + " message " + Escaped(line);
        Require(written <= 1, "a message gives one response line at most", about);
        Require(asks || written == 0, "a message without a query gives no output", about);
        Require(!client.Session->Held() || written == 0, "a held message has not answered yet",
                about);
        if (client.Session->Held())
            client.HeldMessageAsks = asks;
        CheckOutput(client, before, about);
    }
}

// One set point's outcome, of the kind `choice` picks, for the oldest one
// still under way.
void EndOldest(Client& client, unsigned choice, const std::string& seen) {
    Require(client.Session->PendingOperations() == client.Model.SetPoints.size() - client.Ended,
            "a session counts the set points it asked for and has not heard of", seen);
    if (client.Ended == client.Model.SetPoints.size())
        return;
    const RequestDone done = client.Model.SetPoints[client.Ended++].Done;
    const std::int64_t tenths = static_cast<std::int64_t>(choice) * 7 - 600;
    RequestOutcome outcome;
    switch (choice % 4) {
    case 0:
        outcome = SentOutcome(tenths);
        break;
    case 1:
        outcome = SentOutcome(tenths, tenths + 5);
        break;
    case 2:
        outcome = RefusedOutcome(static_cast<Refusal>(choice / 4 % 4), "refused \"here\"");
        break;
    default:
        outcome = DroppedOutcome("a later set point took its place");
        break;
    }
    const bool held = client.Session->Held();
    const std::size_t before = client.Output.Lines.size();
    const std::size_t pending = client.Session->PendingOperations();
    done(outcome);
    Require(client.Session->PendingOperations() == pending - 1,
            "a session takes the outcome of its own set point", seen);
    done(outcome);
    Require(client.Session->PendingOperations() == pending - 1, "a set point ends once", seen);
    const std::size_t written = client.Output.Lines.size() - before;
    Require(written <= 1 && (held || written == 0) && (client.HeldMessageAsks || written == 0),
            "an outcome lets only the held message answer, once", seen);
    CheckOutput(client, before, seen);
}

// A change of the model's state that `choice` picks.
void ChangeModel(Client& client, unsigned choice, std::chrono::milliseconds& now) {
    FakeInstrumentModel& model = client.Model;
    switch (choice % 6) {
    case 0:
        model.Now.Link = static_cast<LinkState>(choice / 6 % 7);
        if (model.Now.Link == LinkState::Disconnected)
            client.Session->OnLinkLost();
        break;
    case 1: {
        // None, a temperature or an open sensor, fresh or not, on either
        // channel; only channel 1's are judged.
        const std::size_t channel = choice / 18 % 2;
        std::optional<Reading> reading;
        if (choice / 6 % 3 != 0)
            reading = Reading{static_cast<int>(channel) + 1, choice / 6 % 3 == 2,
                              static_cast<double>(choice) / 10.0 - 10.0, choice % 5 != 0};
        model.Now.Readings[channel] =
            reading ? std::optional<TimedReading>(TimedReading{*reading}) : std::nullopt;
        now += std::chrono::milliseconds(choice * 100);
        if (channel == 0)
            client.Session->OnReadingTaken(reading, now);
        break;
    }
    case 2:
        model.Now.SetPointTenths = choice;
        client.Session->OnSetPointSent(static_cast<double>(choice) / 10.0);
        break;
    case 3:
        model.Place.Is = static_cast<ProgramReport::Phase>(choice / 6 % 4);
        model.Place.Step = model.Place.Is == ProgramReport::Phase::Idle ? 0 : 1;
        model.Place.Steps = model.Place.Step * 3;
        model.RunRefusal =
            choice % 2 == 0 ? std::nullopt
                            : std::optional<ScpiError>(MakeScpiError(scpi::ExecutionError, "bad"));
        break;
    case 4:
        model.Now.Alarms = choice % 3 == 0   ? Alarms({})
                           : choice % 3 == 1 ? Alarms({"HIGH1", "LINK_LOST"})
                                             : Alarms({"OPEN2"});
        model.Now.Channels = choice % 2 == 0 ? 1 : 2;
        if (choice % 4 == 0)
            model.Now.Limits.reset();
        else
            model.Now.Limits = SetPointLimits{-200, 1000};
        // Alarm settings as the queries read them, and changes refused with
        // a sentence or taken.
        model.AlarmSettings.Channels[choice % 2].High = static_cast<double>(choice) / 7.0 - 50.0;
        model.AlarmSettings.ReachedSeconds = static_cast<int>(choice % 86401);
        model.AlarmRefusal =
            choice % 5 == 0 ? std::optional<ScpiError>(MakeScpiError(
                                  scpi::SettingsConflict,
                                  "The high limit of channel 1 (10.0 \u00B0C) must be above its "
                                  "low limit (20.0 \u00B0C)."))
                            : std::nullopt;
        break;
    default:
        model.Default = {static_cast<double>(choice % 30) / 10.0,
                         std::chrono::seconds(choice % 90)};
        break;
    }
    client.Session->OnModelChanged();
}

// What a client is left with: its responses and error codes, in capitals.
std::string Summary(Client& client) {
    std::string summary;
    for (const std::string& line : client.Output.Lines)
        summary += Upper(line) + "\n";
    ScpiErrorQueue errors = client.Session->Errors();
    while (errors.Size() > 0)
        summary += std::to_string(errors.Pop().Code) + " ";
    return summary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader input(data, size);
    std::vector<std::string> reads;
    std::string stream;
    while (!input.Empty()) {
        reads.push_back(input.Bytes(input.Byte()));
        stream += reads.back();
    }
    const std::string seen = Escaped(stream);

    // However the bytes are split into reads, the same lines and fault.
    const Cut cut = Read(reads);
    const Cut whole = Read({stream});
    Require(cut.Lines == whole.Lines && cut.Fault == whole.Fault &&
                cut.FaultPoint == whole.FaultPoint,
            "the lines and the fault do not depend on how the bytes were read", seen);

    // The lines and the fault are the reference's: each line the stream's
    // next, its end taken off, at most 256 bytes of UTF-8 without control
    // characters but for its blocks, whole (a block of over 64 KiB dropped);
    // the first fault in the order of the bytes; no whole line left behind.
    const ReferenceStream reference =
        ReferenceCut(stream, ControlLineReader::MaxLineBytes, MaxBlockBytes);
    Require(cut.Lines == reference.Lines, "the lines are the reference's", seen);
    Require(cut.Fault == FromVerdict(reference.Fault), "the fault is the reference's verdict",
            seen);

    // The same lines as program messages, read by the reads as a server
    // would, each read then followed by what its length picks: an outcome,
    // a change of the model, or nothing. A second client gets the lines in
    // capitals and must end the same.
    Client client;
    Client upper;
    std::chrono::milliseconds now{0};
    std::chrono::milliseconds upperNow{0};
    ControlLineReader reader;
    std::size_t lines = 0;
    for (const std::string& bytes : reads) {
        reader.Feed(bytes);
        while (const std::optional<std::string> line = reader.Next()) {
            client.Ready.push_back(*line);
            upper.Ready.push_back(UpperOutsideQuotes(*line, reference.Blocks[lines++]));
        }
        FeedReady(client, seen);
        FeedReady(upper, seen);
        const auto choice = static_cast<unsigned>(bytes.size());
        for (Client* each : {&client, &upper}) {
            if (choice % 3 == 1)
                EndOldest(*each, choice / 3, seen);
            else if (choice % 3 == 2)
                ChangeModel(*each, choice / 3, each == &client ? now : upperNow);
            Require(!each->Session->Held() || each->Session->PendingOperations() != 0,
                    "a session holds only while its operations are under way", seen);
        }
        FeedReady(client, seen);
        FeedReady(upper, seen);
    }
    // A client may leave with set points pending; otherwise they all end.
    if (reads.empty() || reads.back().size() % 2 == 0) {
        for (Client* each : {&client, &upper}) {
            while (each->Session->PendingOperations() != 0) {
                EndOldest(*each, 0, seen);
                FeedReady(*each, seen);
            }
            Require(each->Ready.empty() || each->Session->Watching(),
                    "every line is taken once nothing is pending", seen);
        }
    }
    for (Client* each : {&client, &upper}) {
        ScpiErrorQueue errors = each->Session->Errors();
        Require(errors.Size() <= InstrumentSession::ErrorQueueCapacity,
                "the error queue holds 20 at most", seen);
        while (errors.Size() > 0)
            CheckError(errors.Pop(), seen);
    }
    Require(Summary(client) == Summary(upper),
            "a message means the same with its headers and words in capitals",
            seen + "\n" + Escaped(Summary(client)) + "\n" + Escaped(Summary(upper)));
    client.Session.reset();
    upper.Session.reset();
    return 0;
}
