/*
 * Writes a command's results and failures, flushing after each write so that a reader on a pipe
 * gets them at once, and ends an open status line before a text line or note.
 */
#include "cli/cli_output.h"

#include "cli/cli_replies.h"

#include <cstdio>
#include <unistd.h>

namespace kelvora {

namespace {

void Write(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// With JSON isatty is not even asked: m_terminal is false, Status writes nothing, and Object needs
// no EndStatus first.
CliOutput::CliOutput(bool json) : m_json(json), m_terminal(!json && ::isatty(STDOUT_FILENO) == 1) {}

void CliOutput::Line(const QString& text) {
    EndStatus();
    Write(stdout, text.toUtf8() + '\n');
}

void CliOutput::Object(const QJsonObject& object) {
    Write(stdout, JsonLine(object));
}

void CliOutput::Note(const QString& text) {
    EndStatus();
    Write(stderr, QStringLiteral("kelvora-cli: %1\n").arg(text).toLocal8Bit());
}

int CliOutput::Fail(const QString& message, std::optional<int> code) {
    if (m_json) {
        QJsonObject error{{QStringLiteral("message"), message}};
        if (code)
            error.insert(QStringLiteral("code"), *code);
        Object({{QStringLiteral("error"), error}});
    } else {
        Note(message);
    }
    return 1;
}

void CliOutput::Status(const QString& text) {
    if (!m_terminal)
        return;
    // Back to the line's start, the old text cleared.
    Write(stdout, "\r\033[K" + text.toUtf8());
    m_statusShown = true;
}

void CliOutput::EndStatus() {
    if (!m_statusShown)
        return;
    // Once this is cleared, a further call adds no empty line.
    m_statusShown = false;
    Write(stdout, "\n");
}

} // namespace kelvora
