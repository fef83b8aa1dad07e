// Cutting a client's bytes into request lines, and the faults that end it.
#include "remote/protocol/control_line_reader.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace kelvora {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// One case: the bytes as they arrive, and what the reader must have given by the end.
struct Row {
    const char* name;
    // Fed one after the other, each followed by taking every line it allows.
    std::vector<std::string> chunks;
    // The lines expected, without their LF or CR LF.
    Lines lines;
    LineFault fault;
    // For a control character this is its code point, for bytes that are not UTF-8 the first byte
    // of the bad sequence: NEL, sent as C2 85, gives 0x85, while a C3 cut short gives 0xC3. Rows
    // with no such fault leave it at 0.
    char32_t faultPoint = 0;
};

// Each row's chunks fed to a reader of its own: the lines it gave, its fault,
// and where a fault on a byte lies.
void ExpectEachRowRead(std::span<const Row> rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControlLineReader reader;
        Lines lines;
        for (const std::string& chunk : row.chunks) {
            reader.Feed(chunk);
            // Lines are drained after each chunk, so a line, a CR LF or a UTF-8 sequence split
            // between chunks has to survive a call of Next that gives nothing.
            while (const std::optional<std::string> line = reader.Next())
                lines.push_back(*line);
        }
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(reader.Fault(), row.fault);
        // The fault point is compared only for the two faults that lie on a byte.
        if (row.fault == LineFault::ControlCharacter || row.fault == LineFault::NotUtf8) {
            EXPECT_EQ(reader.FaultPoint(), row.faultPoint);
        }
    }
}

// A line may hold 256 bytes, its ending not counted: 256 and CR LF pass, and 256 with a lone CR
// still waits for the LF. Byte 257 is still looked at, so a control character there is reported as
// such; one at byte 258 is not, and the line is TooLong. A two-byte sequence that starts at byte
// 257 is TooLong as well.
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
    ExpectEachRowRead(rows);
}

// A block is '#', one digit giving the number of length digits, the length, then that many bytes.
// In "X #210abc", CR LF, "defghij" the ten bytes end after the h, and "ij" is text again. An LF
// inside a block does not end the line, and a block's bytes are not checked as text.
TEST(ControlLineReader, TakesDefiniteLengthBlocksWholeWhateverTheyHold) {
    // Used to fill lines to the 256 limit around a block: "X #41000" is 8 bytes, a space and 247
    // more make 256, with the block's 1000 left out. "X #10" and 252 make 257, one too many.
    const std::string max(256, 'A');
    const std::string kib64(MaxBlockBytes, 'x');
    // One byte over the limit for a block. Such a block is dropped but its header stays in the
    // line, so whoever reads the line can refuse that unit and go on with the next. Two blocks of
    // 40000 bytes are each within the limit, but their 80000 together in one line are a fault.
    const std::string over(MaxBlockBytes + 1, 'x');
    const std::string header64 = "X #5" + std::to_string(MaxBlockBytes);
    const std::string headerOver = "X #5" + std::to_string(MaxBlockBytes + 1);
    const Row rows[] = {
        {"LF and ; in a block", {"PROG:DEF #15a\nb;c\n"}, {"PROG:DEF #15a\nb;c"}, LineFault::None},
        {"split anywhere",
         {"X #2", "1", "0abc\r\n", "defghij\n"},
         {"X #210abc\r\ndefghij"},
         LineFault::None},
        {"control bytes and bytes that are not UTF-8",
         {"X #16\0\x1B\xFF\xC3\r\n\n"s},
         {"X #16\0\x1B\xFF\xC3\r\n"s},
         LineFault::None},
        {"a CR that is the block's", {"X #12a\r\n"}, {"X #12a\r"}, LineFault::None},
        {"an empty block, and one after a comma",
         {"X #10,#11;;Y\n"},
         {"X #10,#11;;Y"},
         LineFault::None},
        {"in a later unit, after a TAB", {"A;B\t#12\n\n\n"}, {"A;B\t#12\n\n"}, LineFault::None},
        {"its bytes are not counted",
         {"X #41000" + std::string(1000, '\x01') + " " + max.substr(0, 247) + "\n"},
         {"X #41000" + std::string(1000, '\x01') + " " + max.substr(0, 247)},
         LineFault::None},
        {"its header's bytes are", {"X #10" + max.substr(0, 252)}, {}, LineFault::TooLong},
        {"64 KiB", {header64 + kib64 + "\n"}, {header64 + kib64}, LineFault::None},
        {"over 64 KiB: read and dropped, its header kept",
         {headerOver, over.substr(0, 1000), over.substr(1000) + ";*IDN?\n"},
         {headerOver + ";*IDN?"},
         LineFault::None},
        {"blocks of over 64 KiB together",
         {"X #540000" + std::string(40000, 'x') + ",#540000" + std::string(40000, 'y') + "\n"},
         {},
         LineFault::TooMuchBlockData},
        {"each line its own 64 KiB",
         {"X #540000" + std::string(40000, 'x') + "\nX #540000" + std::string(40000, 'y') + "\n"},
         {"X #540000" + std::string(40000, 'x'), "X #540000" + std::string(40000, 'y')},
         LineFault::None},
        // No block: its bytes are text, checked as such.
        {"#0, the indefinite form", {"X #0\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"# right after the header", {"X#12\x01\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"# before the header", {"A; #12\x01\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"# in a string", {"X \"#12\x01\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"# after text", {"X a#12\x01\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"fewer digits than it says", {"X #3 1\x01\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"a header cut by ;", {"X #1;\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
        {"after a block, text again", {"X #11a\x01\n"}, {}, LineFault::ControlCharacter, 0x01},
    };
    ExpectEachRowRead(rows);
    // What is dropped is not kept meanwhile.
    ControlLineReader reader;
    // Nine length digits announce 999999999 bytes. The 100 chunks of 64 KiB below come to 6553600,
    // so the block is still open at the end and all of it so far was dropped.
    reader.Feed("X #9999999999");
    for (int i = 0; i < 100; ++i)
        reader.Feed(std::string(64 * 1024, 'x'));
    EXPECT_LT(reader.Buffered(), 100u);
    EXPECT_EQ(reader.Fault(), LineFault::None);
}

TEST(ControlLineReader, KeepsOnlyWhatIsNotTakenYet) {
    ControlLineReader reader;
    // Taken lines must give their bytes back: if each left even one behind, Buffered would be over
    // 10000 at the end instead of 7.
    for (int i = 0; i < 10'000; ++i) {
        reader.Feed("*IDN?\n");
        ASSERT_EQ(reader.Next(), "*IDN?");
    }
    reader.Feed("SOUR:TE");
    EXPECT_EQ(reader.Buffered(), 7u);
}

} // namespace
} // namespace kelvora
