// What a Kelvora reads of other runs and of its command line to tell modules
// apart: a port record beside another run's control socket, and a name or a
// port's name given to --name or --port.
//
// Input: a byte choosing which (even: a record, odd: a name), then its text.
#include "remote/port_record_text.h"
#include "run_name/run_name.h"
#include "run_name/usb_port_name.h"
#include "support/byte_reader.h"
#include "support/require.h"

#include <regex>
#include <string>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

bool HasControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

void CheckRecord(const std::string& text) {
    const std::optional<PortRecord> record = ReadPortRecord(text);
    const std::string seen = "\"" + Escaped(text.substr(0, 80)) + "\"";
    if (!record)
        return;
    Require(text.size() <= MaxPortRecordBytes, "nothing longer than a record is read", seen);
    Require(text.ends_with('\n'), "a record cut short is refused", seen);
    Require(record->UsbPort.empty() || IsUsbPortName(record->UsbPort),
            "a port read is a USB port's name", seen);
    Require(record->Node.empty() || record->Node.front() == '/', "a node read is an absolute path",
            seen);
    Require(!HasControl(record->UsbPort) && !HasControl(record->Node),
            "nothing read holds a control character", seen);
    Require(text.find("port=" + record->UsbPort + "\n") != std::string::npos &&
                text.find("node=" + record->Node + "\n") != std::string::npos,
            "the values read are whole lines of the text", seen);
    Require(ReadPortRecord(WritePortRecord(*record)) == record,
            "a record read writes and reads back the same", seen);
}

void CheckName(const std::string& text) {
    const std::string seen = "\"" + Escaped(text.substr(0, 80)) + "\"";
    // Independent references: regular expressions of the two forms.
    static const std::regex runName("[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}");
    static const std::regex portName("[0-9]{1,3}-[0-9]{1,3}(\\.[0-9]{1,3})*");
    // Neither form is longer than 64 bytes; the regular expressions need not
    // recurse through long inputs to say so.
    const bool isRunName = text.size() <= 64 && std::regex_match(text, runName) &&
                           text != "control" && !text.starts_with("control.");
    const bool isPortName = text.size() <= 31 && std::regex_match(text, portName);
    Require(ValidRunName(text) == isRunName, "a run name exactly when the reference says so", seen);
    Require(IsUsbPortName(text) == isPortName, "a port's name exactly when the reference says so",
            seen);
    Require(!isPortName || isRunName, "every port's name can name a run", seen);
    if (!isRunName)
        return;
    // A name a run may take never leaves its folder or hides.
    Require(text != "." && text != ".." && text.find('/') == std::string::npos &&
                text.front() != '.',
            "a run name is one ordinary folder", seen);
    const RunName given = ChooseRunName({text, "1-2", true, 2});
    Require(given.Text == text && given.Source == RunNameSource::Given, "--name wins", seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader input(data, size);
    const bool record = input.Byte() % 2 == 0;
    const std::string text = input.Rest();
    if (record)
        CheckRecord(text);
    else
        CheckName(text);
    return 0;
}
