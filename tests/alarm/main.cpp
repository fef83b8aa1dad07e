// The alarm tests run the virtual module, whose run queues work to the
// event loop: one application object for the whole run, no screen.
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Tests choose their locale; the default is the plain "." one.
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
