#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvora {

// A file the page is made of.
struct PageFile {
    QByteArray ContentType;
    QByteArray Body;
    // Part of an installed library, which changes only with its package.
    bool Library = false;
};

// The page's own files, built into the program (`/`, `/app.js`, ...), and
// dygraphs from its Debian package (`/dygraphs/dygraph.min.js` and `.css`),
// read from where it is installed. Nothing for any other path: no path from
// a request ever reaches the file system.
class PageFiles {
public:
    PageFiles();

    std::optional<PageFile> Find(const QString& path) const;

    // Where dygraphs was found (searched in the XDG data folders, such as
    // /usr/share/javascript/dygraphs); empty when it is not installed.
    const QString& DygraphsFolder() const { return m_dygraphs; }

private:
    QString m_dygraphs;
};

} // namespace kelvora
