// The kinds of a few symbols as one word, bit i for symbol i: where fewer than 64 are left for a
// variant's own way of taking 64 at once (the blocks' last run of a call).
#pragma once

#include <cstddef>
#include <cstdint>

namespace costcore {

// The kinds of the `count` symbols (at most 64) from `symbols` on, bit i for symbol i.
std::uint64_t kind_word(const unsigned char* symbols, std::size_t count) noexcept;

}  // namespace costcore
