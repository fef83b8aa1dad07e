/*
 * Picks the control socket for a command that names no run, and words the answer when several runs
 * leave the choice open. ChooseRun marks that case with an empty socket path and hands the runs
 * back. As ListedRun entries they then go to SeveralRunsText or SeveralRunsJson, which share one
 * headline so that both forms say the same. No state is kept between calls.
 */
#include "cli/run_choice.h"

#include "remote/control_socket_path.h"

#include <QJsonArray>

#include <algorithm>

namespace kelvora {

namespace {

QString Headline(std::size_t count) {
    return QStringLiteral("%1 Kelvoras are running; say which with --name NAME").arg(count);
}

QString Known(const std::string& text) {
    return text.empty() ? QStringLiteral("-") : QString::fromStdString(text);
}

QJsonValue KnownJson(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

RunChoice ChooseRun(const std::vector<RunningKelvora>& running, const QString& unnamedSocket) {
    const bool unnamed = std::any_of(running.begin(), running.end(),
                                     [](const RunningKelvora& run) { return run.Name.isEmpty(); });
    // The empty list is tested here because it would otherwise reach the last return, with neither
    // a socket nor a run to list.
    if (running.empty() || unnamed)
        return {unnamedSocket, {}};
    if (running.size() == 1)
        return {LocateControlSocket(running.front().Name).Path, {}};
    return {QString(), running};
}

QString SeveralRunsText(const std::vector<ListedRun>& runs) {
    // The pages' column only when one of them serves a page.
    const bool pages = std::any_of(runs.begin(), runs.end(),
                                   [](const ListedRun& run) { return !run.PageUrl.isEmpty(); });
    std::vector<QStringList> rows;
    for (const ListedRun& run : runs) {
        // An empty port is caught before the prefix is added, so the cell reads "-" and not "port
        // -".
        rows.push_back({run.Name, run.Model.isEmpty() ? QStringLiteral("-") : run.Model,
                        run.Port.UsbPort.empty()
                            ? QStringLiteral("-")
                            : QStringLiteral("port %1").arg(Known(run.Port.UsbPort)),
                        Known(run.Port.Node)});
        if (pages)
            rows.back() << (run.PageUrl.isEmpty() ? QStringLiteral("-") : run.PageUrl);
    }
    // The count must match the cells in each row, since the loops below index rows by it.
    std::vector<qsizetype> widths(pages ? 5 : 4, 0);
    for (const QStringList& row : rows)
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[static_cast<qsizetype>(i)].size());
    QString text = Headline(runs.size()) + QLatin1Char(':');
    for (const QStringList& row : rows) {
        QString line = QStringLiteral("\n ");
        for (std::size_t i = 0; i < widths.size(); ++i) {
            line += QStringLiteral(" ") + row[static_cast<qsizetype>(i)];
            // With "1-1" and "oven" in a column the width is 4: "1-1" gets 4 - 3 + 1 = 2 blanks,
            // "oven" 1, and the next cell's leading blank widens the gap. The last column gets
            // none, so no line ends in padding.
            if (i + 1 < widths.size())
                line += QString(widths[i] - row[static_cast<qsizetype>(i)].size() + 1,
                                QLatin1Char(' '));
        }
        text += line;
    }
    return text;
}

QJsonObject SeveralRunsJson(const std::vector<ListedRun>& runs) {
    QJsonArray list;
    for (const ListedRun& run : runs)
        list.append(QJsonObject{
            {QStringLiteral("name"), run.Name},
            {QStringLiteral("model"), KnownJson(run.Model)},
            {QStringLiteral("port"), KnownJson(QString::fromStdString(run.Port.UsbPort))},
            {QStringLiteral("node"), KnownJson(QString::fromStdString(run.Port.Node))},
            {QStringLiteral("url"), KnownJson(run.PageUrl)}});
    return {
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), Headline(runs.size())},
                                              {QStringLiteral("runs"), list}}}};
}

} // namespace kelvora
