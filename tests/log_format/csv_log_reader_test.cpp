// Reading a run's CSV log, whole or in pieces, damaged or not a log at all.
#include "log_format/csv_log_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

using namespace std::string_literals;

// Header and Good both carry their line feed, so tests build a log by plain concatenation. The
// order of names here is the usual one, but the reader does not depend on it.
const std::string Header = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
// The comma at the end matters: it opens the sixth field, an empty event. Without it the line has
// five fields and is refused.
const std::string Good = "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,\n";

// The summary and records of a whole text, as the reader gives them.
CsvLog Read(const std::string& text) {
    return ReadCsvLog(text);
}

// Covers lines with both channels, one channel or none, with and without an event. A record may
// lack any temperature, and an event can share a line with readings.
TEST(CsvLogReader, ReadsEveryKindOfLine) {
    const CsvLog log =
        Read(Header + "2026-12-14T09:30:05.408Z,0.000,,,,\"recording started\"\n" + Good +
             "2026-12-14T09:30:09.400Z,4.000,,21.6,30.0,\n"
             "2026-12-14T09:30:10.000Z,4.600,,,30.0,\"connected: \"\"Heat, Cool\"\" module\"\n"
             "2026-12-14T09:30:11.000Z,5.600,-0.5,,25,\"link lost\"\n");
    ASSERT_TRUE(log.Summary.Ok()) << log.Summary.Error;
    EXPECT_EQ(log.Summary.Loaded, 5u);
    EXPECT_EQ(log.Summary.Skipped, 0u);
    EXPECT_EQ(log.Summary.FirstBadLine, 0u);
    ASSERT_EQ(log.Records.size(), 5u);

    const LogRecord& reading = log.Records[1];
    // Milliseconds since the Unix epoch: 20,801 days of 86,400,000 ms make 1,797,206,400,000, and
    // 09:30:07.412 adds 34,207,412.
    EXPECT_EQ(reading.TimeMs, 1797240607412);
    EXPECT_EQ(reading.ElapsedMs, 2004u);
    EXPECT_EQ(reading.Channel1, 21.5);
    // The comparison is exact. -4.2 has no exact binary form, so the reader must arrive at the
    // same nearest double as the compiler does for the literal.
    EXPECT_EQ(reading.Channel2, -4.2);
    EXPECT_EQ(reading.SetPoint, 30.0);
    EXPECT_EQ(reading.Event, "");

    EXPECT_EQ(log.Records[0].Event, "recording started");
    // An empty field must come out as no value. Reading it as 0 would put a false temperature into
    // the record.
    EXPECT_FALSE(log.Records[0].SetPoint);
    EXPECT_FALSE(log.Records[2].Channel1);
    EXPECT_EQ(log.Records[2].Channel2, 21.6);
    // Inside quotes a comma does not split the field and a doubled quote stands for one, so the
    // text between the outer quotes comes back with single quotes around Heat, Cool.
    EXPECT_EQ(log.Records[3].Event, "connected: \"Heat, Cool\" module");
    EXPECT_EQ(log.Records[4].Channel1, -0.5);
    // The set point was written as 25, so a whole number without a decimal point is a valid
    // temperature.
    EXPECT_EQ(log.Records[4].SetPoint, 25.0);
    EXPECT_EQ(log.Records[4].Event, "link lost");
}

// The first row has eight columns in a different order, two of them unknown, and its event is the
// empty field at the very start. In the second row, an unstripped byte order mark would become
// part of the name time_utc, and an unstripped carriage return part of the name event.
TEST(CsvLogReader, MapsTheColumnsByName) {
    struct Row {
        const char* Name;
        std::string Text;
    } const rows[] = {
        {"another order, unknown columns and quoted names",
         "\"event\",note,setpoint_C,channel2_C,channel1_C,elapsed_s,time_utc,extra\n"
         ",hello,30.0,-4.2,21.5,2.004,2026-12-14T09:30:07.412Z,\n"},
        {"a UTF-8 byte order mark and CRLF line ends",
         "\xEF\xBB\xBFtime_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\r\n"
         "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const CsvLog log = Read(row.Text);
        ASSERT_TRUE(log.Summary.Ok()) << log.Summary.Error;
        ASSERT_EQ(log.Records.size(), 1u);
        EXPECT_EQ(log.Records[0].TimeMs, 1797240607412);
        EXPECT_EQ(log.Records[0].Channel1, 21.5);
        EXPECT_EQ(log.Records[0].Channel2, -4.2);
        EXPECT_EQ(log.Records[0].SetPoint, 30.0);
        // This also catches a carriage return left on the data line, which would make the event
        // "\r".
        EXPECT_EQ(log.Records[0].Event, "");
    }
}

// A text is refused as a whole when its header is unusable, and the message tells the cases apart:
// nothing there, a first line that is no header, one column missing or named twice, or a first
// line too long. Names are case-sensitive. The row with a NUL uses the s suffix, because a plain
// literal would end at that byte and lose the rest.
TEST(CsvLogReader, WhatIsNotALogLoadsNothingAndSaysWhy) {
    struct Row {
        const char* Name;
        std::string Text;
        std::string Error;
    } const rows[] = {
        {"empty", "", "The file is empty."},
        {"another CSV file", "name,age\nAda,36\n",
         "Not a Kelvora log: its first line is not the header "
         "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event."},
        {"records without their header", Good + Good,
         "Not a Kelvora log: its first line is not the header "
         "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event."},
        {"a column missing", "time_utc,elapsed_s,channel1_C,setpoint_C,event\n" + Good,
         "Not a Kelvora log: its header has no channel2_C column."},
        {"a column twice", "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event,event\n",
         "Not a Kelvora log: its header names the column event twice."},
        {"names in another case", "TIME_UTC,ELAPSED_S,CHANNEL1_C,CHANNEL2_C,SETPOINT_C,EVENT\n",
         "Not a Kelvora log: its first line is not the header "
         "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event."},
        {"a NUL in the header", "time_utc\0,elapsed_s\n"s,
         "Not a Kelvora log: its first line is not the header "
         "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event."},
        {"binary", std::string(200000, '\xFF'),
         "Not a Kelvora log: its first line is far too long for the header "
         "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const CsvLog log = Read(row.Text);
        EXPECT_EQ(log.Summary.Error, row.Error);
        EXPECT_TRUE(log.Records.empty());
        // Lines under a refused header are not counted as skipped either, as the row with two good
        // records and no header shows.
        EXPECT_EQ(log.Summary.Loaded + log.Summary.Skipped, 0u);
    }

    // The header is treated more leniently than a record: a record without its line end is skipped
    // as cut off.
    const CsvLog headerOnly = Read(Header.substr(0, Header.size() - 1));
    EXPECT_TRUE(headerOnly.Summary.Ok()) << "a header without its line end is an empty log";
    EXPECT_TRUE(headerOnly.Records.empty());
}

// A damaged line costs just itself and reports one reason, which names the column when a value is
// at fault. The decimal comma is put in quotes so that the line keeps its six fields and the
// temperature check is reached. The open quote shows that a quoted field ends with its line and
// does not swallow the next one.
TEST(CsvLogReader, SkipsAndCountsEachDamagedLine) {
    struct Row {
        const char* Name;
        std::string Line; // without its line end
        std::string Reason;
    } const rows[] = {
        {"too few fields", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0",
         "5 fields where the header has 6"},
        {"too many fields", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,,",
         "7 fields where the header has 6"},
        {"an empty line", "", "empty"},
        {"a quote left open", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,\"link lost",
         "its quoting is malformed"},
        {"text after a closing quote", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,\"a\"b",
         "its quoting is malformed"},
        {"a quote in an unquoted field", "2026-12-14T09:30:07.412Z,2.004,21\"5,-4.2,30.0,",
         "its quoting is malformed"},
        {"a NUL byte", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.0,\"a\0b\""s,
         "holds a NUL byte"},
        {"a block of NULs", std::string(4096, '\0'), "holds a NUL byte"},
        {"no Z", "2026-12-14T09:30:07.412,2.004,21.5,-4.2,30.0,",
         "time_utc is not a UTC time such as 2026-12-14T09:30:07.412Z"},
        {"30 February", "2026-02-30T09:30:07.412Z,2.004,21.5,-4.2,30.0,",
         "time_utc is not a UTC time such as 2026-12-14T09:30:07.412Z"},
        {"no time", ",2.004,21.5,-4.2,30.0,",
         "time_utc is not a UTC time such as 2026-12-14T09:30:07.412Z"},
        {"no elapsed time", "2026-12-14T09:30:07.412Z,,21.5,-4.2,30.0,",
         "elapsed_s is not a number of seconds"},
        {"a negative elapsed time", "2026-12-14T09:30:07.412Z,-2.004,21.5,-4.2,30.0,",
         "elapsed_s is not a number of seconds"},
        {"a decimal comma", "2026-12-14T09:30:07.412Z,2.004,\"21,5\",-4.2,30.0,",
         "channel1_C is not a temperature"},
        {"an exponent", "2026-12-14T09:30:07.412Z,2.004,2.15e1,-4.2,30.0,",
         "channel1_C is not a temperature"},
        {"not a number", "2026-12-14T09:30:07.412Z,2.004,21.5,nan,30.0,",
         "channel2_C is not a temperature"},
        {"infinity", "2026-12-14T09:30:07.412Z,2.004,21.5,inf,30.0,",
         "channel2_C is not a temperature"},
        {"a plus sign", "2026-12-14T09:30:07.412Z,2.004,21.5,+4.2,30.0,",
         "channel2_C is not a temperature"},
        {"blanks", "2026-12-14T09:30:07.412Z,2.004,21.5, -4.2,30.0,",
         "channel2_C is not a temperature"},
        {"a bare point", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,30.,",
         "setpoint_C is not a temperature"},
        {"a leading point", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,.5,",
         "setpoint_C is not a temperature"},
        {"a huge number", "2026-12-14T09:30:07.412Z,2.004,21.5,-4.2,12345678901234567890,",
         "setpoint_C is not a temperature"},
        {"a line longer than any record", std::string(CsvLogReader::MaxLineBytes + 1, 'x'),
         "longer than any record"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const CsvLog log = Read(Header + Good + row.Line + "\n" + Good);
        ASSERT_TRUE(log.Summary.Ok()) << log.Summary.Error;
        EXPECT_EQ(log.Summary.Loaded, 2u);
        EXPECT_EQ(log.Summary.Skipped, 1u);
        EXPECT_EQ(log.Summary.FirstBadLine, 3u);
        // The whole text is compared, so rewording a reason in the reader means changing it here
        // too.
        EXPECT_EQ(log.Summary.FirstBadReason, row.Reason);
        EXPECT_EQ(log.Records.size(), 2u);
    }
}

TEST(CsvLogReader, ALastLineWithoutItsLineEndWasCutOff) {
    // Even one that would read: the writer ends every line, so it is partial.
    for (const std::string& cut :
         {std::string("2026-12-14T09:30:0"), Good.substr(0, Good.size() - 1)}) {
        SCOPED_TRACE(cut);
        const CsvLog log = Read(Header + Good + Good + cut);
        EXPECT_EQ(log.Summary.Loaded, 2u);
        EXPECT_EQ(log.Summary.Skipped, 1u);
        EXPECT_EQ(log.Summary.FirstBadLine, 4u);
        EXPECT_EQ(log.Summary.FirstBadReason, "cut off before its line end");
    }
    // The first bad line is the first of several.
    const CsvLog several = Read(Header + "junk\n" + Good + "more junk\n" + Good);
    EXPECT_EQ(several.Summary.Skipped, 2u);
    EXPECT_EQ(several.Summary.FirstBadLine, 2u);
}

TEST(CsvLogReader, PiecesOfAnySizeReadAsTheWholeText) {
    const std::string text = "\xEF\xBB\xBF" + Header + Good + "junk\r\n" +
                             "2026-12-14T09:30:11.000Z,5.600,,,25.0,\"a \"\"b\"\", c\"\r\n" +
                             std::string(CsvLogReader::MaxLineBytes + 10, 'y') + "\n" + Good +
                             "2026-12-14T09:30:1";
    const CsvLog whole = Read(text);
    ASSERT_TRUE(whole.Summary.Ok());
    ASSERT_EQ(whole.Records.size(), 3u);
    EXPECT_EQ(whole.Summary.Skipped, 3u);

    const auto readInPieces = [&text](std::size_t size) {
        CsvLog log;
        CsvLogReader reader([&log](const LogRecord& record) { log.Records.push_back(record); });
        // The last piece may be shorter than the others, since substr stops at the end of the
        // text.
        for (std::size_t at = 0; at < text.size(); at += size)
            reader.Feed(std::string_view(text).substr(at, size));
        // Finish has to follow the last Feed: until then an unfinished line could still be
        // continued by the next piece, so it cannot be judged as cut off.
        log.Summary = reader.Finish();
        return log;
    };
    // Size 1 separates every pair that belongs together, such as "\r\n" and a doubled quote; 2
    // also breaks the three-byte mark. The larger sizes put several lines or parts of lines into
    // one piece, so the reader must carry a remainder from one call to the next.
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64},
                                   std::size_t{4096}, CsvLogReader::MaxLineBytes}) {
        SCOPED_TRACE(size);
        const CsvLog pieces = readInPieces(size);
        EXPECT_EQ(pieces.Summary.Loaded, whole.Summary.Loaded);
        EXPECT_EQ(pieces.Summary.Skipped, whole.Summary.Skipped);
        EXPECT_EQ(pieces.Summary.FirstBadLine, whole.Summary.FirstBadLine);
        // The loop below indexes both lists by the length of the whole one, so unequal sizes must
        // end the test here.
        ASSERT_EQ(pieces.Records.size(), whole.Records.size());
        for (std::size_t i = 0; i < whole.Records.size(); ++i) {
            EXPECT_EQ(pieces.Records[i].TimeMs, whole.Records[i].TimeMs);
            EXPECT_EQ(pieces.Records[i].Event, whole.Records[i].Event);
        }
    }
}

TEST(CsvLogReader, ReadsAWeekOfTwoChannelReadings) {
    // 302,400 exchanges every 2 s; a reader that slowed down with the
    // length would stand out here.
    std::string text = Header;
    const std::string line = Good;
    // One exchange every 2 s makes 1800 an hour, times 24 hours and 7 days.
    constexpr std::size_t Lines = 7 * 24 * 1800;
    text.reserve(Header.size() + Lines * line.size());
    // Every line has the same time, so this also relies on the reader accepting repeated
    // timestamps.
    for (std::size_t i = 0; i < Lines; ++i)
        text += line;
    std::size_t count = 0;
    // The callback counts and keeps nothing, so memory is taken by the text, about 14 MB at 47
    // bytes a line, and not by a list of records.
    CsvLogReader reader([&count](const LogRecord&) { ++count; });
    // The text goes in as one piece. No time limit is checked, so slowness would show in the
    // test's duration and not as a failure.
    reader.Feed(text);
    const CsvLogSummary summary = reader.Finish();
    EXPECT_EQ(summary.Loaded, Lines);
    // The callback must have run once for each line the summary reports as loaded.
    EXPECT_EQ(count, Lines);
}

} // namespace
} // namespace kelvora
