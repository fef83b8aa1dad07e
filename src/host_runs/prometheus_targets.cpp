/*
 * Turns the runs that have a page address into a JSON array of target groups, taking host, port
 * and scheme from the address and the labels from the run's records.
 */
#include "host_runs/prometheus_targets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kelvora {

QByteArray PrometheusTargetsJson(const std::vector<HostRun>& runs, const QString& host) {
    QJsonArray groups;
    for (const HostRun& run : runs) {
        if (!run.PageUrl)
            continue;
        const QUrl url(*run.PageUrl);
        const bool tls = url.scheme() == QStringLiteral("https");
        // host:port, an IPv6 address in brackets.
        QUrl authority;
        authority.setHost(url.host());
        authority.setPort(url.port(tls ? 443 : 80));
        QJsonObject labels;
        const auto label = [&labels](const char* name, const QString& value) {
            if (!value.isEmpty())
                labels.insert(QLatin1String(name), value);
        };
        label("host", host);
        label("run", run.Name);
        label("usb_port", QString::fromStdString(run.Port.UsbPort));
        // A run without a state record yields an empty string here, which the helper above drops.
        label("module_model", run.State ? run.State->Model : QString());
        if (tls)
            label("__scheme__", QStringLiteral("https"));
        groups.append(QJsonObject{
            {QStringLiteral("targets"), QJsonArray{authority.authority()}},
            {QStringLiteral("labels"), labels},
        });
    }
    return QJsonDocument(groups).toJson(QJsonDocument::Indented);
}

} // namespace kelvora
