#pragma once

#include "remote/protocol/scpi_error.h"
#include "remote/protocol/scpi_message.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// Every command and query of the instrument.
enum class ScpiCommand {
    // Common commands.
    Identify,           // *IDN?
    Reset,              // *RST
    Clear,              // *CLS
    OperationComplete,  // *OPC
    OperationQuery,     // *OPC?
    Wait,               // *WAI
    SelfTest,           // *TST?
    EventStatusQuery,   // *ESR?
    EventEnable,        // *ESE <mask>
    EventEnableQuery,   // *ESE?
    StatusByteQuery,    // *STB?
    ServiceEnable,      // *SRE <mask>
    ServiceEnableQuery, // *SRE?
    // SYSTem
    NextError,  // SYSTem:ERRor[:NEXT]?
    ErrorCount, // SYSTem:ERRor:COUNt?
    Version,    // SYSTem:VERSion?
    Watch,      // SYSTem:WATCH
    // STATus
    LinkState,               // STATus?
    OperationEvent,          // STATus:OPERation[:EVENt]?
    OperationCondition,      // STATus:OPERation:CONDition?
    OperationEnable,         // STATus:OPERation:ENABle <mask>
    OperationEnableQuery,    // STATus:OPERation:ENABle?
    QuestionableEvent,       // STATus:QUEStionable[:EVENt]?
    QuestionableCondition,   // STATus:QUEStionable:CONDition?
    QuestionableEnable,      // STATus:QUEStionable:ENABle <mask>
    QuestionableEnableQuery, // STATus:QUEStionable:ENABle?
    Preset,                  // STATus:PRESet
    // SOURce:TEMPerature
    SetPoint,       // SOURce:TEMPerature <value>|MINimum|MAXimum
    SetPointQuery,  // SOURce:TEMPerature? [MINimum|MAXimum]
    LimitsQuery,    // SOURce:TEMPerature:LIMit?
    Tolerance,      // SOURce:TEMPerature:TOLerance <band>[,<seconds>]
    ToleranceQuery, // SOURce:TEMPerature:TOLerance?
    SettledQuery,   // SOURce:TEMPerature:SETTled?
    Ramp,           // SOURce:TEMPerature:RAMP <°C/min>
    RampQuery,      // SOURce:TEMPerature:RAMP?
    RampState,      // SOURce:TEMPerature:RAMP:STATe ON|OFF|1|0
    RampStateQuery, // SOURce:TEMPerature:RAMP:STATe?
    // MEASure[:SCALar]:TEMPerature[1|2]? [1|2]
    Measure,
    AlarmQuery,         // ALARm?
    ProgramDefine,      // PROGram:DEFine <block>[,<name>]
    ProgramRun,         // PROGram:RUN [<file>]
    ProgramStop,        // PROGram:STOP
    ProgramStatusQuery, // PROGram:STATus?
    // ALARm: the settings, a channel's by the suffix of HIGH, LOW or OPEN.
    AlarmHigh,               // ALARm:HIGH[1|2][:THReshold] <°C>|OFF
    AlarmHighQuery,          // ALARm:HIGH[1|2][:THReshold]?
    AlarmHighState,          // ALARm:HIGH[1|2]:STATe ON|OFF|1|0
    AlarmHighStateQuery,     // ALARm:HIGH[1|2]:STATe?
    AlarmLow,                // ALARm:LOW[1|2][:THReshold] <°C>|OFF
    AlarmLowQuery,           // ALARm:LOW[1|2][:THReshold]?
    AlarmLowState,           // ALARm:LOW[1|2]:STATe ON|OFF|1|0
    AlarmLowStateQuery,      // ALARm:LOW[1|2]:STATe?
    AlarmOpen,               // ALARm:OPEN[1|2][:STATe] ON|OFF|1|0
    AlarmOpenQuery,          // ALARm:OPEN[1|2][:STATe]?
    AlarmLinkLost,           // ALARm:LINK[:STATe] ON|OFF|1|0
    AlarmLinkLostQuery,      // ALARm:LINK[:STATe]?
    AlarmNotResponding,      // ALARm:NRESponding[:STATe] ON|OFF|1|0
    AlarmNotRespondingQuery, // ALARm:NRESponding[:STATe]?
    AlarmReached,            // ALARm:REAChed[:STATe] ON|OFF|1|0
    AlarmReachedQuery,       // ALARm:REAChed[:STATe]?
    AlarmReachedBand,        // ALARm:REAChed:BAND <°C>
    AlarmReachedBandQuery,   // ALARm:REAChed:BAND?
    AlarmReachedTime,        // ALARm:REAChed:TIME <s>
    AlarmReachedTimeQuery,   // ALARm:REAChed:TIME?
    AlarmHysteresis,         // ALARm:HYSTeresis <°C>
    AlarmHysteresisQuery,    // ALARm:HYSTeresis?
    ProgramNameQuery,        // PROGram:NAME?
    ProgramStepQuery,        // PROGram:STEP?
};

// A header found in the command tree.
struct ScpiHeader {
    ScpiCommand Command = ScpiCommand::Identify;
    // The numeric suffix written on the keyword that takes one (the 2 of
    // MEAS:TEMP2?); 0 when none was written.
    unsigned Suffix = 0;
};

struct ScpiHeaderLookup {
    std::optional<ScpiHeader> Header;
    std::optional<ScpiError> Error;
};

// Finds a unit's header with SCPI's path rule, across the units of one
// program message: a header that starts with ":" starts at the root; any
// other continues at the level the previous header of the message left (all
// of its keywords but the last); common commands neither use nor change it.
// Each keyword matches its short or its long form, in any case, and nothing
// in between; optional keywords may be left out.
class ScpiHeaderPath {
public:
    // The header of `unit` (which must have come from ParseProgramUnit), or
    // the command error for it. A header found sets the level for the next.
    ScpiHeaderLookup Find(const ScpiUnit& unit);

private:
    std::vector<std::string> m_level;
};

// Whether two ASCII words are the same in any case, as SCPI compares its
// keywords and character data ("min" is MINimum's short form).
bool SameUpper(std::string_view a, std::string_view b);

} // namespace kelvora
