#include "app/stderr_boxes.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace kelvora {

BoxToken StderrBoxes::Post(BoxKind kind, const QString& text, bool,
                           std::function<void()> dismissed) {
    // One line each: a text's own line breaks become blanks.
    QString line = BoxCaption(kind) + QStringLiteral(": ") + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (dismissed)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(dismissed));
    return ++m_lastToken;
}

} // namespace kelvora
