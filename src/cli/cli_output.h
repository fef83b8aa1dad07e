#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvora {

// Where kelvora-cli's results go: lines or JSON objects on standard output,
// notes and failures on standard error (a failure as JSON with --json), and
// on a terminal one status line that is written over as it changes.
class CliOutput {
public:
    explicit CliOutput(bool json);

    bool Json() const { return m_json; }
    void Line(const QString& text);
    void Object(const QJsonObject& object);
    // "kelvora-cli: <text>" on standard error.
    void Note(const QString& text);
    // Says why the command failed; returns its exit status, 1. The code is
    // the SCPI error's, when there is one.
    int Fail(const QString& message, std::optional<int> code = {});

    // Whether a status line can be kept: standard output is a terminal and
    // not JSON.
    bool Terminal() const { return m_terminal; }
    // Writes the status line over the one before.
    void Status(const QString& text);
    // Ends the status line, so what follows starts on a line of its own.
    void EndStatus();

private:
    bool m_json;
    bool m_terminal;
    bool m_statusShown = false;
};

} // namespace kelvora
