/*
 * Finds a part's shared library, loads it and hands out the address of one symbol in it. The
 * part's version is compared before the wanted symbol is looked up, because the two sides share
 * C++ types whose layout must agree. A failure at any step gives a null address and a sentence.
 */
#include "parts/part_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>

namespace kelvora {

namespace {

QString Failed(const QString& what, const QString& path, const QString& reason) {
    // dlerror() names the file itself when it could not open it.
    const QString told = reason.startsWith(path) ? reason : path + QStringLiteral(": ") + reason;
    return QStringLiteral("the %1 part could not be loaded: %2").arg(what, told);
}

// dlerror() clears its message when called, so this is called once for each failure, before
// another dl call.
QString LastLoadError() {
    const char* text = dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace

QString PartsFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString built = programFolder + QStringLiteral("/lib/kelvora");
    if (QFileInfo(built).isDir())
        return built;
    return QDir::cleanPath(programFolder + QStringLiteral("/") +
                           QStringLiteral(KELVORA_PARTS_FOLDER));
}

LoadedSymbol LoadPartSymbol(const QString& what, const QString& file, const char* symbol) {
    const QString path = PartsFolder() + QStringLiteral("/") + file;
    // Loaded once: dlopen counts, and a part is never unloaded.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the part's symbols at loading, so a missing function is reported here and
    // not at its first call.
    if (library == nullptr)
        return {nullptr, Failed(what, path, LastLoadError())};
    // The symbol is a char array, so its address is already the text.
    const auto* version = static_cast<const char*>(dlsym(library, PartVersionSymbol));
    if (version == nullptr || std::strcmp(version, KELVORA_VERSION) != 0) {
        return {nullptr, Failed(what, path,
                                QStringLiteral("built for Kelvora %1, not %2")
                                    .arg(version != nullptr ? QString::fromUtf8(version)
                                                            : QStringLiteral("of no version"),
                                         QStringLiteral(KELVORA_VERSION)))};
    }
    void* address = dlsym(library, symbol);
    if (address == nullptr)
        return {nullptr, Failed(what, path, LastLoadError())};
    return {address, QString()};
}

} // namespace kelvora
