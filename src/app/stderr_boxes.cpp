#include "app/stderr_boxes.h"

#include <cstdio>

namespace kelvora {

void StderrBoxes::Show(BoxKind kind, const QString& text) {
    // One line each: a text's own line breaks become blanks.
    QString line = BoxCaption(kind) + QStringLiteral(": ") + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

BoxToken StderrBoxes::Post(BoxKind kind, const QString& text, bool) {
    Show(kind, text);
    return ++m_lastToken;
}

} // namespace kelvora
