// Files named from outside: a regular file is read up to its limit; the
// rest of the refusals are the program file's (tests/program).
#include "outside_file/outside_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& bytes) {
        char name[] = "/tmp/kelvora-outside-XXXXXX";
        const int fd = ::mkstemp(name);
        Path = name;
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
    }
    ~TemporaryFile() { std::remove(Path.c_str()); }
    std::string Path;
};

TEST(OutsideFile, ARegularFileIsReadWholeUpToItsLimit) {
    const TemporaryFile file("0123456789");
    const OutsideFileBytes exact = ReadOutsideFile(file.Path, 10);
    ASSERT_TRUE(exact.Bytes) << exact.Error;
    EXPECT_EQ(*exact.Bytes, "0123456789");
    EXPECT_EQ(exact.Permissions, 0600u); // mkstemp's
    ASSERT_EQ(::chmod(file.Path.c_str(), 0640), 0);
    EXPECT_EQ(ReadOutsideFile(file.Path, 10).Permissions, 0640u);

    const OutsideFileBytes over = ReadOutsideFile(file.Path, 9);
    EXPECT_FALSE(over.Bytes);
    EXPECT_TRUE(over.TooLarge);
    EXPECT_EQ(over.Error, "it is larger than 9 bytes");

    const TemporaryFile empty("");
    const OutsideFileBytes nothing = ReadOutsideFile(empty.Path, 9);
    ASSERT_TRUE(nothing.Bytes);
    EXPECT_EQ(*nothing.Bytes, "");
}

TEST(OutsideFile, WhatIsOpenedIsWhatWasChecked) {
    // A symbolic link to a regular file is that file; to a device it is the
    // device, refused before it is opened.
    const TemporaryFile file("x");
    const std::string link = file.Path + ".link";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    OutsideFile opened;
    EXPECT_FALSE(opened.Open(link));
    EXPECT_EQ(opened.Error(), "it is a character device, not a regular file");
    EXPECT_FALSE(opened.IsOpen());
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(file.Path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(opened.Open(link)) << opened.Error();
    EXPECT_EQ(opened.Size(), 1u);
    char byte = 0;
    EXPECT_EQ(opened.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(opened.Read(&byte, 1), 0);
    std::remove(link.c_str());
}

} // namespace
} // namespace kelvora
