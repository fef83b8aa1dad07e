/*
 * Builds the list of runs as one viewer may see it. RunsJson makes one object for each run and
 * puts null for a state the viewer may not see, while LinkForViewer rewrites the address of a page
 * where that applies. Both work from their arguments alone and keep nothing between calls.
 */
#include "web/runs_json.h"

#include <QJsonArray>
#include <QUrl>

namespace kelvora {

namespace {

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject StateOf(const RunStateRecord& state) {
    return QJsonObject{
        {QStringLiteral("model"), state.Model},
        {QStringLiteral("link"), state.Link},
        {QStringLiteral("readings"), RunStateChannelsJson(state.Channels)},
        {QStringLiteral("setpoint"), state.SetPoint ? QJsonValue(*state.SetPoint) : QJsonValue()},
    };
}

} // namespace

QString LinkForViewer(const QString& pageUrl, const RunsViewer& viewer) {
    QUrl url(pageUrl);
    if (viewer.LocalHostName.isEmpty() ||
        url.host().compare(viewer.LocalHostName, Qt::CaseInsensitive) != 0)
        return pageUrl;
    // Read as a URL so that a port in the header is split off from the host name.
    const QUrl reached(QStringLiteral("http://") + QString::fromLatin1(viewer.HostHeader));
    // A header that carries user info or a path is more than a host and a port, so the page's
    // address is then given as it stands.
    if (!reached.isValid() || reached.host().isEmpty() || !reached.userInfo().isEmpty() ||
        !reached.path().isEmpty())
        return pageUrl;
    // Only the host is replaced: a page on port 8252, asked for through port 8251, stays linked at
    // 8252, since the port is what leads to that run.
    url.setHost(reached.host());
    return url.toString();
}

QJsonObject RunsJson(const std::vector<HostRun>& runs, const RunsViewer& viewer) {
    QJsonArray list;
    for (const HostRun& run : runs) {
        // False also when the state is not known, which the dereference of run.State below relies
        // on.
        const bool seen = run.State && (viewer.SeesAll || run.State->PublicView);
        list.append(QJsonObject{
            {QStringLiteral("name"), run.Name},
            {QStringLiteral("self"), run.Name == viewer.SelfName},
            {QStringLiteral("usb_port"), TextOrNull(QString::fromStdString(run.Port.UsbPort))},
            {QStringLiteral("url"),
             run.PageUrl ? QJsonValue(LinkForViewer(*run.PageUrl, viewer)) : QJsonValue()},
            {QStringLiteral("state"), seen ? QJsonValue(StateOf(*run.State)) : QJsonValue()},
        });
    }
    return QJsonObject{{QStringLiteral("runs"), list}};
}

} // namespace kelvora
