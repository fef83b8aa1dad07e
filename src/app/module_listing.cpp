/*
 * Scans for attached modules and writes them to standard output; remarks go to standard error, so
 * a script that reads the output gets the list alone.
 */
#include "app/module_listing.h"

#include "modules/attached_modules.h"
#include "modules/module_list_output.h"

#include <QCoreApplication>

#include <cstdio>

namespace kelvora {

int ListModules(int& argc, char** argv, bool json) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvora"));
    const auto modules = FindAttachedModules();
    // No result means the scan failed, while an empty list is a scan that found nothing: 1 for the
    // first, 0 for the second.
    if (!modules) {
        std::fputs("kelvora: udev cannot be reached, so the USB devices cannot be listed\n",
                   stderr);
        return 1;
    }
    const QByteArray out = json ? ModuleListJson(*modules) : ModuleListText(*modules).toLocal8Bit();
    std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
    if (modules->empty() && !json)
        std::fputs("kelvora: no module is attached\n", stderr);
    return 0;
}

} // namespace kelvora
