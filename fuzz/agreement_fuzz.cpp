// Both programs against the recurrence itself: the fuzz input picks an instance both can read,
// the answer comes from advance_row one symbol at a time, and each program reads the instance in
// a spelling picked from the rest of the input and must print exactly that answer. Every variant
// of the table loop that this processor runs must also write exactly advance_row's rows.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "advance_rows.hpp"
#include "common/answer_line.hpp"
#include "costcore/recurrence.hpp"
#include "fuzz_support.hpp"
#include "in_process.hpp"
#include "linecost/line_syntax.hpp"
#include "linecost/run.hpp"
#include "range_check.hpp"
#include "solvers.hpp"
#include "streamcost/run.hpp"
#include "streamcost/token_reader.hpp"

namespace {

using costcore::Cost;
using fuzz_support::printable;

// For code that runs once for every symbol of an instance and decides nothing worth steering:
// the fuzzer's instrumentation (every comparison traced) would cost most of a long instance's
// time there. flatten inlines what it calls, advance_row among them, so that the same holds for
// that.
#define PER_SYMBOL __attribute__((no_sanitize("coverage"), flatten))

constexpr Cost min_cost = std::numeric_limits<Cost>::min();
constexpr Cost max_cost = std::numeric_limits<Cost>::max();

struct Instance {
    std::size_t symbol_count = 0;
    Cost cross_cost = 0;
    Cost switch_cost = 0;
    std::string symbols;  // at least symbol_count of them, none a white-space byte or the end mark
};

// Both programs' white space, and linecost's end mark: no symbol may be one of them.
bool is_forbidden_symbol(unsigned char byte) { return streamcost::is_white_space(byte) || byte == linecost::end_mark; }

// Moves a forbidden byte to an allowed one (each of them plus 0x40 is a letter or '`').
char allowed_symbol(unsigned char byte) { return static_cast<char>(is_forbidden_symbol(byte) ? byte | 0x40 : byte); }

// For symbols beyond what the fuzz input holds.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
};

// Every choice comes from the fuzz input while it lasts, so that the fuzzer can steer it, and then
// from a generator seeded with a hash of the whole input, so that a short input still picks
// varied spellings instead of always the first one.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : provider_(data, size), random_{hash(data, size)} {}

    template <typename T>
    T in_range(T least, T most) {
        if (provider_.remaining_bytes() != 0) {
            return provider_.ConsumeIntegralInRange<T>(least, most);
        }
        const auto span = static_cast<std::uint64_t>(most) - static_cast<std::uint64_t>(least);
        const std::uint64_t draw = span == ~std::uint64_t{0} ? random_.next() : random_.next() % (span + 1);
        return static_cast<T>(static_cast<std::uint64_t>(least) + draw);
    }

    template <typename T>
    T any() {
        return in_range(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }

    bool flip() { return in_range(0, 1) == 1; }

    // A choice the fuzzer cannot steer: from the generator alone.
    int unsteered(int least, int most) {
        return least + static_cast<int>(random_.next() % static_cast<std::uint64_t>(most - least + 1));
    }

    // Raw bytes from the front of the fuzz input (the choices come from its end), then made up.
    std::string bytes(std::size_t count) {
        std::string text = provider_.ConsumeBytesAsString(std::min(count, provider_.remaining_bytes() / 2));
        std::size_t made = text.size();
        text.resize(count);
        while (made < count) {
            const std::uint64_t draw = random_.next();
            const std::size_t step = std::min<std::size_t>(sizeof draw, count - made);
            std::memcpy(text.data() + made, &draw, step);
            made += step;
        }
        return text;
    }

private:
    static std::uint64_t hash(const std::uint8_t* data, std::size_t size) {
        std::uint64_t value = 0xcbf29ce484222325;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value ^ data[i]) * 0x100000001b3;
        }
        return value;
    }

    FuzzedDataProvider provider_;
    SplitMix random_;
};

// Values where wrapping begins, where the table loop's no-wrap shortcut stops applying (a quarter
// and a half of the range, and the bound for this many steps), and everything else.
Cost pick_cost(Choices& choose, std::size_t symbol_count) {
    // clang-format off
    static constexpr Cost edges[] = {0, 1, -1, max_cost, min_cost, max_cost - 1, min_cost + 1,
                                     Cost{1} << 62, -(Cost{1} << 62), (Cost{1} << 62) - 1,
                                     max_cost / 4, max_cost / 4 + 1, -(max_cost / 4), -(max_cost / 4) - 1,
                                     max_cost / 2, max_cost / 2 + 1, -(max_cost / 2), -(max_cost / 2) - 1};
    // clang-format on
    switch (choose.in_range(0, 5)) {
    case 0:
        return choose.in_range<Cost>(-5, 15);
    case 1:
        return choose.in_range<Cost>(-1000, 1000);
    case 2:
        return edges[choose.in_range<std::size_t>(0, std::size(edges) - 1)];
    case 3: {
        const Cost edge = edges[choose.in_range<std::size_t>(0, std::size(edges) - 1)];
        return costcore::wrapping_add(edge, choose.in_range<Cost>(-3, 3));
    }
    case 4: {
        // A step adds up to |cross_cost| or |2 * switch_cost + 1|: the bound for either, for the
        // whole range or for the 2^62 that the portable blocks stay below.
        const Cost steps =
            (static_cast<Cost>(symbol_count) + choose.in_range<Cost>(1, 4)) * choose.in_range<Cost>(1, 2);
        const Cost limit = choose.flip() ? max_cost : (Cost{1} << 62) - 1;
        const Cost bound = costcore::wrapping_add(limit / steps, choose.in_range<Cost>(-2, 2));
        return choose.flip() ? static_cast<Cost>(0 - static_cast<std::uint64_t>(bound)) : bound;
    }
    default:
        return choose.any<Cost>();
    }
}

// Symbols of '0' and '1' only, or any allowed bytes, with a share of '0' picked too.
PER_SYMBOL std::string pick_symbols(Choices& choose, std::size_t length) {
    const bool binary = choose.flip();
    const auto zero_share = choose.in_range<unsigned>(0, 16);
    std::string symbols = choose.bytes(length);
    for (char& symbol : symbols) {
        const auto byte = static_cast<unsigned char>(symbol);
        if (byte % 16 < zero_share) {
            symbol = '0';
        } else {
            symbol = binary ? "01"[byte >> 7] : allowed_symbol(byte);
        }
    }
    return symbols;
}

// Mostly short instances: a long one costs as much as a hundred short ones. Now and then one of
// any length up to the full table (spread over the powers of two), and now and then one at the
// very top. Whether it is long is not the fuzz input's to say: the fuzzer keeps and mutates the
// inputs that reach the most code, long instances reach a little more, and taken from the input
// they came to be a quarter of all runs.
Instance pick_instance(Choices& choose) {
    Instance instance;
    const int scale = choose.unsteered(0, 127);
    if (scale == 127) {
        instance.symbol_count = linecost::max_symbols - choose.in_range<std::size_t>(0, 2);
    } else if (scale >= 124) {
        const std::size_t most = std::min(linecost::max_symbols, std::size_t{1} << choose.in_range(7, 17));
        instance.symbol_count = choose.in_range<std::size_t>(0, most);
    } else {
        instance.symbol_count = choose.in_range<std::size_t>(0, 64);
    }
    instance.cross_cost = pick_cost(choose, instance.symbol_count);
    instance.switch_cost = pick_cost(choose, instance.symbol_count);
    const std::size_t length = instance.symbol_count + choose.in_range<std::size_t>(0, 8);
    instance.symbols = pick_symbols(choose, length);
    return instance;
}

// The rows of one instance, in a block kept from run to run: a full table is 1.6 MB, and a fresh
// one every run would cost more in page faults than filling it.
std::span<costcore::CostRow> rows_for(std::vector<costcore::CostRow>& block, std::size_t symbol_count) {
    if (block.size() < symbol_count + 1) {
        block.resize(symbol_count + 1);
    }
    return {block.data(), symbol_count + 1};
}

// Every row the slow, plain way: one advance_row per symbol.
PER_SYMBOL std::span<const costcore::CostRow> reference_rows(const Instance& instance) {
    static std::vector<costcore::CostRow> block;
    const std::span<costcore::CostRow> rows = rows_for(block, instance.symbol_count);
    rows[0] = costcore::initial_row(instance.switch_cost);
    for (std::size_t i = 0; i < instance.symbol_count; ++i) {
        rows[i + 1] = costcore::advance_row(rows[i], static_cast<unsigned char>(instance.symbols[i]),
                                            instance.cross_cost, instance.switch_cost);
    }
    return rows;
}

// The first row where `rows` and `expected` differ, or rows.size().
PER_SYMBOL std::size_t first_difference(std::span<const costcore::CostRow> rows,
                                        std::span<const costcore::CostRow> expected) {
    if (std::memcmp(rows.data(), expected.data(), rows.size_bytes()) == 0) {
        return rows.size();
    }
    return static_cast<std::size_t>(std::mismatch(rows.begin(), rows.end(), expected.begin()).first - rows.begin());
}

// Each variant's table against the plain rows. The table starts zeroed but for row 0, as the
// programs' tables do.
void require_variants_agree(const Instance& instance, std::span<const costcore::CostRow> expected) {
    static std::vector<costcore::CostRow> block;
    const auto* symbols = reinterpret_cast<const unsigned char*>(instance.symbols.data());
    const std::span<costcore::CostRow> rows = rows_for(block, instance.symbol_count);
    for (const costcore::AdvanceRowsVariant& variant : costcore::advance_rows_variants()) {
        if (!variant.runs_here) {
            continue;
        }
        std::memset(rows.data(), 0, rows.size_bytes());
        rows[0] = expected[0];
        variant.function(rows.data(), symbols, instance.symbol_count,
                         costcore::StepCosts{instance.cross_cost, instance.switch_cost});
        const std::size_t index = first_difference(rows, expected);
        if (index != rows.size()) {
            const costcore::CostRow& row = rows[index];
            fuzz_support::violation(
                std::string("advance_rows variant ") + std::string(variant.name) + " disagrees with advance_row",
                "symbol_count " + std::to_string(instance.symbol_count) + " cross_cost " +
                    std::to_string(instance.cross_cost) + " switch_cost " + std::to_string(instance.switch_cost) +
                    "\nrow " + std::to_string(index) + " {" + std::to_string(row.cell[0]) + ", " +
                    std::to_string(row.cell[1]) + "}, expected {" + std::to_string(expected[index].cell[0]) + ", " +
                    std::to_string(expected[index].cell[1]) + "}");
        }
    }
}

std::string digits_in_base(std::uint64_t value, unsigned base, bool upper_case) {
    const char* digit_set = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), digit_set[value % base]);
        value /= base;
    } while (value != 0);
    return digits;
}

// The three numbers, in the order both programs read them.
std::array<Cost, 3> numbers_of(const Instance& instance) {
    return {static_cast<Cost>(instance.symbol_count), instance.cross_cost, instance.switch_cost};
}

// --- streamcost's spelling -------------------------------------------------------------------

void append_white_space(std::string& text, Choices& choose, int least, int most) {
    static constexpr std::string_view white = " \t\n\v\f\r";
    for (int count = choose.in_range(least, most); count != 0; --count) {
        text += white[choose.in_range<std::size_t>(0, white.size() - 1)];
    }
}

// Leading zeros, and sometimes a great many: streamcost has no limit on a number's length.
std::size_t pick_zeros(Choices& choose, std::size_t most) {
    if (choose.in_range(0, 7) == 7) {
        return choose.in_range<std::size_t>(0, most);
    }
    return choose.in_range<std::size_t>(0, std::min<std::size_t>(3, most));
}

// A sign only where the value needs or allows one ("-0" and "+0" are both zero).
std::string pick_decimal_sign(Choices& choose, Cost value) {
    if (value < 0) return "-";
    switch (choose.in_range(0, 2)) {
    case 1:
        return "+";
    case 2:
        return value == 0 ? "-" : "";
    default:
        return "";
    }
}

std::string streamcost_number(Choices& choose, Cost value) {
    std::string text = pick_decimal_sign(choose, value);
    text.append(pick_zeros(choose, 300), '0');
    return text + std::to_string(costcore::range_check::magnitude(value));
}

std::string streamcost_spelling(const Instance& instance, Choices& choose) {
    std::string text;
    for (const Cost number : numbers_of(instance)) {
        // White space may stand before the first number and must stand between two.
        const bool first = text.empty();
        append_white_space(text, choose, first ? 0 : 1, first ? 3 : 4);
        text += streamcost_number(choose, number);
    }

    // Nothing after the first symbol_count symbols is read, so anything may follow them. With no
    // symbols to read, the token itself is optional.
    std::string tail;
    if (instance.symbol_count != 0 || choose.flip()) {
        tail = instance.symbols;
    }
    tail += choose.bytes(choose.in_range<std::size_t>(0, 8));
    // The number ends at the first non-digit, so only a digit has to be kept off it.
    const bool may_touch = tail.empty() || tail[0] < '0' || tail[0] > '9';
    append_white_space(text, choose, may_touch ? 0 : 1, 3);
    return text + tail;
}

// --- linecost's spelling ---------------------------------------------------------------------

// Every byte up to 0x20 but the end mark goes before a number; `line_bytes` false leaves out the
// line ends too, for what stays on the line of the numbers.
char pick_separator(Choices& choose, bool line_bytes) {
    for (;;) {
        const auto byte = choose.in_range<unsigned char>(0, 0x20);
        if (byte == linecost::end_mark || (!line_bytes && (byte == '\n' || byte == '\r'))) {
            continue;
        }
        return static_cast<char>(byte);
    }
}

void append_separators(std::string& text, Choices& choose, int least, int most) {
    for (int count = choose.in_range(least, most); count != 0; --count) {
        text += pick_separator(choose, true);
    }
}

// Every base prefix, any sign on a prefixed value (the digits are the two's complement of the
// value, or of its negation after a '-'), leading zeros; never more than the 255 bytes a number's
// run may hold.
std::string linecost_number(Choices& choose, Cost value) {
    static constexpr std::string_view prefixes[] = {"$", "x", "X", "0x", "0X", "%", "&"};
    static constexpr unsigned bases[] = {16, 16, 16, 16, 16, 2, 8};
    constexpr std::size_t max_run = 255;
    const auto form = choose.in_range<std::size_t>(0, std::size(prefixes));
    if (form == std::size(prefixes)) {
        std::string text = pick_decimal_sign(choose, value);
        const std::string digits = std::to_string(costcore::range_check::magnitude(value));
        text.append(pick_zeros(choose, max_run - text.size() - digits.size()), '0');
        return text + digits;
    }
    const bool negated = choose.flip();
    const auto bits = static_cast<std::uint64_t>(value);
    std::string text = negated ? "-" : (choose.flip() ? "+" : "");
    text += prefixes[form];
    const int letter_case = choose.in_range(0, 2);
    std::string digits = digits_in_base(negated ? 0 - bits : bits, bases[form], letter_case == 1);
    if (letter_case == 2) {
        for (char& c : digits) {
            if (c >= 'a' && choose.flip()) c = static_cast<char>(c - 'a' + 'A');
        }
    }
    text.append(pick_zeros(choose, max_run - text.size() - digits.size()), '0');
    return text + digits;
}

std::string_view pick_line_end(Choices& choose) {
    static constexpr std::string_view ends[] = {"\n", "\r\n", "\r"};
    return ends[choose.in_range<std::size_t>(0, std::size(ends) - 1)];
}

constexpr char end_mark = static_cast<char>(linecost::end_mark);

// Bytes that stay on their line: no LF, CR or end mark.
std::string line_text(Choices& choose, std::size_t most) {
    std::string text = choose.bytes(choose.in_range<std::size_t>(0, most));
    for (char& c : text) {
        if (linecost::is_line_stop(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x40);
    }
    return text;
}

std::string linecost_spelling(const Instance& instance, Choices& choose) {
    std::string text;
    for (const Cost number : numbers_of(instance)) {
        append_separators(text, choose, text.empty() ? 0 : 1, 3);
        text += linecost_number(choose, number);
    }
    if (choose.flip()) {
        // Text after the third number, on its line: the number's run ends at a separator.
        text += pick_separator(choose, false);
        text += line_text(choose, 8);
    }
    // With no symbols to read the input may end, or meet the end mark, right here.
    if (instance.symbol_count == 0 && choose.in_range(0, 3) == 0) {
        if (choose.flip()) text += end_mark;
        return text;
    }
    text += pick_line_end(choose);
    text += instance.symbols;
    switch (choose.in_range(0, 3)) {
    case 0:
        return text;  // the end of the input ends the line
    case 1:
        text += end_mark;
        break;
    default:
        text += pick_line_end(choose);
        if (choose.flip()) text += end_mark;
        break;
    }
    return text + choose.bytes(choose.in_range<std::size_t>(0, 8));
}

// --- the runs --------------------------------------------------------------------------------

struct Answer {
    int status;
    std::string out;
    std::string err;
};

Answer answer_of(testing_support::SolveInstance* solve, const std::string& input, std::size_t max_read) {
    testing_support::MemoryInput source(input, {.reads = {max_read}});
    testing_support::MemoryOutput output;
    testing_support::MemoryOutput errors;
    const int status = solve(source, output, errors);
    return {status, output.text, errors.text};
}

void require_answer(std::string_view program, const Instance& instance, const std::string& input, const Answer& answer,
                    const std::string& expected) {
    if (answer.status == 0 && answer.out == expected && answer.err.empty()) {
        return;
    }
    const std::string shown = input.size() <= 600 ? input : input.substr(0, 600) + "...";
    fuzz_support::violation(std::string(program) + " disagrees with the recurrence",
                            "symbol_count " + std::to_string(instance.symbol_count) + " cross_cost " +
                                std::to_string(instance.cross_cost) + " switch_cost " +
                                std::to_string(instance.switch_cost) + "\nexpected \"" + printable(expected) +
                                "\"\ninput \"" + printable(shown) + "\"\nstatus " + std::to_string(answer.status) +
                                " out \"" + printable(answer.out) + "\" err \"" + printable(answer.err) + "\"");
}

int streamcost_solve(common::Input& input, common::Output& output, common::Output& errors) {
    return static_cast<int>(streamcost::solve_instance(input, output, errors, fuzz_support::read_buffer()));
}

// Whole reads half of the time, so that long lines also arrive in one piece.
std::size_t pick_max_read(Choices& choose) {
    return choose.flip() ? testing_support::never : choose.in_range<std::size_t>(1, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choose(data, size);
    const Instance instance = pick_instance(choose);
    const std::span<const costcore::CostRow> rows = reference_rows(instance);
    require_variants_agree(instance, rows);
    const std::string expected = std::to_string(costcore::final_cost(rows.back())) + std::string(common::line_end);

    const std::string stream_input = streamcost_spelling(instance, choose);
    const std::string line_input = linecost_spelling(instance, choose);
    const std::size_t max_read = pick_max_read(choose);
    require_answer("streamcost", instance, stream_input, answer_of(&streamcost_solve, stream_input, max_read),
                   expected);
    require_answer("linecost", instance, line_input,
                   answer_of(&testing_support::solve_with_linecost, line_input, max_read), expected);
    return 0;
}
