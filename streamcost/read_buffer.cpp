#include "read_buffer.hpp"

#include <cstdlib>

namespace streamcost {

namespace {

// The size to ask for after `size` was refused, or 0 when there is none.
constexpr std::size_t smaller_read_buffer(std::size_t size) noexcept {
    return size / 2 >= smallest_read_buffer ? size / 2 : 0;
}

}  // namespace

// malloc, not new (std::nothrow): libstdc++ makes the latter from the throwing new, and when
// memory is short the exception itself may not be had, which ends the process in std::terminate.
void* heap_allocate(std::size_t size) noexcept { return std::malloc(size); }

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

ReadBuffer::~ReadBuffer() { std::free(bytes_); }

}  // namespace streamcost
