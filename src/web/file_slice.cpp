/*
 * Serves the start of a file as a random-access device: Open fixes the length once, and each read
 * seeks to the device's position and stops at that length.
 */
#include "web/file_slice.h"

namespace kelvora {

bool FileSlice::Open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    m_length = m_file.size();
    return open(QIODevice::ReadOnly);
}

qint64 FileSlice::readData(char* data, qint64 maxSize) {
    const qint64 left = m_length - pos();
    if (left <= 0)
        return -1;
    if (!m_file.seek(pos()))
        return -1;
    return m_file.read(data, std::min(left, maxSize));
}

} // namespace kelvora
