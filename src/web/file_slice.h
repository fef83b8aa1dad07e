#pragma once

#include <QFile>
#include <QIODevice>

namespace kelvora {

// The first `length` bytes of a file, as one device of that size: a log
// that grows while it is downloaded is sent as it was when the download
// began, so its length is the length announced.
class FileSlice final : public QIODevice {
    Q_OBJECT

public:
    // Opens `path` for reading; false when it cannot be (errorString says why).
    bool Open(const QString& path);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* /*data*/, qint64 /*maxSize*/) override { return -1; }

private:
    QFile m_file;
    qint64 m_length = 0;
};

} // namespace kelvora
