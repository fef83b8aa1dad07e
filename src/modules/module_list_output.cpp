/*
 * Writes the list of modules as aligned text for a terminal or as one line of JSON. The text form
 * goes over the modules twice, to measure the columns and then to fill them. It replaces control
 * characters, while the JSON form hands the strings on as they are and leaves the escaping to Qt.
 */
#include "modules/module_list_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kelvora {

namespace {

// A USB string is the device's to choose: a control character in it must
// not break a line or move the terminal's cursor.
QString Printable(QString text) {
    // One character replaces one, so the length stays the same.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

QString NodeText(const AttachedModule& module) {
    // The dash keeps the column filled, so that a line splits into the same columns with or
    // without a node.
    return module.Node.isEmpty() ? QStringLiteral("-") : Printable(module.Node);
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QString ModuleListText(const std::vector<AttachedModule>& modules) {
    qsizetype portWidth = 0;
    qsizetype nodeWidth = 0;
    qsizetype modelWidth = 0;
    qsizetype useWidth = 0;
    for (const AttachedModule& module : modules) {
        portWidth = std::max(portWidth, module.Port.size());
        // Measures the text as it will be printed, dash included; the raw node would give 0 where
        // one character is shown.
        nodeWidth = std::max(nodeWidth, NodeText(module).size());
        modelWidth = std::max(modelWidth, Printable(module.Model).size());
        useWidth = std::max(useWidth, ModuleUse(module).size());
    }
    QString text;
    for (const AttachedModule& module : modules) {
        QString line = module.Port.leftJustified(portWidth) + QStringLiteral("  ") +
                       NodeText(module).leftJustified(nodeWidth) + QStringLiteral("  ") +
                       Printable(module.Model).leftJustified(modelWidth) + QStringLiteral("  ") +
                       ModuleUse(module);
        // The use column is padded only when an address follows, so other lines end without
        // blanks. With "in use by lab" (13) beside "in use by oven2" (15), the first line grows by
        // two blanks before its address.
        if (!module.PageUrl.isEmpty())
            line = line.leftJustified(line.size() - ModuleUse(module).size() + useWidth) +
                   QStringLiteral("  ") + Printable(module.PageUrl);
        text += line + QLatin1Char('\n');
    }
    return text;
}

QByteArray ModuleListJson(const std::vector<AttachedModule>& modules) {
    QJsonArray list;
    // A null run_name stands both for a free module and for a run without a name; in_use tells
    // them apart. Port and model remain strings even when empty.
    for (const AttachedModule& module : modules)
        list.append(QJsonObject{
            {QStringLiteral("port"), module.Port},
            {QStringLiteral("node"), TextOrNull(module.Node)},
            {QStringLiteral("model"), module.Model},
            {QStringLiteral("in_use"), module.InUse},
            {QStringLiteral("run_name"), TextOrNull(module.InUse ? module.RunName : QString())},
            {QStringLiteral("url"), TextOrNull(module.PageUrl)},
        });
    // The compact form has no line breaks of its own, so the output is exactly one line, also for
    // an empty list.
    return QJsonDocument(QJsonObject{{QStringLiteral("modules"), list}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

} // namespace kelvora
