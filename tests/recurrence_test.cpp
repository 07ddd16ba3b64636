#include "costcore/recurrence.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "advance_rows.hpp"
#include "block_workspace.hpp"
#include "crossed_blocks.hpp"
#include "range_check.hpp"
#include "variant_names.hpp"

namespace {

using costcore::advance_row;
using costcore::advance_rows;
using costcore::Cost;
using costcore::CostRow;
using costcore::final_cost;
using costcore::initial_row;

constexpr Cost min_cost = std::numeric_limits<Cost>::min();
constexpr Cost max_cost = std::numeric_limits<Cost>::max();
constexpr Cost two_to_62 = Cost{1} << 62;

// The answer the way a program computes it: one advance_row per symbol.
Cost answer(std::string_view symbols, Cost cross_cost, Cost switch_cost) {
    CostRow row = initial_row(switch_cost);
    for (const char symbol : symbols) {
        row = advance_row(row, static_cast<unsigned char>(symbol), cross_cost, switch_cost);
    }
    return final_cost(row);
}

// The answer through the table loop both programs run.
Cost table_answer(std::string_view symbols, Cost cross_cost, Cost switch_cost) {
    std::vector<CostRow> rows(symbols.size() + 1);
    rows[0] = initial_row(switch_cost);
    advance_rows(rows.data(), reinterpret_cast<const unsigned char*>(symbols.data()), symbols.size(), cross_cost,
                 switch_cost);
    return final_cost(rows.back());
}

constexpr Cost worked_example() {
    CostRow row = initial_row(1);
    for (const char symbol : std::string_view("011010")) {
        row = advance_row(row, static_cast<unsigned char>(symbol), 3, 1);
    }
    return final_cost(row);
}
static_assert(worked_example() == 10);

TEST(Recurrence, WorkedExampleRowByRow) {
    const std::string_view symbols = "011010";
    const std::vector<CostRow> expected = {
        {{0, 1}}, {{1, 2}}, {{4, 3}}, {{5, 4}}, {{6, 7}}, {{9, 8}}, {{10, 11}},
    };
    std::vector<CostRow> table(symbols.size() + 1);
    table[0] = initial_row(1);
    advance_rows(table.data(), reinterpret_cast<const unsigned char*>(symbols.data()), symbols.size(), 3, 1);

    CostRow row = initial_row(1);
    for (std::size_t i = 0; i <= symbols.size(); ++i) {
        EXPECT_EQ(row, expected[i]) << "advance_row, row " << i;
        EXPECT_EQ(table[i], expected[i]) << "advance_rows, row " << i;
        if (i < symbols.size()) {
            row = advance_row(row, static_cast<unsigned char>(symbols[i]), 3, 1);
        }
    }
    EXPECT_EQ(final_cost(row), 10);
}

struct AnswerCase {
    std::string symbols;
    Cost cross_cost;
    Cost switch_cost;
    Cost expected;
};

TEST(Recurrence, Answers) {
    const AnswerCase cases[] = {
        // No symbols: the smaller cell of the initial row.
        {"", 5, 7, 0},
        {"", 5, -7, -7},
        {"", 5, min_cost, min_cost},
        // Plain instances.
        {"0000", 10, 3, 4},
        {"1111", 10, 3, 7},
        {"1111", 1, 3, 4},
        {"x", 5, 2, 3},
        {"10101", 1, 1, 5},
        {"010", 2, 5, 4},
        // Every byte but '0' is of kind 1.
        {std::string("\x00\x80\xff 1", 5), 100, 2, 7},
        // cross_cost 0: no candidate pays cross_cost together with a change of state.
        {"11", 0, 0, 0},
        {"01", 0, 0, 1},
        // Negative costs are not corrected.
        {"0", 5, -7, -20},
        {"1", -4, 0, -4},
        // Sums wrap modulo 2^64.
        {"0", two_to_62, two_to_62, min_cost},
        {"1", 1, two_to_62, min_cost + 1},
        {"0", max_cost, 0, 1},
        {"1", 5, max_cost, min_cost},
        {"1", min_cost, 0, min_cost},
        {"0", 5, min_cost, min_cost + 1},
    };
    for (const AnswerCase& c : cases) {
        const std::string label = "symbols=\"" + c.symbols + "\" cross=" + std::to_string(c.cross_cost) +
                                  " switch=" + std::to_string(c.switch_cost);
        EXPECT_EQ(answer(c.symbols, c.cross_cost, c.switch_cost), c.expected) << label;
        EXPECT_EQ(table_answer(c.symbols, c.cross_cost, c.switch_cost), c.expected) << label;
    }
}

// The least cost over every way through the symbols, by trying every sequence of states.
Cost brute_force_least_cost(std::string_view symbols, Cost cross_cost, Cost switch_cost) {
    const std::size_t n = symbols.size();
    Cost best = max_cost;
    for (std::uint32_t states = 0; states < (std::uint32_t{1} << n); ++states) {
        Cost total = 0;
        int state = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int next = static_cast<int>((states >> i) & 1);
            if (next != state) total += switch_cost;
            state = next;
            total += state == costcore::symbol_kind(static_cast<unsigned char>(symbols[i])) ? 1 : cross_cost;
        }
        best = std::min(best, total);
    }
    return best;
}

TEST(Recurrence, EqualsTheLeastCostWhenCostsAreSane) {
    std::mt19937_64 random(20261222);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t length = random() % 13;
        std::string symbols;
        for (std::size_t i = 0; i < length; ++i) symbols += "01x"[random() % 3];
        const Cost cross_cost = 1 + static_cast<Cost>(random() % 12);
        const Cost switch_cost = static_cast<Cost>(random() % 12);
        ASSERT_EQ(answer(symbols, cross_cost, switch_cost), brute_force_least_cost(symbols, cross_cost, switch_cost))
            << "symbols=\"" << symbols << "\" cross=" << cross_cost << " switch=" << switch_cost;
    }
}

// Values where wrapping and the in-range shortcut meet.
Cost interesting_cost(std::mt19937_64& random) {
    // clang-format off
    const Cost picks[] = {0, 1, -1, 2, -2, max_cost, min_cost, two_to_62, -two_to_62,
                          two_to_62 - 1, max_cost / 4, max_cost / 4 + 1, -(max_cost / 4) - 1,
                          max_cost / 2, max_cost / 2 + 1, -(max_cost / 2)};
    // clang-format on
    switch (random() % 4) {
    case 0:
        return picks[random() % std::size(picks)];
    case 1:
        return static_cast<Cost>(random());
    case 2:
        return static_cast<Cost>(random() % 2001) - 1000;
    default:
        return costcore::wrapping_add(picks[random() % std::size(picks)], static_cast<Cost>(random() % 7) - 3);
    }
}

TEST(Recurrence, TableLoopMatchesAdvanceRowFromAnyRow) {
    std::mt19937_64 random(7);
    for (int trial = 0; trial < 20000; ++trial) {
        const Cost cross_cost = interesting_cost(random);
        const Cost switch_cost = interesting_cost(random);
        const CostRow start{{interesting_cost(random), interesting_cost(random)}};
        const std::size_t length = random() % 40;
        std::string symbols;
        for (std::size_t i = 0; i < length; ++i) symbols += "01\x80"[random() % 3];

        std::vector<CostRow> rows(length + 1);
        rows[0] = start;
        advance_rows(rows.data(), reinterpret_cast<const unsigned char*>(symbols.data()), length, cross_cost,
                     switch_cost);
        CostRow row = start;
        for (std::size_t i = 0; i < length; ++i) {
            row = advance_row(row, static_cast<unsigned char>(symbols[i]), cross_cost, switch_cost);
            ASSERT_EQ(rows[i + 1], row) << "trial " << trial << " row " << i + 1 << " cross=" << cross_cost
                                        << " switch=" << switch_cost;
        }
    }
}

// --- The range check: how many symbols the blocks may take --------------------------------------

using costcore::range_check::symbols_in_blocks;
using costcore::range_check::whole_range;

constexpr std::uint64_t below_2_62 = (std::uint64_t{1} << 62) - 1;

struct RangeCheckCase {
    const char* label;
    std::uint64_t limit;
    CostRow start;
    std::size_t count;
    Cost cross_cost;
    Cost switch_cost;
    std::size_t block_symbols;
    std::size_t expected;
};

TEST(RangeCheck, SymbolsInBlocksAtEachBound) {
    // clang-format off
    const RangeCheckCase cases[] = {
        {"small costs, every symbol", whole_range, {{0, 0}}, 1000000000, 10, 3, 1, 1000000000},
        {"small costs, whole blocks only", whole_range, {{0, 0}}, 1000000003, 10, 3, 4, 1000000000},
        {"fewer symbols than a block", whole_range, {{0, 0}}, 3, 10, 3, 4, 0},
        {"no symbols", whole_range, {{max_cost, -max_cost}}, 0, 1, 0, 1, 0},
        // The top: the last p + cross_cost from max_cost - 1 is max_cost; one symbol more wraps.
        {"one step to the top", whole_range, {{max_cost - 1, 0}}, 1, 1, 0, 1, 1},
        {"the step past the top", whole_range, {{max_cost - 1, 0}}, 2, 1, 0, 1, 1},
        {"a start at the top", whole_range, {{max_cost, 0}}, 1, 1, 0, 1, 0},
        // The bottom: a step that never goes down keeps even min_cost in range.
        {"a start at the bottom, rising", whole_range, {{min_cost, 0}}, 5, 1, 0, 1, 5},
        {"a start at the bottom, falling", whole_range, {{min_cost, 0}}, 5, -1, 0, 1, 0},
        {"falling to the bottom", whole_range, {{min_cost + 10, 0}}, 12, -1, 0, 1, 10},
        {"falling by two to the bottom", whole_range, {{min_cost + 10, 0}}, 12, -2, 0, 1, 5},
        // cross_cost up to max_cost: no block forms it, but the recurrence does.
        {"cross_cost max_cost", whole_range, {{0, 0}}, 1, max_cost, 0, 1, 1},
        {"cross_cost max_cost, two symbols", whole_range, {{0, 0}}, 2, max_cost, 0, 1, 1},
        {"cross_cost max_cost, from -1", whole_range, {{-1, -1}}, 4, max_cost, 0, 4, 0},
        {"cross_cost max_cost - 3, from 0", whole_range, {{0, 0}}, 4, max_cost - 3, 0, 4, 4},
        {"cross_cost max_cost - 3, from 1", whole_range, {{1, 0}}, 4, max_cost - 3, 0, 4, 0},
        {"cross_cost 10^18, a MiB of symbols", whole_range, initial_row(3), std::size_t{1} << 20,
         1000000000000000000, 3, 8, std::size_t{1} << 20},
        {"cross_cost 2^62", whole_range, initial_row(3), 1000000, two_to_62, 3, 4, 1000000},
        {"cross_cost 2^62, below 2^62", below_2_62, initial_row(3), 1000000, two_to_62, 3, 4, 1000000},
        {"cross_cost min_cost, from 0", whole_range, {{0, 0}}, 4, min_cost, 0, 1, 1},
        {"cross_cost min_cost, from -1", whole_range, {{-1, 0}}, 4, min_cost, 0, 1, 0},
        {"cross_cost min_cost + 1, from 0", whole_range, {{0, 0}}, 4, min_cost + 1, 0, 1, 1},
        // switch_cost: 2 * switch_cost + 1 must be formed, and every step may rise by switch_cost + 1.
        {"the largest switch_cost", whole_range, {{0, 0}}, 1, 1, two_to_62 - 1, 1, 1},
        {"one past the largest switch_cost", whole_range, {{0, 0}}, 1, 1, two_to_62, 1, 0},
        {"the smallest switch_cost", whole_range, {{0, 0}}, 1, 1, -two_to_62, 1, 1},
        {"one below the smallest switch_cost", whole_range, {{0, 0}}, 1, 1, -two_to_62 - 1, 1, 0},
        {"switch_cost 2^61, three symbols", whole_range, {{0, 0}}, 3, 1, two_to_62 / 2, 1, 2},
        // The tables: block_symbols steps of 1, switch_cost + 1 or m = min(cross_cost,
        // 2 * switch_cost + 1) must stay within the limit, even where the sums from the row do.
        {"switch_cost + 1 of 2^60 - 1, below 2^62", below_2_62, {{0, 0}}, 4, 3, two_to_62 / 4 - 2, 4, 4},
        {"m of 2^60 - 1, below 2^62", below_2_62, {{0, 0}}, 4, two_to_62 / 4 - 1, two_to_62 / 8, 4, 4},
        {"m of 2^60, below 2^62", below_2_62, {{0, 0}}, 4, two_to_62 / 4, two_to_62 / 8, 4, 0},
        {"m of -2^60, below 2^62", below_2_62, {{two_to_62 / 2, two_to_62 / 2}}, 4, -(two_to_62 / 4), 0, 4, 4},
        {"m of -2^60 - 1, below 2^62", below_2_62, {{two_to_62 / 2, two_to_62 / 2}}, 4, -(two_to_62 / 4) - 1, 0, 4,
         0},
        {"m of 2^60 - 1, blocks of 8", whole_range, {{0, 0}}, 8, two_to_62 / 4 - 1, two_to_62 / 8, 8, 8},
        {"m of 2^60, blocks of 8", whole_range, {{0, 0}}, 8, two_to_62 / 4, two_to_62 / 8, 8, 0},
        {"m of -2^60, blocks of 8", whole_range, {{two_to_62, two_to_62}}, 8, -(two_to_62 / 4), 0, 8, 8},
        {"m of -2^60 - 1, blocks of 8", whole_range, {{two_to_62, two_to_62}}, 8, -(two_to_62 / 4) - 1, 0, 8, 0},
        // A variant's own limit bounds the blocks' sums, not p + cross_cost.
        {"below 2^62: at the limit", below_2_62, {{two_to_62 - 5, 0}}, 4, 1, 0, 4, 4},
        {"below 2^62: one past it", below_2_62, {{two_to_62 - 4, 0}}, 4, 1, 0, 4, 0},
        {"below 2^62: blocks and more", below_2_62, {{two_to_62 - 9, 0}}, 13, 1, 0, 4, 8},
        {"below 2^62: the bottom", below_2_62, {{-two_to_62 + 8, 0}}, 8, -1, 0, 4, 8},
        {"below 2^62: past the bottom", below_2_62, {{-two_to_62 + 7, 0}}, 8, -1, 0, 4, 4},
        {"below 2^62: a start under it, rising", below_2_62, {{-two_to_62 - 1, 0}}, 8, 1, 0, 4, 8},
        {"below 2^62: a start further under it", below_2_62, {{-two_to_62 - 2, 0}}, 8, 1, 0, 4, 0},
    };
    // clang-format on
    for (const RangeCheckCase& c : cases) {
        EXPECT_EQ(symbols_in_blocks(c.limit, c.start, c.count, {c.cross_cost, c.switch_cost}, c.block_symbols),
                  c.expected)
            << c.label;
    }
}

// --- Every variant of advance_rows against advance_row -----------------------------------------

using costcore::AdvanceRowsFunction;
using costcore::AdvanceRowsVariant;

constexpr Cost poison = 0x5a5a5a5a5a5a5a5a;

// Rows starting `offset_cells` eight-byte cells past a 64-byte boundary, every cell poisoned, with
// room for `guard_rows` more rows after the ones asked for.
class RowBuffer {
public:
    static constexpr std::size_t guard_rows = 4;

    RowBuffer(std::size_t row_count, std::size_t offset_cells)
        : storage_((row_count + guard_rows) * sizeof(CostRow) + 64 + offset_cells * sizeof(Cost)) {
        void* start = storage_.data();
        std::size_t space = storage_.size();
        std::align(64, 1, start, space);
        rows_ = reinterpret_cast<CostRow*>(static_cast<unsigned char*>(start) + offset_cells * sizeof(Cost));
        for (std::size_t i = 0; i < row_count + guard_rows; ++i) {
            new (rows_ + i) CostRow{{poison, poison}};
        }
    }
    CostRow* rows() const { return rows_; }

private:
    std::vector<unsigned char> storage_;
    CostRow* rows_ = nullptr;
};

// `size` bytes from a 64-byte boundary, allocated for exactly that many.
class SymbolBuffer {
public:
    explicit SymbolBuffer(std::size_t size)
        : bytes_(static_cast<unsigned char*>(::operator new(std::max<std::size_t>(size, 1), alignment))) {}
    ~SymbolBuffer() { ::operator delete(bytes_, alignment); }
    SymbolBuffer(const SymbolBuffer&) = delete;
    SymbolBuffer& operator=(const SymbolBuffer&) = delete;
    unsigned char* bytes() const { return bytes_; }

private:
    static constexpr std::align_val_t alignment{64};
    unsigned char* bytes_;
};

struct RunCase {
    CostRow start;
    std::string symbols;
    Cost cross_cost;
    Cost switch_cost;
    std::size_t row_offset_cells = 0;  // 0 to 3: where the rows start against a 32-byte boundary
    std::size_t symbol_offset = 0;     // 0 to 63: where the symbols start against a 64-byte boundary
};

std::string describe(const RunCase& c) {
    return "start={" + std::to_string(c.start.cell[0]) + ", " + std::to_string(c.start.cell[1]) +
           "} length=" + std::to_string(c.symbols.size()) + " cross=" + std::to_string(c.cross_cost) +
           " switch=" + std::to_string(c.switch_cost) + " row_offset=" + std::to_string(c.row_offset_cells) +
           " symbol_offset=" + std::to_string(c.symbol_offset);
}

// What each variant's blocks take: the range its minimum holds on, and the symbols of a block, in
// a call shorter than crossed_blocks::fewest_symbols and in a longer one.
struct BlockShape {
    std::string_view variant;
    std::uint64_t limit;
    std::size_t block_symbols;
    std::size_t long_call_block_symbols;
};
constexpr BlockShape block_shapes[] = {
    {"portable", below_2_62, 4, 4},
    {"sse4.2", whole_range, 4, 4},
    {"avx2", whole_range, 4, 8},
    {"avx512", whole_range, 4, 8},
};

const BlockShape* block_shape(std::string_view variant) {
    for (const BlockShape& shape : block_shapes) {
        if (shape.variant == variant) {
            return &shape;
        }
    }
    return nullptr;
}

// How a test calls a variant: from its own thread; from a thread with a stack of 16 KiB, the least
// the programs run under; or while another call holds the blocks' workspace (block_workspace.hpp),
// so that the call takes the blocks of four, with their tables on its own stack.
enum class Call { here, small_stack, workspace_taken };

// How many symbols of `c` the range check lets the blocks of `variant` take.
std::size_t proven_block_symbols(const BlockShape& shape, const RunCase& c, Call call) {
    const std::size_t count = c.symbols.size();
    const bool eight = count >= costcore::crossed_blocks::fewest_symbols && call != Call::workspace_taken;
    const std::size_t block_symbols = eight ? shape.long_call_block_symbols : shape.block_symbols;
    return symbols_in_blocks(shape.limit, c.start, count, {c.cross_cost, c.switch_cost}, block_symbols);
}

struct VariantCall {
    AdvanceRowsFunction* function;
    CostRow* rows;
    const unsigned char* symbols;
    std::size_t count;
    Cost cross_cost;
    Cost switch_cost;
    std::size_t blocked = 0;
};

void* make_call(void* argument) {
    VariantCall& call = *static_cast<VariantCall*>(argument);
    call.blocked =
        call.function(call.rows, call.symbols, call.count, costcore::StepCosts{call.cross_cost, call.switch_cost});
    return nullptr;
}

constexpr std::size_t small_stack_bytes = 16 * 1024;

// The stack of the thread below: small_stack_bytes, or the least the C library allows a thread
// where that is more (128 KiB on aarch64, whose pages may be 64 KiB).
std::size_t thread_stack_bytes() {
    const long least = ::sysconf(_SC_THREAD_STACK_MIN);
    return std::max(small_stack_bytes, least > 0 ? static_cast<std::size_t>(least) : std::size_t{0});
}

// Makes the call from a new thread whose stack is thread_stack_bytes(); false when no such thread
// could be made.
bool call_on_small_stack(VariantCall& call) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, thread_stack_bytes()) == 0 &&
                      pthread_create(&thread, &attributes, &make_call, &call) == 0;
    pthread_attr_destroy(&attributes);
    return made && pthread_join(thread, nullptr) == 0;
}

std::size_t call_variant(VariantCall call, Call how) {
    if (how == Call::small_stack) {
        EXPECT_TRUE(call_on_small_stack(call)) << "no thread with a stack of " << thread_stack_bytes() << " bytes";
        return call.blocked;
    }
    if (how == Call::workspace_taken) {
        const costcore::WorkspaceLease held_elsewhere;
        EXPECT_NE(held_elsewhere.workspace(), nullptr) << "the workspace was taken already";
        make_call(&call);
        EXPECT_EQ(costcore::WorkspaceLease().workspace(), nullptr)
            << "a call that found the workspace taken gave it back to the next one";
        return call.blocked;
    }
    return call.function(call.rows, call.symbols, call.count, costcore::StepCosts{call.cross_cost, call.switch_cost});
}

// Empty when `variant` writes exactly the rows advance_row gives and nothing past them, and its
// blocks take every symbol the range check proves; else what differs first.
std::string first_difference(const AdvanceRowsVariant& variant, const RunCase& c, Call how = Call::here) {
    const BlockShape* const shape = block_shape(variant.name);
    if (shape == nullptr) {
        return "no block shape in this test for the variant";
    }
    const std::size_t count = c.symbols.size();
    RowBuffer buffer(count + 1, c.row_offset_cells);
    CostRow* const rows = buffer.rows();
    rows[0] = c.start;
    // The symbols end where their allocation ends, so that the sanitizer build reports a read past
    // the last one.
    const SymbolBuffer storage(c.symbol_offset + count);
    unsigned char* const symbols = storage.bytes() + c.symbol_offset;
    std::copy(c.symbols.begin(), c.symbols.end(), symbols);

    const std::size_t blocked =
        call_variant(VariantCall{variant.function, rows, symbols, count, c.cross_cost, c.switch_cost}, how);

    CostRow expected = c.start;
    for (std::size_t i = 0; i <= count; ++i) {
        if (rows[i] != expected) {
            return "row " + std::to_string(i) + " is {" + std::to_string(rows[i].cell[0]) + ", " +
                   std::to_string(rows[i].cell[1]) + "}, advance_row gives {" + std::to_string(expected.cell[0]) +
                   ", " + std::to_string(expected.cell[1]) + "}";
        }
        if (i < count) {
            expected = advance_row(expected, symbols[i], c.cross_cost, c.switch_cost);
        }
    }
    for (std::size_t i = count + 1; i < count + 1 + RowBuffer::guard_rows; ++i) {
        if (rows[i] != CostRow{{poison, poison}}) {
            return "row " + std::to_string(i) + " past the last was written";
        }
    }
    if (blocked != proven_block_symbols(*shape, c, how)) {
        return "the blocks took " + std::to_string(blocked) + " symbols, the range check proves " +
               std::to_string(proven_block_symbols(*shape, c, how));
    }
    return "";
}

// Each test below runs once for every variant in the table, named after it; a variant this
// processor cannot run is skipped.
class AdvanceRowsVariants : public testing_support::VariantTest<costcore::AdvanceRowsFunction> {
protected:
    void expect_agrees(const RunCase& c, Call how = Call::here) const {
        EXPECT_EQ(first_difference(GetParam(), c, how), "") << GetParam().name << ": " << describe(c);
    }
};

// Lengths at the edges of a block of 4 symbols and of a kind word of 64.
// clang-format off
constexpr std::size_t edge_lengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,   15,  16,  17,  31,  32,  33,
                                        63, 64, 65, 67, 68, 69, 71, 127, 128, 129, 131, 132, 255, 256, 257};
// clang-format on

std::string random_symbols(std::mt19937_64& random, std::size_t length) {
    std::string symbols;
    for (std::size_t i = 0; i < length; ++i) symbols += "01\x80"[random() % 3];
    return symbols;
}

TEST_P(AdvanceRowsVariants, MatchesAdvanceRowForAnyCostsAndLengths) {
    std::mt19937_64 random(11);
    for (int trial = 0; trial < 6000; ++trial) {
        const std::size_t length = trial % 2 == 0 ? edge_lengths[random() % std::size(edge_lengths)] : random() % 300;
        RunCase c{CostRow{{interesting_cost(random), interesting_cost(random)}},
                  random_symbols(random, length),
                  interesting_cost(random),
                  interesting_cost(random),
                  random() % 4,
                  random() % 64};
        if (trial % 3 == 0) {
            // Costs small enough for the blocked loop, from a start row near 0.
            c.start = CostRow{{static_cast<Cost>(random() % 2001) - 1000, static_cast<Cost>(random() % 2001) - 1000}};
            c.cross_cost = static_cast<Cost>(random() % 2001) - 1000;
            c.switch_cost = static_cast<Cost>(random() % 2001) - 1000;
        }
        expect_agrees(c);
    }
}

TEST_P(AdvanceRowsVariants, RowsAndSymbolsAtEveryAlignment) {
    std::mt19937_64 random(12);
    const std::string symbols = random_symbols(random, 133);
    for (std::size_t row_offset = 0; row_offset < 4; ++row_offset) {
        for (std::size_t symbol_offset = 0; symbol_offset < 64; ++symbol_offset) {
            expect_agrees(RunCase{initial_row(2), symbols, 3, 2, row_offset, symbol_offset});
        }
    }
}

// One symbol unlike the rest at every offset of two kind words and a few blocks more, with bytes
// that differ from '0' in a single bit (or are '0' with the high bit set): the kinds are read 64 at
// a time, a bit per byte.
TEST_P(AdvanceRowsVariants, OneOddSymbolAtEveryOffset) {
    const std::string near_zero = std::string("\x00\x10\x20\x31\x38\x70\xb0\xff/1", 10);
    for (const char other : near_zero) {
        for (const bool odd_is_zero : {false, true}) {
            for (std::size_t offset = 0; offset < 140; ++offset) {
                std::string symbols(140, odd_is_zero ? other : '0');
                symbols[offset] = odd_is_zero ? '0' : other;
                expect_agrees(RunCase{initial_row(2), symbols, 3, 2});
            }
        }
    }
}

struct EdgeCase {
    Cost cross_cost;
    Cost switch_cost;
};

// The farthest a start cell may lie from 0 on the side of `sign`, beside `near`, for the range
// check with `limit` to prove all `length` symbols one at a time; 0 where no start row is too far
// (a row that never falls is never too low) or where even 0 is.
Cost farthest_start(std::uint64_t limit, Cost sign, Cost near, std::size_t length, EdgeCase edge) {
    const auto proves_all = [&](Cost far) {
        return symbols_in_blocks(limit, CostRow{{far, near}}, length, {edge.cross_cost, edge.switch_cost}, 1) == length;
    };
    Cost inside = 0;
    Cost outside = sign * max_cost;
    if (!proves_all(inside) || proves_all(outside)) {
        return 0;
    }
    while (outside - inside != sign) {
        const Cost middle = inside + (outside - inside) / 2;
        (proves_all(middle) ? inside : outside) = middle;
    }
    return inside;
}

// Start rows as far from 0 as the range check allows, and one further (where the check proves
// one symbol fewer); and the same about the 2^62 that the portable blocks stay below. The
// blocked loops' sums come closest to their limits here.
TEST_P(AdvanceRowsVariants, StartRowsAtTheRangeCheckThreshold) {
    // clang-format off
    const EdgeCase costs[] = {
        {3, 2}, {1, 0}, {-5, 7}, {7, -5}, {1000, -1000}, {Cost{1} << 40, 3}, {3, Cost{1} << 40},
        {max_cost / 8, 0}, {-(max_cost / 8), -(max_cost / 16)}, {max_cost / 5, max_cost / 11},
        {two_to_62 / 8, 0}, {-(two_to_62 / 5), two_to_62 / 11}, {1000000000000000000, 3},
        {two_to_62, 3}, {max_cost / 2, 0}, {-1000000000000000000, 3},
    };
    // clang-format on
    std::mt19937_64 random(13);
    for (const EdgeCase& edge : costs) {
        for (const std::uint64_t limit : {whole_range, below_2_62}) {
            for (const std::size_t length : edge_lengths) {
                for (const Cost sign : {Cost{1}, Cost{-1}}) {
                    const Cost near = static_cast<Cost>(random() % 5) - 2;
                    const Cost reach = farthest_start(limit, sign, near, length, edge);
                    if (reach == 0) {
                        continue;
                    }
                    for (const Cost far : {reach, reach + sign}) {
                        const bool far_first = (random() & 1) != 0;
                        const RunCase c{CostRow{{far_first ? far : near, far_first ? near : far}},
                                        random_symbols(random, length),
                                        edge.cross_cost,
                                        edge.switch_cost,
                                        random() % 4,
                                        random() % 64};
                        const std::size_t proven =
                            symbols_in_blocks(limit, c.start, length, {c.cross_cost, c.switch_cost}, 1);
                        EXPECT_TRUE(far == reach ? proven == length : proven < length)
                            << "limit=" << limit << " proven=" << proven << " " << describe(c);
                        expect_agrees(c);
                    }
                }
            }
        }
    }
}

// Each path a variant can take, at its edges: the blocks, the portable variant's steps where sums
// stay in range but the blocks' may reach 2^62 (the others take their blocks there), and the
// wrapping loop.
TEST_P(AdvanceRowsVariants, EachPathAtItsEdges) {
    struct PathCase {
        const char* path;
        CostRow start;
        std::string symbols;
        std::size_t below_2_62;  // how many symbols blocks whose sums stay below 2^62 may take
        std::size_t in_range;    // how many symbols no candidate leaves the signed 64-bit range over
    };
    const PathCase cases[] = {
        {"blocks, the largest sums below 2^62", {{two_to_62 - 5, 0}}, "1111", 4, 4},
        {"in range, at 2^62", {{two_to_62 - 4, 0}}, "1111", 0, 4},
        {"in range, at 2^62, blocks and more", {{two_to_62 - 5, 0}}, "0110100111", 4, 10},
        {"in range, at the top", {{max_cost - 4, 0}}, "1111", 0, 4},
        {"wrapping, one past the top", {{max_cost - 4, 0}}, "11111", 0, 4},
        {"wrapping from the first symbol", {{max_cost, 0}}, "11111", 0, 0},
    };
    for (const PathCase& c : cases) {
        const std::size_t count = c.symbols.size();
        EXPECT_EQ(symbols_in_blocks(below_2_62, c.start, count, {1, 0}, 4), c.below_2_62) << c.path;
        EXPECT_EQ(costcore::range_check::steps_without_wrap(c.start, count, {1, 0}), c.in_range) << c.path;
        expect_agrees(RunCase{c.start, c.symbols, 1, 0});
    }
}

// Calls long enough for the blocks of eight symbols (crossed_blocks.hpp), ending at the edges of a
// block of eight and of a kind word, and just short of the first length that takes them (blocks of
// four there); costs for the blocks, for the wrapping loop after a run that may wrap, and any.
TEST_P(AdvanceRowsVariants, CallsLongEnoughForBlocksOfEight) {
    constexpr std::size_t fewest = costcore::crossed_blocks::fewest_symbols;
    const std::size_t lengths[] = {fewest - 1,  fewest,      fewest + 1,  fewest + 7,  fewest + 8, fewest + 9,
                                   fewest + 63, fewest + 64, fewest + 65, fewest + 71, fewest + 72};
    // clang-format off
    const EdgeCase costs[] = {
        {3, 1}, {3, 2}, {-5, 7}, {7, -5}, {1000, -1000}, {Cost{1} << 40, 3},
        {max_cost / (4 * static_cast<Cost>(fewest)), 0},      // the largest sums near the top
        {two_to_62 + 3, two_to_62 - 5},                        // every step wraps
    };
    // clang-format on
    std::mt19937_64 random(14);
    for (const std::size_t length : lengths) {
        for (const EdgeCase& edge : costs) {
            expect_agrees(RunCase{initial_row(edge.switch_cost), random_symbols(random, length), edge.cross_cost,
                                  edge.switch_cost, random() % 4, random() % 64});
        }
        expect_agrees(RunCase{CostRow{{interesting_cost(random), interesting_cost(random)}},
                              random_symbols(random, length), interesting_cost(random), interesting_cost(random),
                              random() % 4, random() % 64});
    }
}

// Long calls from start rows as far from 0 as the range check allows, and one further: there the
// blocks of eight stop short of the end, and the last block's sums and the products of eight
// symbols come closest to the top or the bottom of the range.
TEST_P(AdvanceRowsVariants, BlocksOfEightAtTheRangeCheckThreshold) {
    constexpr std::size_t fewest = costcore::crossed_blocks::fewest_symbols;
    const EdgeCase costs[] = {{3, 1}, {-5, 7}, {7, -5}, {1000000000000000000, 3}, {-1000000, 2}};
    std::mt19937_64 random(16);
    for (const EdgeCase& edge : costs) {
        for (const std::size_t length : {fewest, fewest + 7, fewest + 64}) {
            for (const Cost sign : {Cost{1}, Cost{-1}}) {
                const Cost near = static_cast<Cost>(random() % 5) - 2;
                const Cost reach = farthest_start(whole_range, sign, near, length, edge);
                if (reach == 0) {
                    continue;
                }
                for (const Cost far : {reach, reach + sign}) {
                    expect_agrees(RunCase{CostRow{{far, near}}, random_symbols(random, length), edge.cross_cost,
                                          edge.switch_cost, random() % 4, random() % 64});
                }
            }
        }
    }
}

// Calls at the blocks of eight's threshold and past it, in each path (the blocks, the huge
// cross_cost, the wrapping loop), made as `how` says.
void expect_agrees_at_the_threshold(const AdvanceRowsVariant& variant, Call how, std::uint64_t seed) {
    constexpr std::size_t fewest = costcore::crossed_blocks::fewest_symbols;
    const EdgeCase costs[] = {{3, 1}, {1000000000000000000, 3}, {two_to_62 + 3, two_to_62 - 5}};
    std::mt19937_64 random(seed);
    for (const std::size_t length : {fewest - 1, fewest, fewest + 9, fewest + 100}) {
        for (const EdgeCase& edge : costs) {
            const RunCase c{initial_row(edge.switch_cost),
                            random_symbols(random, length),
                            edge.cross_cost,
                            edge.switch_cost,
                            random() % 4,
                            random() % 64};
            EXPECT_EQ(first_difference(variant, c, how), "") << variant.name << ": " << describe(c);
        }
    }
}

// From a thread with the least stack the programs run under.
TEST_P(AdvanceRowsVariants, FromAThreadWithASmallStack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs far more stack than " << small_stack_bytes << " bytes";
#endif
    expect_agrees_at_the_threshold(GetParam(), Call::small_stack, 18);
}

// While another call holds the blocks' workspace, so that the blocks of four take the symbols.
TEST_P(AdvanceRowsVariants, WhileTheWorkspaceIsTaken) {
    expect_agrees_at_the_threshold(GetParam(), Call::workspace_taken, 19);
}

// --- The exact edges of the range -------------------------------------------------------------
//
// Both bounds of the range check are reached, so a check one step too loose lets the blocks run
// over a sum that wraps, and one too tight keeps them from symbols they could take.

// From {h, h} with switch_cost 0 row i is {h + i, h + i}, whatever the symbols, and with h =
// beyond the largest candidate for row `edge` is p + cross_cost = max_cost + beyond.
RunCase largest_candidate_at(std::size_t edge, std::size_t count, Cost beyond, std::mt19937_64& random) {
    return RunCase{CostRow{{beyond, beyond}},
                   random_symbols(random, count),
                   max_cost - static_cast<Cost>(edge - 1),
                   0,
                   random() % 4,
                   random() % 64};
}

// With '0' symbols, cross_cost -K and switch_cost s, the cheapest way stays in state 1: row i's
// cell 1 is s + i * cross_cost, which is min_cost - beyond at row `edge` for s = edge * K - 2^63
// - beyond. K is the least for which 2 * s + 1 > cross_cost: a sum p + 2 * s + 1 then stays in
// range where p + cross_cost first falls out of it, so the blocks (which take the smaller of the
// two) would pick another candidate than the recurrence.
RunCase smallest_candidate_at(std::size_t edge, std::size_t count, Cost beyond, std::mt19937_64& random) {
    // K * (2 * edge + 1) > 2^64 + 2 * beyond - 1, in 64 bits: 2^64 - 1 = all_ones.
    const std::uint64_t all_ones = ~std::uint64_t{0};
    const std::uint64_t divisor = 2 * edge + 1;
    const auto extra = static_cast<std::uint64_t>(2 * beyond);
    const std::uint64_t k = all_ones / divisor + (all_ones % divisor + extra) / divisor + 1;
    const auto switch_cost =
        static_cast<Cost>(edge * k - (std::uint64_t{1} << 63) - static_cast<std::uint64_t>(beyond));
    return RunCase{initial_row(switch_cost),
                   std::string(count, '0'),
                   -static_cast<Cost>(k),
                   switch_cost,
                   random() % 4,
                   random() % 64};
}

TEST_P(AdvanceRowsVariants, LargestAndSmallestCandidateAtTheEdge) {
    constexpr std::size_t edges[] = {1,  2,  3,  4,  5,  7,  8,   9,   15,  16,  17,
                                     31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256};
    std::mt19937_64 random(14);
    for (const std::size_t edge : edges) {
        for (const std::size_t past : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            for (const Cost beyond : {Cost{0}, Cost{1}}) {
                for (const RunCase& c : {largest_candidate_at(edge, edge + past, beyond, random),
                                         smallest_candidate_at(edge, edge + past, beyond, random)}) {
                    // The check proves the symbols up to the edge, and one fewer past it.
                    const std::size_t proven = edge - static_cast<std::size_t>(beyond);
                    EXPECT_EQ(costcore::range_check::steps_without_wrap(c.start, c.symbols.size(),
                                                                        {c.cross_cost, c.switch_cost}),
                              proven)
                        << describe(c);
                    expect_agrees(c);
                }
            }
        }
    }
}

// Every pattern of eight kinds, as blocks of eight see them: each of the 256 bytes' patterns in
// turn, then the same stream with every byte value as a symbol.
TEST_P(AdvanceRowsVariants, EveryPatternOfEightKinds) {
    const std::size_t length = costcore::crossed_blocks::fewest_symbols + 8 * 256;
    std::string patterns(length, '0');
    std::string any_bytes(length, '0');
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t pattern = (i / 8) % 256;
        patterns[i] = (pattern >> (i % 8)) & 1 ? '1' : '0';
        any_bytes[i] = patterns[i] == '0' ? '0' : static_cast<char>(i * 37 % 256 == '0' ? 0xb0 : i * 37 % 256);
    }
    const EdgeCase costs[] = {{3, 1}, {1, 0}, {0, 0}, {-3, 2}, {5, -7}, {1000, 999}};
    for (const EdgeCase& edge : costs) {
        expect_agrees(RunCase{initial_row(edge.switch_cost), patterns, edge.cross_cost, edge.switch_cost});
        expect_agrees(RunCase{initial_row(edge.switch_cost), any_bytes, edge.cross_cost, edge.switch_cost});
    }
}

// The wrapping loop over random 64-bit costs and start rows, and any byte as a symbol.
TEST_P(AdvanceRowsVariants, WrappingStepsForRandomCostsAndAnyByte) {
    std::mt19937_64 random(15);
    for (int trial = 0; trial < 2000; ++trial) {
        std::string symbols(random() % 200, '0');
        for (char& symbol : symbols) {
            symbol = static_cast<char>(random() % 4 == 0 ? '0' : random() % 256);
        }
        expect_agrees(RunCase{CostRow{{static_cast<Cost>(random()), static_cast<Cost>(random())}}, symbols,
                              static_cast<Cost>(random()), static_cast<Cost>(random()), random() % 4, random() % 64});
    }
}

INSTANTIATE_TEST_SUITE_P(, AdvanceRowsVariants,
                         ::testing::ValuesIn(costcore::advance_rows_variants().begin(),
                                             costcore::advance_rows_variants().end()),
                         testing_support::variant_test_name<costcore::AdvanceRowsFunction>);

}  // namespace
