// Runs the udev watch for the umockdev script: prints "watching" once the
// watch listens and "back N" on each wake; reads "stop", "start" and "quit"
// on standard input, answering "stopped", "watching" and "wakes=N".
//
//   kelvora_watch_probe SERIAL [USB_PORT]

#include "link/serial/udev_module_watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kelvora_watch_probe SERIAL [USB_PORT]\n");
        return 2;
    }
    auto say = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    kelvora::UdevModuleWatch watch{argv[1], argc == 3 ? argv[2] : ""};
    int wakes = 0;
    auto start = [&] {
        watch.Start([&] { say("back " + std::to_string(++wakes)); });
        say("watching");
    };

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            pending += "\nquit\n";
        else
            pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "stop") {
                watch.Stop();
                say("stopped");
            } else if (command == "start") {
                start();
            } else if (command == "quit") {
                input.setEnabled(false);
                say("wakes=" + std::to_string(wakes));
                app.quit();
                return;
            }
        }
    });

    start();
    return app.exec();
}
