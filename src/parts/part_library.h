#pragma once

#include <QString>

namespace kelvora {

// The version a part was built for, exported by each beside its factory;
// the program takes a part of its own version only.
inline constexpr char PartVersionSymbol[] = "kelvora_part_version";

// Where the parts are: lib/kelvora beside the program in the build tree,
// else the package's folder (KELVORA_PARTS_FOLDER, from the program's own).
QString PartsFolder();

struct LoadedSymbol {
    void* Address = nullptr;
    // "the web part could not be loaded: <file>: <reason>" when null.
    QString Error;
};

// `symbol` of the part `file` in PartsFolder(), loaded on first use and kept
// for the program's life (its objects may live until the end). `what` names
// the part in the error ("web").
LoadedSymbol LoadPartSymbol(const QString& what, const QString& file, const char* symbol);

// The part's factory of type `Factory`, or null and the error.
template <typename Factory>
Factory* LoadPartFactory(const QString& what, const QString& file, const char* symbol,
                         QString& error) {
    const LoadedSymbol loaded = LoadPartSymbol(what, file, symbol);
    error = loaded.Error;
    return reinterpret_cast<Factory*>(loaded.Address);
}

} // namespace kelvora
