#pragma once

#include "link/ft_driver.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelvora::test {

// A write or read on a driver that ends it before the call returns (the
// virtual module): how it ended.
inline FtTransferEnd WriteAtOnce(FtDriver& driver, FT_HANDLE h, const void* buffer,
                                 std::uint32_t n) {
    std::optional<FtTransferEnd> ended;
    driver.FT_Write(h, buffer, n, [&ended](const FtTransferEnd& end) { ended = end; });
    EXPECT_TRUE(ended) << "the write did not end at once";
    return ended.value_or(FtTransferEnd{FT_OTHER_ERROR, 0});
}

inline FtTransferEnd ReadAtOnce(FtDriver& driver, FT_HANDLE h, void* buffer, std::uint32_t n) {
    std::optional<FtTransferEnd> ended;
    driver.FT_Read(h, buffer, n, [&ended](const FtTransferEnd& end) { ended = end; });
    EXPECT_TRUE(ended) << "the read did not end at once";
    return ended.value_or(FtTransferEnd{FT_OTHER_ERROR, 0});
}

} // namespace kelvora::test
