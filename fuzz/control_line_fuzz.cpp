// A control client's bytes, in reads of any size: the lines cut from them,
// the fault that ends the client, each line recognised as a command, and the
// errors replied and queued.
//
// Input: reads, each a length byte and then that many bytes (fewer at the
// end of the input).
#include "remote/protocol/control_command.h"
#include "remote/protocol/control_line_reader.h"
#include "remote/protocol/scpi_error_queue.h"
#include "support/byte_reader.h"
#include "support/line_reference.h"
#include "support/require.h"

#include <string>
#include <vector>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

constexpr int KnownCodes[] = {-101, -108, -109, -113, -200, -222, -224,
                              -230, -240, -241, -300, -350, -363};
// An error reply repeats at most 40 bytes of a header and a bounded detail.
constexpr std::size_t MaxReplyBytes = 300;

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
    const std::string reply = ScpiErrorReply(error);
    Require(reply.size() <= MaxReplyBytes && PrintableUtf8Text(reply),
            "an error reply is a short line of printable UTF-8", seen + " -> " + Escaped(reply));
    const std::optional<ScpiError> back = ParseScpiErrorReply(reply);
    Require(back && *back == error, "an error reply reads back as the error",
            seen + " -> " + Escaped(reply));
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

    // Each line is the stream's next one, its end taken off, and good by the
    // reference; the first line that is not good is the fault.
    std::size_t at = 0;
    for (const std::string& line : cut.Lines) {
        Require(stream.compare(at, line.size(), line) == 0, "a line is the stream's bytes in order",
                seen);
        at += line.size();
        if (stream.compare(at, 2, "\r\n") == 0) {
            at += 2;
        } else {
            Require(stream.compare(at, 1, "\n") == 0, "a line ends at LF or CR LF", seen);
            at += 1;
        }
        Require(ReferenceVerdict(line, true, ControlLineReader::MaxLineBytes) == LineVerdict::Good,
                "a line is at most 256 bytes of UTF-8 without control characters",
                seen + " line " + Escaped(line));
    }
    const std::string rest = stream.substr(at);
    const std::size_t lf = rest.find('\n');
    std::string next = rest.substr(0, lf);
    if (lf != std::string::npos && !next.empty() && next.back() == '\r')
        next.pop_back();
    const LineFault expected = FromVerdict(
        ReferenceVerdict(next, lf != std::string::npos, ControlLineReader::MaxLineBytes));
    Require(cut.Fault == expected, "the fault is the reference's verdict on the next line",
            seen + " next " + Escaped(next));
    Require(cut.Fault != LineFault::None || lf == std::string::npos,
            "no whole line is left behind without a fault", seen);

    // Every line is a command, an error or nothing; the header's case does
    // not matter; errors reply and queue well.
    ScpiErrorQueue queue;
    for (const std::string& line : cut.Lines) {
        const ControlRequest request = ParseControlLine(line);
        const std::string about = seen + " line " + Escaped(line);
        Require(!(request.Command && request.Error), "a request is a command or an error", about);
        if (request.Command) {
            const ControlCommand& command = *request.Command;
            Require(command.Channel == 1 || command.Channel == 2, "a channel is 1 or 2", about);
            Require(command.Kind != CommandKind::SetTemperature ||
                        (!command.Value.empty() && command.Value.front() != ' ' &&
                         command.Value.back() != ' ' && command.Value.front() != '\t' &&
                         command.Value.back() != '\t'),
                    "a set point's value is there, without blanks around it", about);
        }
        if (request.Error) {
            CheckError(*request.Error, about);
            queue.Push(*request.Error);
        }
        const std::size_t blank = line.find_first_of(" \t", line.find_first_not_of(" \t"));
        const ControlRequest upper = ParseControlLine(
            Upper(line.substr(0, blank)) + (blank == std::string::npos ? "" : line.substr(blank)));
        Require(upper.Empty() == request.Empty() &&
                    (upper.Command ? upper.Command->Kind : CommandKind::Identify) ==
                        (request.Command ? request.Command->Kind : CommandKind::Identify) &&
                    (upper.Error ? upper.Error->Code : 0) ==
                        (request.Error ? request.Error->Code : 0),
                "a header means the same in capitals", about);
        Require(queue.Size() <= ScpiErrorQueue::Capacity, "the error queue is bounded", about);
    }
    while (queue.Size() > 0)
        CheckError(queue.Pop(), seen);
    return 0;
}
