// Out of line: the loops take it once a call, and GCC 12 makes it a long vector sequence where it
// is inlined.
#include "kind_word.hpp"

#include "costcore/recurrence.hpp"

namespace costcore {

std::uint64_t kind_word(const unsigned char* symbols, std::size_t count) noexcept {
    std::uint64_t kinds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        kinds |= std::uint64_t{static_cast<unsigned>(symbol_kind(symbols[i]))} << i;
    }
    return kinds;
}

}  // namespace costcore
