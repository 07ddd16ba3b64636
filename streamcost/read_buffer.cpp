#include "read_buffer.hpp"

#include <cstdlib>

#include "common/byte_io.hpp"

#ifdef _WIN32
#include <malloc.h>
#endif

namespace streamcost {

namespace {

// The size to ask for after `size` was refused, or 0 when there is none.
constexpr std::size_t smaller_read_buffer(std::size_t size) noexcept {
    return size / 2 >= smallest_read_buffer ? size / 2 : 0;
}

}  // namespace

static_assert(smallest_read_buffer % common::read_buffer_alignment == 0);

// The C library's aligned allocation, not new (std::nothrow, std::align_val_t): libstdc++ makes
// the latter from the throwing new, and when memory is short the exception itself may not be
// had, which ends the process in std::terminate. Windows' C runtime has no aligned_alloc.
void* heap_allocate(std::size_t size) noexcept {
#ifdef _WIN32
    return ::_aligned_malloc(size, common::read_buffer_alignment);
#else
    return std::aligned_alloc(common::read_buffer_alignment, size);
#endif
}

void release_heap_block(void* block) noexcept {
#ifdef _WIN32
    ::_aligned_free(block);
#else
    std::free(block);
#endif
}

ReadBuffer ReadBuffer::allocate(Allocate* allocate) noexcept {
    std::size_t size = largest_read_buffer;
    void* memory = allocate(size);
    while (memory == nullptr && (size = smaller_read_buffer(size)) != 0) {
        memory = allocate(size);
    }
    return ReadBuffer(memory, size);
}

ReadBuffer::ReadBuffer(void* memory, std::size_t size) noexcept
    : bytes_(static_cast<unsigned char*>(memory)), size_(memory != nullptr ? size : 0) {}

ReadBuffer::~ReadBuffer() { release_heap_block(bytes_); }

}  // namespace streamcost
