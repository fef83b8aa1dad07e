// Where logs go by default, and what a new one is called.
#include "record/log_location.h"
#include "record/support/comma_locale.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(LogLocation, TheNameCarriesTheLocalStartAndTheFolderIsUnderTheAppData) {
    const test::CommaLocale comma;
    EXPECT_EQ(LogFileNameFor(QDateTime(QDate(2026, 1, 4), QTime(9, 5, 7, 999), Qt::LocalTime)),
              "kelvora-2026-01-04_09-05-07.csv");
    EXPECT_EQ(DefaultLogFolder(),
              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs");
}

} // namespace
} // namespace kelvora
