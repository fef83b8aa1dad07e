#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program runs the driver with a Qt application object in place (and so
// an event dispatcher for the port's notifiers); the tests do the same,
// without ever running its event loop.
class QtCoreEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { m_app = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[32] = "kelvora_serial_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtCoreEnvironment);

} // namespace
