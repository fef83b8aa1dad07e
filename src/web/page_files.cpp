/*
 * Serves a fixed table of page files, some from the program's own resources and some from a
 * library folder on disk. The constructor looks for that folder once, and Find then matches a
 * request path against the table and reads the entry's source anew on each call. The request's
 * text is only compared, so the name that gets opened comes from the table and the found folder.
 */
#include "web/page_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace kelvora {

namespace {

struct Entry {
    const char* Path;
    const char* Source;
    const char* ContentType;
};

// Paths as requested, and where each comes from: ":" for the program's own
// resources, "dygraphs/" for the installed library.
constexpr std::array Files{
    Entry{"/", ":/web/index.html", "text/html; charset=utf-8"},
    Entry{"/style.css", ":/web/style.css", "text/css; charset=utf-8"},
    Entry{"/app.js", ":/web/app.js", "text/javascript; charset=utf-8"},
    Entry{"/trend.js", ":/web/trend.js", "text/javascript; charset=utf-8"},
    Entry{"/control.js", ":/web/control.js", "text/javascript; charset=utf-8"},
    Entry{"/runs.js", ":/web/runs.js", "text/javascript; charset=utf-8"},
    Entry{"/alarms.js", ":/web/alarms.js", "text/javascript; charset=utf-8"},
    Entry{"/programs.js", ":/web/programs.js", "text/javascript; charset=utf-8"},
    Entry{"/favicon.svg", ":/web/favicon.svg", "image/svg+xml"},
    Entry{"/dygraphs/dygraph.min.js", "dygraphs/dygraph.min.js", "text/javascript; charset=utf-8"},
    Entry{"/dygraphs/dygraph.min.css", "dygraphs/dygraph.min.css", "text/css; charset=utf-8"},
};

// The trailing slash belongs to the prefix, so cutting it off leaves a bare file name.
constexpr char DygraphsPrefix[] = "dygraphs/";

} // namespace

PageFiles::PageFiles() {
    // The script alone decides whether the library counts as installed; the style sheet is then
    // expected in the same folder. With no match m_dygraphs stays empty.
    const QString script = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("javascript/dygraphs/dygraph.min.js"));
    if (!script.isEmpty())
        m_dygraphs = QFileInfo(script).absolutePath();
}

std::optional<PageFile> PageFiles::Find(const QString& path) const {
    for (const Entry& entry : Files) {
        if (path != QLatin1StringView(entry.Path))
            continue;
        QString source = QString::fromLatin1(entry.Source);
        const bool library = source.startsWith(QLatin1StringView(DygraphsPrefix));
        if (library) {
            // Without this return, an empty folder would give "/dygraph.min.js", a path at the
            // file system's root.
            if (m_dygraphs.isEmpty())
                return std::nullopt;
            // sizeof counts the terminating NUL, hence 10 - 1 = 9 characters dropped:
            // "dygraphs/dygraph.min.js" becomes "dygraph.min.js" behind the folder.
            source = m_dygraphs + QLatin1Char('/') + source.mid(sizeof DygraphsPrefix - 1);
        }
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return PageFile{entry.ContentType, file.readAll(), library};
    }
    return std::nullopt;
}

} // namespace kelvora
