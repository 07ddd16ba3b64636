// The floor for streamcost: the work that any program answering an instance this way has to do.
// It reads standard input with large read(2) calls, makes its table exactly as streamcost does
// (the same RowTable), and writes one 16-byte row per symbol, but runs no recurrence: row i holds
// {i, symbol i - 1}, made from its own index and symbol alone, so that no row waits for another and
// the stores go as fast as the memory system takes them. It prints the last row, so that
// bench/run.sh can check it against the file (the symbol count, and the code of the last symbol).
//
// It trusts its input, the files make_instance writes: three numbers, white space, the symbols.
// No error message, no white-space scan of the symbol token: those are streamcost's own costs.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "costcore/recurrence.hpp"
#include "streamcost/row_table.hpp"

namespace {

using costcore::Cost;
using costcore::CostRow;

// The same buffer size as streamcost's reader, so both make the same number of read calls.
constexpr std::size_t buffer_size = std::size_t{1} << 20;

struct Reader {
    std::unique_ptr<unsigned char[]> buffer = std::make_unique_for_overwrite<unsigned char[]>(buffer_size);
    std::size_t position = 0;
    std::size_t end = 0;

    // False at the end of the input; a failed read ends the program.
    bool fill() {
        if (position < end) {
            return true;
        }
        ssize_t count = 0;
        do {
            count = ::read(0, buffer.get(), buffer_size);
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

// Writes rows[done + 1 ..] for a run of symbols.
void write_rows(CostRow* rows, std::uint64_t done, const unsigned char* symbols, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        rows[done + i + 1] = CostRow{{static_cast<Cost>(done + i + 1), symbols[i]}};
    }
}

int fail(const char* message) {
    std::fprintf(stderr, "floor: %s\n", message);
    return 1;
}

}  // namespace

int main() {
    Reader reader;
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
            const std::size_t size =
                count - done < available ? static_cast<std::size_t>(count - done) : available;
            write_rows(rows, done, reader.buffer.get() + reader.position, size);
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
