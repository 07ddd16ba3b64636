// The descriptor streams, over a pipe.
#include "common/byte_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// The end of a pipe's input is the end, not a failure, whatever an earlier call left in errno.
TEST(FdInput, TheEndIsNoFailure) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "4 1", 3), 3);
    ::close(ends[1]);
    common::FdInput input(ends[0]);
    char buffer[16];
    const common::IoResult bytes = common::read_some(input, buffer, sizeof buffer);
    EXPECT_EQ(bytes.count, 3u);
    EXPECT_EQ(bytes.error, 0);
    errno = EIO;
    const common::IoResult end = common::read_some(input, buffer, sizeof buffer);
    EXPECT_EQ(end.count, 0u);
    EXPECT_EQ(end.error, 0);
    ::close(ends[0]);
}

// select() cannot watch a descriptor at or beyond FD_SETSIZE: such a stream is waited for with
// poll(), and a non-blocking input there is still read once its bytes come.
TEST(FdInput, WaitsForADescriptorBeyondSelectsReach) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const auto high = static_cast<rlim_t>(FD_SETSIZE);
    if (limit.rlim_cur <= high) {
        if (limit.rlim_max <= high) {
            GTEST_SKIP() << "the descriptor limit stops below FD_SETSIZE";
        }
        limit.rlim_cur = high + 1;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], FD_SETSIZE), FD_SETSIZE);
    ::close(ends[0]);
    ASSERT_EQ(::fcntl(FD_SETSIZE, F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(ends[1], "4 1", 3), 3);
    });
    common::FdInput input(FD_SETSIZE);
    char buffer[16];
    const common::IoResult bytes = common::read_some(input, buffer, sizeof buffer);
    writer.join();
    EXPECT_EQ(bytes.count, 3u);
    EXPECT_EQ(bytes.error, 0);
    ::close(ends[1]);
    ::close(FD_SETSIZE);
}

}  // namespace
