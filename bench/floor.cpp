// The floor for streamcost: the work that any program answering an instance this way has to do.
// It reads standard input with large read(2) calls into streamcost's own read buffer (which starts
// on a page boundary), makes its table exactly as streamcost does (the same RowTable, whose huge
// pages are faulted in as the rows are written), and writes its rows, but runs no recurrence: row
// i holds {i, symbol i - 1}, made from its own index and symbol alone, so that no row waits for
// another and the stores go as fast as the memory system takes them. They are the widest ordinary
// stores the processor runs, chosen at run time: 64 bytes, four rows, where it has AVX-512, 32
// bytes (two rows) where it has AVX2, else one 16-byte row. (Streaming stores lose here: the
// kernel has just zeroed each page into the cache.) `floor 16` writes one row per store on every
// processor, the yardstick the figures were once taken against; `floor memset` clears the rows
// with memset instead, to show how near the floor's stores come to the C library's best way of
// writing memory on this processor. It prints the last row, so that bench/run.sh can check it
// against the file (the symbol count, and the code of the last symbol).
//
// It trusts its input, the files make_instance writes: three numbers, white space, the symbols.
// No error message, no white-space scan of the symbol token: those are streamcost's own costs.
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FLOOR_WIDE_STORES 1
#else
#define FLOOR_WIDE_STORES 0
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "costcore/recurrence.hpp"
#include "streamcost/read_buffer.hpp"
#include "streamcost/row_table.hpp"

namespace {

using costcore::Cost;
using costcore::CostRow;

// streamcost's own read buffer, of the same size and on a page boundary as its is, so that both
// make the same read calls into the same kind of memory.
struct Reader {
    streamcost::ReadBuffer memory = streamcost::ReadBuffer::allocate();
    unsigned char* buffer = memory.span().data();
    std::size_t position = 0;
    std::size_t end = 0;

    // False at the end of the input; a failed read ends the program.
    bool fill() {
        if (position < end) {
            return true;
        }
        ssize_t count = 0;
        do {
            count = ::read(0, buffer, memory.span().size());
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            std::fprintf(stderr, "floor: cannot read standard input: %s\n", std::strerror(errno));
            std::exit(1);
        }
        position = 0;
        end = static_cast<std::size_t>(count);
        return end != 0;
    }
};

bool is_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool skip_space(Reader& reader) {
    while (reader.fill()) {
        if (!is_space(reader.buffer[reader.position])) {
            return true;
        }
        ++reader.position;
    }
    return false;
}

// An optionally signed decimal number, as wrapping unsigned arithmetic; nothing is validated.
std::optional<Cost> read_number(Reader& reader) {
    if (!skip_space(reader)) {
        return std::nullopt;
    }
    const bool negative = reader.buffer[reader.position] == '-';
    if (negative || reader.buffer[reader.position] == '+') {
        ++reader.position;
    }
    std::uint64_t magnitude = 0;
    while (reader.fill() && reader.buffer[reader.position] >= '0' && reader.buffer[reader.position] <= '9') {
        magnitude = magnitude * 10 + static_cast<unsigned>(reader.buffer[reader.position] - '0');
        ++reader.position;
    }
    return static_cast<Cost>(negative ? 0 - magnitude : magnitude);
}

// Writes rows[done + 1 ..] for a run of symbols, one row per store.
void write_rows(CostRow* rows, std::uint64_t done, const unsigned char* symbols, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        rows[done + i + 1] = CostRow{{static_cast<Cost>(done + i + 1), symbols[i]}};
    }
}

#if FLOOR_WIDE_STORES

// How many of the `size` rows from `first` on to write one at a time, so that the rest start on a
// boundary of `rows_per_store` rows and no store splits a cache line.
std::size_t rows_before_boundary(const CostRow* first, std::size_t size, std::size_t rows_per_store) {
    const std::size_t row_in_store = reinterpret_cast<std::uintptr_t>(first) / sizeof(CostRow) % rows_per_store;
    const std::size_t head = row_in_store == 0 ? 0 : rows_per_store - row_in_store;
    return head < size ? head : size;
}

// Two rows per 32-byte store, lanes {j, symbol, j + 1, symbol}, and two stores an iteration from
// one 4-byte load of the symbols: with one store an iteration the loop's own work kept it behind
// memset of the same rows on the family-23 core.
[[gnu::target("avx2")]] void write_rows_32(CostRow* rows, std::uint64_t done, const unsigned char* symbols,
                                           std::size_t size) {
    const std::size_t head = rows_before_boundary(rows + done + 1, size, 2);
    write_rows(rows, done, symbols, head);
    __m256i index =
        _mm256_setr_epi64x(static_cast<long long>(done + head + 1), 0, static_cast<long long>(done + head + 2), 0);
    const __m256i two = _mm256_setr_epi64x(2, 0, 2, 0);
    const __m256i four = _mm256_setr_epi64x(4, 0, 4, 0);
    std::size_t i = head;
    for (; size - i >= 4; i += 4) {
        std::uint32_t codes;
        std::memcpy(&codes, symbols + i, sizeof codes);
        const __m256i bytes = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(codes)));
        auto* const out = reinterpret_cast<__m256i*>(rows + done + i + 1);
        _mm256_store_si256(out, _mm256_blend_epi32(index, _mm256_permute4x64_epi64(bytes, 0x50), 0xcc));
        _mm256_store_si256(
            out + 1, _mm256_blend_epi32(_mm256_add_epi64(index, two), _mm256_permute4x64_epi64(bytes, 0xfa), 0xcc));
        index = _mm256_add_epi64(index, four);
    }
    write_rows(rows, done + i, symbols + i, size - i);
}

// Four rows per 64-byte store.
[[gnu::target("avx512f")]] void write_rows_64(CostRow* rows, std::uint64_t done, const unsigned char* symbols,
                                              std::size_t size) {
    const std::size_t head = rows_before_boundary(rows + done + 1, size, 4);
    write_rows(rows, done, symbols, head);
    const auto first = static_cast<long long>(done + head + 1);
    __m512i index = _mm512_setr_epi64(first, 0, first + 1, 0, first + 2, 0, first + 3, 0);
    const __m512i step = _mm512_set1_epi64(4);
    const __m512i spread = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    std::size_t i = head;
    for (; size - i >= 4; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, symbols + i, sizeof four);
        // The zero-masked forms: GCC 12 warns that the plain ones read an uninitialised register.
        const __m512i bytes = _mm512_maskz_cvtepu8_epi64(0xff, _mm_cvtsi32_si128(static_cast<int>(four)));
        const __m512i codes = _mm512_maskz_permutexvar_epi64(0xff, spread, bytes);
        _mm512_storeu_si512(rows + done + i + 1, _mm512_mask_blend_epi64(0xaa, index, codes));
        index = _mm512_add_epi64(index, step);
    }
    write_rows(rows, done + i, symbols + i, size - i);
}

#endif

// Not a floor but a measure of one: memset over the rows of each run of symbols, which is what the
// C library takes to be the fastest way to write memory here; only the run's last row is made
// whole, so that the output stays the floor's.
void write_rows_memset(CostRow* rows, std::uint64_t done, const unsigned char* symbols, std::size_t size) {
    if (size == 0) {
        return;
    }
    std::memset(static_cast<void*>(rows + done + 1), 0, size * sizeof(CostRow));
    rows[done + size] = CostRow{{static_cast<Cost>(done + size), symbols[size - 1]}};
}

using RowWriter = void(CostRow* rows, std::uint64_t done, const unsigned char* symbols, std::size_t size);

enum class Stores { widest, one_row, memset };

// The widest stores this processor runs, one row per store, or memset, as `stores` asks.
RowWriter* row_writer(Stores stores) {
    if (stores == Stores::memset) {
        return &write_rows_memset;
    }
#if FLOOR_WIDE_STORES
    __builtin_cpu_init();
    if (stores == Stores::widest && __builtin_cpu_supports("avx512f")) {
        return &write_rows_64;
    }
    if (stores == Stores::widest && __builtin_cpu_supports("avx2")) {
        return &write_rows_32;
    }
#endif
    return &write_rows;
}

// The stores the command line names, if it is one of `floor`, `floor 16` and `floor memset`.
std::optional<Stores> stores_named(int argc, char** argv) {
    if (argc == 1) {
        return Stores::widest;
    }
    if (argc == 2 && std::strcmp(argv[1], "16") == 0) {
        return Stores::one_row;
    }
    if (argc == 2 && std::strcmp(argv[1], "memset") == 0) {
        return Stores::memset;
    }
    return std::nullopt;
}

int fail(const char* message) {
    std::fprintf(stderr, "floor: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Stores> stores = stores_named(argc, argv);
    if (!stores) {
        return fail("usage: floor [16 | memset] < instance");
    }
    RowWriter* const write = row_writer(*stores);
    Reader reader;
    if (reader.buffer == nullptr) {
        return fail("cannot allocate the read buffer");
    }
    const std::optional<Cost> symbol_count = read_number(reader);
    const std::optional<Cost> cross_cost = read_number(reader);
    const std::optional<Cost> switch_cost = read_number(reader);
    if (!symbol_count || !cross_cost || !switch_cost || *symbol_count < 0) {
        return fail("expected three numbers");
    }
    const auto count = static_cast<std::uint64_t>(*symbol_count);

    std::optional<streamcost::RowTable> table = streamcost::RowTable::create(count + 1);
    if (!table) {
        return fail("cannot allocate the table");
    }
    CostRow* const rows = table->rows();
    rows[0] = CostRow{{0, 0}};

    std::uint64_t done = 0;
    if (count != 0 && skip_space(reader)) {
        while (done < count && reader.fill()) {
            const std::size_t available = reader.end - reader.position;
            const std::size_t size = count - done < available ? static_cast<std::size_t>(count - done) : available;
            write(rows, done, reader.buffer + reader.position, size);
            reader.position += size;
            done += size;
        }
    }
    if (done < count) {
        return fail("the input ends before the last symbol");
    }
    std::printf("%lld %lld\n", static_cast<long long>(rows[count].cell[0]),
                static_cast<long long>(rows[count].cell[1]));
    return 0;
}
