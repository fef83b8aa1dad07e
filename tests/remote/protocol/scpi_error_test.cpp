// SCPI errors: their text, the entry SYST:ERR? gives both ways, and the
// bounded queue.
#include "remote/protocol/scpi_error.h"
#include "remote/protocol/scpi_error_queue.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The detail follows the standard text after a semicolon, and an empty detail adds no semicolon. A
// carriage return, a line feed and a tab each become one space, so "\r\n" gives two. The byte
// 0xFF, which is not UTF-8, becomes U+FFFD. In the last row 199 bytes are kept, since the two-byte
// letter would end at byte 201.
TEST(ScpiError, AnyDetailBecomesOneBoundedPrintableLine) {
    struct Row {
        std::string detail;
        std::string text;
    } const rows[] = {
        {"", "Device-specific error"},
        {"USB OK; Temp controller not responding",
         "Device-specific error;USB OK; Temp controller not responding"},
        {"line one\r\nline\ttwo", "Device-specific error;line one  line two"},
        {"bad \xFF byte", "Device-specific error;bad \xEF\xBF\xBD byte"},
        // Cut at 200 bytes, not inside the two-byte "é" that straddles it.
        {std::string(199, 'a') + "\xC3\xA9" + "tail",
         "Device-specific error;" + std::string(199, 'a') + "..."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detail);
        EXPECT_EQ(MakeScpiError(scpi::DeviceSpecificError, row.detail).Text, row.text);
    }
}

TEST(ScpiError, EntriesQuoteAndReadBack) {
    const ScpiError quoted = MakeScpiError(scpi::IllegalParameterValue, "'2\"5' is not valid");
    // The double quote inside the text is doubled, while single quotes pass unchanged.
    EXPECT_EQ(ScpiErrorEntry(quoted), R"r(-224,"Illegal parameter value;'2""5' is not valid")r");
    // A default ScpiError stands for no error, and its entry reads back as an equal value.
    EXPECT_EQ(ScpiErrorEntry({}), R"r(0,"No error")r");
    EXPECT_EQ(ParseScpiErrorEntry(ScpiErrorEntry(quoted)), quoted);
    EXPECT_EQ(ParseScpiErrorEntry(R"r(0,"No error")r"), ScpiError{});

    // Near misses must give nothing, so that an ordinary reply such as a reading is not taken for
    // an error entry.
    for (const char* notAnError : {"25.0", "9.91E+37", "", "x,\"a\"", "-1,\"a\"b\"", "-1,\"a",
                                   "-1 \"a\"", "+1,\"a\"", "ERR -1,\"a\"", "-1,a"}) {
        SCOPED_TRACE(notAnError);
        EXPECT_FALSE(ParseScpiErrorEntry(notAnError));
    }
}

TEST(ScpiErrorQueue, OverflowReplacesTheNewestEntryAndReadingEmptiesIt) {
    ScpiErrorQueue queue(16);
    // With room for 16, H1 to H15 survive, the last place ends up holding the overflow entry, and
    // H16 to H20 are lost.
    for (int i = 1; i <= 20; ++i)
        queue.Push(MakeScpiError(scpi::UndefinedHeader, "H" + std::to_string(i)));
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(queue.Pop().Text, "Undefined header;H" + std::to_string(i));
    EXPECT_EQ(queue.Pop(), (ScpiError{-350, "Queue overflow"}));
    // Popping an empty queue gives the no-error value instead of failing.
    EXPECT_EQ(queue.Pop(), ScpiError{});

    // Room again once read.
    queue.Push(MakeScpiError(scpi::UndefinedHeader, "later"));
    EXPECT_EQ(queue.Pop().Text, "Undefined header;later");
}

} // namespace
} // namespace kelvora
