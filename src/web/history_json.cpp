/*
 * Writes a trend history as one compact JSON object, appending straight to a byte array. Each kind
 * of item is cut to the asked time by its own rule: rows and marks begin at the first one not
 * earlier, set points may begin one step before, and link losses go by their end. List then frames
 * each selection, while a small lambda writes the fields of one item.
 */
#include "web/history_json.h"

#include "trend/trend_history.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvora {

namespace {

// Numbers are written here directly: a week of rows is 300,000 of them, too
// many to build as JSON values first. Strings still go through Qt's JSON.
void Number(QByteArray& out, double value) {
    // JSON has no NaN or infinity, so a missing reading becomes null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 32> text{};
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // which fits in 32 characters.
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), ec == std::errc() ? end - text.data() : 0);
}

void Integer(QByteArray& out, std::int64_t value) {
    out += QByteArray::number(static_cast<qlonglong>(value));
}

void String(QByteArray& out, const std::string& text) {
    // A one-element array is the smallest document that holds a string.
    const QByteArray array =
        QJsonDocument(
            QJsonArray{QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))})
            .toJson(QJsonDocument::Compact);
    // Cuts off the array's own brackets: ["a"] becomes "a", with its quotes and escapes kept.
    out += array.mid(1, array.size() - 2);
}

template <typename Items, typename Write>
void List(QByteArray& out, const char* name, const Items& items, Write write) {
    // The comma comes first, so a list may only follow a member already written to the object.
    out += ",\"";
    out += name;
    out += "\":[";
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        out += '[';
        write(item);
        out += ']';
    }
    out += ']';
}

// The first item at or after `since`, by binary search: the items must be in ascending order of
// TimeMs.
template <typename Deque> auto FromTime(const Deque& items, std::int64_t since) {
    return std::lower_bound(items.begin(), items.end(), since,
                            [](const auto& item, std::int64_t time) { return item.TimeMs < time; });
}

template <typename It> struct Range {
    It First;
    It Last;
    It begin() const { return First; }
    It end() const { return Last; }
};

} // namespace

QByteArray HistoryJson(const TrendHistory& history, std::optional<std::int64_t> sinceMs) {
    // Without a time, the lowest value makes the searches below start at the first item.
    const std::int64_t since = sinceMs.value_or(std::numeric_limits<std::int64_t>::min());
    QByteArray out;
    // An estimate of 28 bytes a row that spares most regrowth; the array still grows when it falls
    // short.
    out.reserve(
        64 + 28 * static_cast<qsizetype>(history.Rows().end() - FromTime(history.Rows(), since)));
    out += "{\"since\":";
    if (sinceMs)
        Integer(out, *sinceMs);
    else
        out += "null";
    out += ",\"latest\":";
    if (const std::optional<std::int64_t> latest = history.LatestMs())
        Integer(out, *latest);
    else
        out += "null";
    out += ",\"channels\":";
    out += history.TwoChannels() ? '2' : '1';

    const auto& rows = history.Rows();
    List(out, "rows", Range{FromTime(rows, since), rows.end()}, [&](const TrendRow& row) {
        Integer(out, row.TimeMs);
        out += ',';
        Number(out, row.Channel1);
        out += ',';
        Number(out, row.Channel2);
    });

    // The step in force at `since` too: the line starts there.
    const auto& steps = history.SetPoints();
    // With steps at 100 and 200, since 150 finds 200 and goes back to 100; since 200 keeps 200;
    // since 300 finds the end and goes back to 200; since 50 stays at 100, which has none before
    // it.
    auto firstStep = FromTime(steps, since);
    if (firstStep != steps.begin() && (firstStep == steps.end() || firstStep->TimeMs > since))
        --firstStep;
    List(out, "setpoints", Range{firstStep, steps.end()}, [&](const SetPointStep& step) {
        Integer(out, step.TimeMs);
        out += ',';
        Number(out, step.Value);
    });

    const auto& losses = history.LinkLosses();
    // A loss without an end still lasts, so it matches any time. Only the first match is sought
    // and the rest follow unchecked, which relies on the losses being in order of time.
    const auto firstLoss = std::find_if(losses.begin(), losses.end(), [&](const LinkLoss& loss) {
        return !loss.EndMs || *loss.EndMs >= since;
    });
    List(out, "losses", Range{firstLoss, losses.end()}, [&](const LinkLoss& loss) {
        Integer(out, loss.StartMs);
        out += ',';
        if (loss.EndMs)
            Integer(out, *loss.EndMs);
        else
            out += "null";
    });

    // Alarms raised and cleared, and a program's steps, each list on its own.
    std::vector<const TrendMark*> alarms;
    // These point into the history's own marks, so it must not change before both lists are
    // written.
    std::vector<const TrendMark*> programSteps;
    const auto& marks = history.Marks();
    for (auto mark = FromTime(marks, since); mark != marks.end(); ++mark)
        (mark->Kind == TrendMarkKind::ProgramStep ? programSteps : alarms).push_back(&*mark);
    const auto writeMark = [&](const TrendMark* mark) {
        Integer(out, mark->TimeMs);
        out += ',';
        String(out, mark->Text);
    };
    List(out, "alarms", alarms, writeMark);
    List(out, "steps", programSteps, writeMark);
    out += '}';
    return out;
}

} // namespace kelvora
