// Cutting a client's bytes into request lines, and the faults that end it.
#include "remote/protocol/control_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

struct Row {
    const char* name;
    // Fed one after the other, each followed by taking every line it allows.
    std::vector<std::string> chunks;
    Lines lines;
    LineFault fault;
    char32_t faultPoint = 0;
};

TEST(ControlLineReader, CutsLinesAndStopsAtTheFirstFault) {
    const std::string max(256, 'A');
    const Row rows[] = {
        {"LF and CR LF", {"A\nB\r\n"}, {"A", "B"}, LineFault::None},
        {"split anywhere", {"MEAS:", "TEMP? 1\r", "\n"}, {"MEAS:TEMP? 1"}, LineFault::None},
        {"an empty line", {"\n\r\n"}, {"", ""}, LineFault::None},
        {"TAB is text", {"A\tB\n"}, {"A\tB"}, LineFault::None},
        {"256 bytes", {max + "\r\n"}, {max}, LineFault::None},
        {"256 bytes waiting for LF", {max + "\r"}, {}, LineFault::None},
        {"257 bytes", {max + "A\n"}, {}, LineFault::TooLong},
        {"257 bytes, no LF yet", {max, "A"}, {}, LineFault::TooLong},
        // Whole or in pieces: what lies past the limit is not looked at.
        {"a control character past the limit", {max + "AB\x01\n"}, {}, LineFault::TooLong},
        {"the same in pieces", {max + "A", "B\x01\n"}, {}, LineFault::TooLong},
        {"a control character just past the limit",
         {max + "\x01"
                "B\n"},
         {},
         LineFault::ControlCharacter,
         0x01},
        {"a sequence cut by the limit", {max + "\xC3\xA9\n"}, {}, LineFault::TooLong},
        {"NUL", {"A\0B\n"s}, {}, LineFault::ControlCharacter, 0x00},
        {"lines before a fault come out", {"OK\nA\x01"}, {"OK"}, LineFault::ControlCharacter, 0x01},
        {"a CR inside a line", {"A\rB\n"}, {}, LineFault::ControlCharacter, 0x0D},
        {"a CR before a CR LF", {"A\r\r\n"}, {}, LineFault::ControlCharacter, 0x0D},
        {"DEL", {"\x7F\n"}, {}, LineFault::ControlCharacter, 0x7F},
        {"a C1 control (NEL)", {"\xC2\x85\n"}, {}, LineFault::ControlCharacter, 0x85},
        {"an ESC sequence", {"\x1B[2J"}, {}, LineFault::ControlCharacter, 0x1B},
        {"UTF-8",
         {"caf\xC3\xA9 \xF0\x9F\x98\x80\n"},
         {"caf\xC3\xA9 \xF0\x9F\x98\x80"},
         LineFault::None},
        {"UTF-8 split across reads", {"caf\xC3", "\xA9\n"}, {"caf\xC3\xA9"}, LineFault::None},
        {"a sequence cut by LF", {"\xC3\n"}, {}, LineFault::NotUtf8, 0xC3},
        {"overlong", {"\xC0\xAF\n"}, {}, LineFault::NotUtf8, 0xC0},
        {"overlong, seen before it ends", {"\xE0\x80"}, {}, LineFault::NotUtf8, 0xE0},
        {"a surrogate", {"\xED\xA0\x80\n"}, {}, LineFault::NotUtf8, 0xED},
        {"past U+10FFFF", {"\xF4\x90\x80\x80\n"}, {}, LineFault::NotUtf8, 0xF4},
        {"a stray continuation byte", {"A\x80\n"}, {}, LineFault::NotUtf8, 0x80},
        {"0xFF, no LF yet", {"\xFF"}, {}, LineFault::NotUtf8, 0xFF},
        {"nothing after a fault", {"\x01\n", "OK\n"}, {}, LineFault::ControlCharacter, 0x01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControlLineReader reader;
        Lines lines;
        for (const std::string& chunk : row.chunks) {
            reader.Feed(chunk);
            while (const std::optional<std::string> line = reader.Next())
                lines.push_back(*line);
        }
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(reader.Fault(), row.fault);
        if (row.fault == LineFault::ControlCharacter || row.fault == LineFault::NotUtf8) {
            EXPECT_EQ(reader.FaultPoint(), row.faultPoint);
        }
    }
}

TEST(ControlLineReader, KeepsOnlyWhatIsNotTakenYet) {
    ControlLineReader reader;
    for (int i = 0; i < 10'000; ++i) {
        reader.Feed("*IDN?\n");
        ASSERT_EQ(reader.Next(), "*IDN?");
    }
    reader.Feed("SOUR:TE");
    EXPECT_EQ(reader.Buffered(), 7u);
}

} // namespace
} // namespace kelvora
