#pragma once

#include "trend/support/series_match.h"
#include "trend/trend_dialogs.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"

#include <qcustomplot.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvora::test {

// Answers the window's file dialogs with set paths, and notes what it was asked.
class ScriptedDialogs final : public TrendDialogs {
public:
    QString LogPath;
    QString PngPath;
    QString AskedFolder;

    QString ChooseLog(QWidget*, const QString& folder) override {
        AskedFolder = folder;
        return LogPath;
    }
    QString ChoosePng(QWidget*, const QString&) override { return PngPath; }
};

// Readings every 2 s from `fromMs` for `count` exchanges, channel 1 at
// `celsius`, channel 2 a degree above.
inline void AddReadings(TrendHistory& history, std::int64_t fromMs, int count, double celsius) {
    for (int i = 0; i < count; ++i)
        history.AddReadings(fromMs + 2000LL * i, celsius, celsius + 1.0);
}

// A trend window on its own settings file and log folder in a scratch folder.
struct TrendWindowRig {
    explicit TrendWindowRig(TrendHistory* live) : Window(Options(live)) {}

    TrendWindow::Options Options(TrendHistory* live) {
        TrendWindow::Options options;
        options.Live = live;
        options.Dialogs = &Dialogs;
        options.SettingsFile = Dir.filePath(QStringLiteral("trend.ini"));
        options.LogFolder = Dir.filePath(QStringLiteral("logs"));
        return options;
    }

    QTemporaryDir Dir;
    ScriptedDialogs Dialogs;
    TrendWindow Window;
};

// A channel's line holds exactly the history's rows.
inline void ExpectLine(const QCPGraph& graph, const TrendHistory& history, int channel) {
    const auto& rows = history.Rows();
    ASSERT_EQ(static_cast<std::size_t>(graph.data()->size()), rows.size());
    auto point = graph.data()->constBegin();
    for (const TrendRow& row : rows) {
        const double value = channel == 1 ? row.Channel1 : row.Channel2;
        EXPECT_EQ(point->key, static_cast<double>(row.TimeMs) / 1000.0);
        EXPECT_TRUE(SameValue(point->value, value)) << point->value << " vs " << value;
        ++point;
    }
}

} // namespace kelvora::test
