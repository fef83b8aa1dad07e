#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// A file named from outside (an option, a client's request, a dialog) that
// is to be read. Opening it never blocks and never touches a device: its
// type is looked at before it is opened (opening a serial port can change
// its lines), it is opened with O_NONBLOCK (a FIFO without a writer cannot
// hold open()), and the open file is checked again with fstat, so what is
// read is what was checked. Only a regular file is read.
class OutsideFile {
public:
    OutsideFile() = default;
    ~OutsideFile();
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    // False, with Error() saying why ("it is a FIFO (named pipe), not a
    // regular file", the system's reason), when `path` cannot be read.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Its size when it was opened.
    std::uint64_t Size() const { return m_size; }
    // Its permission bits (0644) as the open file has them.
    unsigned Permissions() const { return m_permissions; }
    // Up to `size` bytes; 0 at the end; -1 with Error() set on a failure.
    long Read(char* into, std::size_t size);
    void Close();

    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string error);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    unsigned m_permissions = 0;
    std::string m_error;
};

// What a file whole came to: its bytes, or why there are none.
struct OutsideFileBytes {
    std::optional<std::string> Bytes;
    std::string Error;
    // The file was larger than allowed (Error says so too).
    bool TooLarge = false;
    // Its permission bits, when it was opened.
    unsigned Permissions = 0;
};

// Reads a regular file of at most `maxBytes` whole; a larger one (also one
// that grows past it while it is read) is refused as "larger than <maxBytes>
// bytes".
OutsideFileBytes ReadOutsideFile(const std::string& path, std::uint64_t maxBytes);

// A file's type in words for an error: "a FIFO (named pipe)", "a character
// device", "a block device", "a socket", "a folder", "a regular file".
std::string FileKindName(unsigned mode);

} // namespace kelvora
