// The buffer streamcost reads its input through, taken from the heap when the program starts.
#pragma once

#include <cstddef>
#include <span>

namespace streamcost {

// The buffer is this large when memory allows (a run of symbols that fits in it is read in one
// piece, whatever the input stream serves), and halved when it does not, down to the smallest.
inline constexpr std::size_t largest_read_buffer = std::size_t{1} << 20;
inline constexpr std::size_t smallest_read_buffer = std::size_t{4} << 10;

// Where the buffer's memory comes from: `size` bytes (a multiple of common::read_buffer_alignment)
// starting at a multiple of it, which release_heap_block() releases; or null.
using Allocate = void*(std::size_t size) noexcept;

// Page-aligned memory from the heap, as an Allocate.
void* heap_allocate(std::size_t size) noexcept;
// Releases what heap_allocate returned.
void release_heap_block(void* block) noexcept;

// The read buffer, which owns its memory. Its bytes are not zeroed: only bytes that a read has
// filled are ever looked at, and zeroing would touch all its pages, which costs more than reading
// a small instance. Its first byte is on a page boundary, at every size it falls back to
// (common::read_buffer_alignment says why).
class ReadBuffer {
public:
    // Large reads are what make a long symbol token fast, but a smaller buffer costs nothing else:
    // when memory is short, half the size is asked for, and half again, down to
    // smallest_read_buffer. Empty when not even that can be had.
    static ReadBuffer allocate(Allocate* allocate = &heap_allocate) noexcept;

    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer();

    std::span<unsigned char> span() const noexcept { return {bytes_, size_}; }

private:
    ReadBuffer(void* memory, std::size_t size) noexcept;

    unsigned char* bytes_;
    std::size_t size_;
};

}  // namespace streamcost
