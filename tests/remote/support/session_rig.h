#pragma once

// A test's instrument session on a fake model, and what feeding it one line
// wrote.
#include "remote/support/fake_instrument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvora::test {

class SessionRig : public ::testing::Test {
protected:
    using Lines = std::vector<std::string>;

    // What feeding one line wrote.
    Lines Send(const std::string& line) {
        const std::size_t before = output.Lines.size();
        session->Feed(line);
        return Lines(output.Lines.begin() + static_cast<std::ptrdiff_t>(before),
                     output.Lines.end());
    }

    FakeInstrumentModel model;
    RecordingOutput output;
    std::unique_ptr<InstrumentSession> session =
        std::make_unique<InstrumentSession>(model, model.Now, output);
};

} // namespace kelvora::test
