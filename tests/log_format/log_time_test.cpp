// The log's UTC time stamps, read and written.
#include "log_format/log_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelvora {
namespace {

// Each row pairs a text with its milliseconds since 1970, or with nothing if it must be refused.
// The form is exact: three decimals, a capital T and Z, no offset and no blanks around it.
TEST(LogTime, ReadsOnlyRealMomentsInTheExactForm) {
    struct Row {
        const char* Text;
        std::optional<std::int64_t> Ms;
    } const rows[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"2026-12-14T09:30:07.412Z", 1797240607412},
        {"2024-02-29T23:59:59.999Z", 1709251199999},
        {"2000-02-29T00:00:00.000Z", 951782400000},
        {"9999-12-31T23:59:59.999Z", LatestLogTimeMs},
        {"2026-02-29T00:00:00.000Z", std::nullopt}, // not a leap year
        {"1900-02-29T00:00:00.000Z", std::nullopt},
        {"2026-04-31T00:00:00.000Z", std::nullopt},
        {"2026-13-01T00:00:00.000Z", std::nullopt},
        {"2026-00-10T00:00:00.000Z", std::nullopt},
        {"2026-01-00T00:00:00.000Z", std::nullopt},
        {"2026-01-01T24:00:00.000Z", std::nullopt},
        {"2026-01-01T00:60:00.000Z", std::nullopt},
        {"2026-12-31T23:59:60.000Z", std::nullopt}, // a leap second
        {"1969-12-31T23:59:59.999Z", std::nullopt},
        {"2026-12-14T09:30:07.412", std::nullopt},
        {"2026-12-14T09:30:07Z", std::nullopt},
        {"2026-12-14T09:30:07.4120Z", std::nullopt},
        {"2026-12-14 09:30:07.412Z", std::nullopt},
        {"2026-12-14T09:30:07.412+00:00", std::nullopt},
        {"2026-12-14t09:30:07.412z", std::nullopt},
        {" 2026-12-14T09:30:07.412Z", std::nullopt},
        {"2026-1a-14T09:30:07.412Z", std::nullopt},
        {"+026-12-14T09:30:07.412Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(ParseLogTime(row.Text), row.Ms);
        // Only accepted rows hold a value to dereference. Writing it must give back the very same
        // text, so each moment has a single spelling.
        if (row.Ms) {
            EXPECT_EQ(FormatLogTime(*row.Ms), row.Text);
        }
    }
}

TEST(LogTime, EveryTimeRoundTrips) {
    // Steps of a prime number of milliseconds cross every field's carries.
    for (std::int64_t ms = 0; ms <= LatestLogTimeMs; ms += 7'919'999'999) {
        const std::string text = FormatLogTime(ms);
        ASSERT_EQ(ParseLogTime(text), ms) << text;
    }
    // A time outside the years is written as the nearer end, still a stamp.
    EXPECT_EQ(FormatLogTime(-1), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(FormatLogTime(LatestLogTimeMs + 1), "9999-12-31T23:59:59.999Z");
}

} // namespace
} // namespace kelvora
