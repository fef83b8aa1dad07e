/*
 * Pins down how a run gets its name, with tables of cases that call plain functions and share no
 * state. ValidRunName judges the form of a name and IsUsbPortName recognises a USB port.
 * ChooseRunName weighs a given name against the module's port and also reports the source. The
 * parts meet where a port becomes the name, so whatever passes as a port must also pass as a run
 * name.
 */
#include "run_name/run_name.h"
#include "run_name/usb_port_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

TEST(RunName, FormFitsAFolderATopicAndAFileName) {
    struct Row {
        std::string name;
        bool valid;
    };
    // Length is tested on both sides of its limit: 64 characters pass, 65 do not. "controller" and
    // "my.control" pass beside the refused "control", so the reserved names must be compared
    // whole, not by prefix or ending.
    const Row rows[] = {
        {"left", true},
        {"bath_2-B", true},
        {"1-2.3", true},
        {"a.b", true},
        {std::string(64, 'n'), true},
        {"", false},
        {std::string(65, 'n'), false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a/b", false},
        {"a b", false},
        {"#", false},
        {"+", false},
        {"caf\xc3\xa9", false},
        // The files of the run without a name beside the named runs' folders.
        {"control", false},
        {"control.port", false},
        {"controller", true},
        {"my.control", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ValidRunName(row.name), row.valid);
    }
}

TEST(RunName, UsbPortNamesAreBusDashPortDotPort) {
    struct Row {
        std::string text;
        bool port;
    };
    const Row rows[] = {
        {"1-2", true},
        {"1-2.3", true},
        {"3-1.4.2", true},
        {"127-255.255.255.255.255.255", true},
        {"1", false},
        {"1-", false},
        {"-2", false},
        {"1-2.", false},
        {"1-2..3", false},
        {"1.2", false},
        {"1-2-3", false},
        {"1-0002", false},
        {"usb1", false},
        {"1-2:1.0", false},
        {"/dev/ttyUSB0", false},
        {"ttyUSB0", false},
        {"", false},
        // Longer than any chain of hubs USB allows.
        {std::string("1-1") + ".1.1.1.1.1.1.1.1.1.1.1.1.1.1.1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IsUsbPortName(row.text), row.port);
        // Every port's name can name a run.
        if (row.port) {
            // ChooseRunName hands a port on as the run's name, so tightening ValidRunName must not
            // shut out a port form accepted here.
            EXPECT_TRUE(ValidRunName(row.text));
        }
    }
}

TEST(RunName, WithoutNameAPortNamesTheRunWhenItDistinguishesIt) {
    struct Row {
        const char* what;
        RunNameFacts facts;
        std::string name;
        RunNameSource source;
    };
    // The facts are the given name, the port, whether the port was asked for, and how many modules
    // are attached. Without a given name, a known port is used if it was asked for or more than
    // one module is attached: "1-1" not asked for names the run with two modules, but with one
    // leaves the name empty.
    const Row rows[] = {
        {"--name wins", {"left", "1-2", true, 2}, "left", RunNameSource::Given},
        {"--name, one module", {"left", "1-2", false, 1}, "left", RunNameSource::Given},
        {"one module found by serial", {"", "1-2", false, 1}, "", RunNameSource::None},
        {"no module yet", {"", "", false, 0}, "", RunNameSource::None},
        {"--port 1-2, one module", {"", "1-2", true, 1}, "1-2", RunNameSource::Port},
        {"--port 1-2, none attached yet", {"", "1-2", true, 0}, "1-2", RunNameSource::Port},
        {"chosen among two", {"", "1-2.3", true, 2}, "1-2.3", RunNameSource::Port},
        {"a path to one of two", {"", "1-1", false, 2}, "1-1", RunNameSource::Port},
        {"a path to no module, two attached", {"", "", false, 2}, "", RunNameSource::None},
        {"a path to the only module", {"", "1-1", false, 1}, "", RunNameSource::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RunName name = ChooseRunName(row.facts);
        EXPECT_EQ(name.Text, row.name);
        EXPECT_EQ(name.Source, row.source);
    }
}

} // namespace
} // namespace kelvora
