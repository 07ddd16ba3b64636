// The descriptor streams, over a pipe.
#include "costcore/byte_io.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// The end of a pipe's input is the end, not a failure, whatever an earlier call left in errno.
TEST(FdInput, TheEndIsNoFailure) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "4 1", 3), 3);
    ::close(ends[1]);
    costcore::FdInput input(ends[0]);
    char buffer[16];
    const costcore::IoResult bytes = costcore::read_some(input, buffer, sizeof buffer);
    EXPECT_EQ(bytes.count, 3u);
    EXPECT_EQ(bytes.error, 0);
    errno = EIO;
    const costcore::IoResult end = costcore::read_some(input, buffer, sizeof buffer);
    EXPECT_EQ(end.count, 0u);
    EXPECT_EQ(end.error, 0);
    ::close(ends[0]);
}

}  // namespace
