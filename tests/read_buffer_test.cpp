// Both programs read into buffers that start on a page boundary, at every size streamcost's falls
// back to (bench/floor reads through streamcost's, so it is held here too).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "common/byte_io.hpp"
#include "linecost/run.hpp"
#include "streamcost/read_buffer.hpp"

namespace {

bool on_page_boundary(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) % common::read_buffer_alignment == 0;
}

// The most the heap grants the buffer below.
std::size_t largest_granted = 0;

void* allocate_up_to_largest(std::size_t size) noexcept {
    return size <= largest_granted ? streamcost::heap_allocate(size) : nullptr;
}

TEST(ReadBuffers, StreamcostsStartsOnAPageBoundaryAtEverySize) {
    for (std::size_t size = streamcost::largest_read_buffer; size >= streamcost::smallest_read_buffer; size /= 2) {
        largest_granted = size;
        const streamcost::ReadBuffer buffer = streamcost::ReadBuffer::allocate(&allocate_up_to_largest);
        EXPECT_EQ(buffer.span().size(), size);
        EXPECT_TRUE(on_page_boundary(buffer.span().data())) << "size=" << size;
    }
    const streamcost::ReadBuffer buffer = streamcost::ReadBuffer::allocate();
    EXPECT_EQ(buffer.span().size(), streamcost::largest_read_buffer);
    EXPECT_TRUE(on_page_boundary(buffer.span().data()));
}

TEST(ReadBuffers, LinecostsStartsOnAPageBoundary) { EXPECT_TRUE(on_page_boundary(linecost::input_buffer().data())); }

}  // namespace
