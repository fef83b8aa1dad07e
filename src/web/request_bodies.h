#pragma once

#include "alarm/alarm_settings_change.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// The largest request body taken: a set point or a hello is a few dozen
// bytes, the alarm settings a few hundred.
inline constexpr qsizetype MaxRequestBody = 4096;

struct SetPointBody {
    // The number as JSON gave it, and the tenths it is sent as.
    std::optional<double> Celsius;
    std::optional<std::int64_t> Tenths;
    // Why the body is refused, in a sentence; empty when it was read.
    QString Error;
};

// POST /api/setpoint's body: exactly {"celsius": <number>}, a JSON object
// with that one member, given once, whose value is a number within
// MostSetPointCelsius either way (controller/text_conversion.h), read as every
// entry reads a set point. Anything else is refused with what is wrong, so
// nothing reaches the run that was not asked for.
SetPointBody ParseSetPointBody(const QByteArray& body);

// The value as the request log shows what was asked: the shortest form that
// reads back as the same double ("25", "25.05", "1e+300").
std::string SetPointText(double celsius);

// How a live client takes the state in its updates: whole whenever it
// changed, or as the members that changed since the last it was given.
enum class UpdateForm { WholeState, Changes };

struct AlarmsBody {
    // The settings asked for; none when the body is refused.
    std::optional<AlarmSettingsChange> Change;
    QString Error;
};

// POST /api/alarms's body: the alarm settings as GET /api/alarms gives them
// (AlarmSettingsJson), any member left out, at least one given:
//   {"channels": [{"channel": 1, "high": {"on": true, "celsius": 30}}],
//    "hysteresis": 0.5, "reached": {"on": true, "band": 1, "seconds": 60},
//    "linkLost": true, "notResponding": false}
// Each member of its type, given once (a channel too), no other member.
// What the values may be is the alarms' own check (ApplyAlarmChange), so the
// refusal of a value reads as the dialog's.
AlarmsBody ParseAlarmsBody(const QByteArray& body);

struct HelloMessage {
    // The token the client offers; none when it offers none.
    std::optional<QByteArray> Token;
    UpdateForm Form = UpdateForm::WholeState;
    bool Read = false;
    QString Error;
};

// The longest program name taken, in bytes of UTF-8: a file name's.
inline constexpr qsizetype MostProgramNameBytes = 255;

struct ProgramNameBody {
    std::optional<std::string> Name;
    QString Error;
};

// POST /api/program/run's body: exactly {"name": "<text>"}, a JSON object
// with that one member, given once, a string of 1 to MostProgramNameBytes
// bytes. Whether it names a program of the programs folder is the
// folder's to say.
ProgramNameBody ParseProgramNameBody(const QByteArray& body);

// A WebSocket client's first message: {}, with "token": "<text>" and
// "updates": "state" (the default) or "changes" if it likes, each given once.
HelloMessage ParseHelloMessage(const QByteArray& message);

} // namespace kelvora
