#include "run.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/answer_line.hpp"
#include "common/fixed_text.hpp"
#include "costcore/recurrence.hpp"
#include "read_buffer.hpp"
#include "row_table.hpp"
#include "token_reader.hpp"

namespace streamcost {

namespace {

using costcore::Cost;

constexpr std::string_view program = "streamcost";

// Room for the longest failure line: a name, its complaint and the quoted bytes of a number,
// each of them possibly shown as \xHH.
using Message = common::FixedText<256>;

// Why a step could not be taken, as the line that says so; none when it was.
using Failure = std::optional<Message>;

// A failure line starts with the program's name.
Message message(std::string_view text) {
    Message line;
    line.append(program).append(": ").append(text);
    return line;
}

ExitStatus fail(common::Output& errors, Message line) {
    common::write_all(errors, line.end_line().view());
    return ExitStatus::failure;
}

// fail(errors, make_line(arguments...)), out of line: a failure line is a quarter kilobyte, and
// made here it is on the stack only on the way out, never under the frames of the run itself.
template <auto make_line, typename... Arguments>
[[gnu::noinline]] ExitStatus fail_with(common::Output& errors, const Arguments&... arguments) {
    return fail(errors, make_line(arguments...));
}

// In double quotes, each byte as every quoted byte is shown (FixedText::append_escaped).
void append_quoted(Message& line, std::string_view bytes) { line.append('"').append_escaped(bytes).append('"'); }

Message read_failure(int error) {
    Message line = message("cannot read standard input: ");
    line.append(std::strerror(error));
    return line;
}

Message number_failure(std::string_view name, const NumberResult& number, int read_error) {
    Message line = message(name);
    switch (number.error) {
    case NumberError::missing:
        line.append(": expected a number, found the end of the input");
        return line;
    case NumberError::malformed:
        line.append(": expected a number, found ");
        append_quoted(line, number.found.view());
        return line;
    case NumberError::out_of_range:
        line.append(": out of the signed 64-bit range: ");
        append_quoted(line, number.found.view());
        return line;
    case NumberError::read_failed:
    case NumberError::none:
        break;
    }
    return read_failure(read_error);
}

// With the symbols the token held, when there was one: its first bytes, quoted.
Message symbols_failure(std::uint64_t expected, std::uint64_t found, std::string_view token_start) {
    Message line = message("symbols: expected ");
    line.append_decimal(expected).append(", found ").append_decimal(found);
    if (found != 0) {
        line.append(" in ");
        append_quoted(line, token_start);
    }
    return line;
}

struct Instance {
    std::uint64_t symbol_count = 0;
    Cost cross_cost = 0;
    Cost switch_cost = 0;
};

// symbol_count, cross_cost and switch_cost, in that order; symbol_count must not be negative.
Failure read_numbers(TokenReader& reader, Instance& instance) {
    Cost symbol_count = 0;
    const std::pair<std::string_view, Cost*> fields[] = {
        {"symbol_count", &symbol_count},
        {"cross_cost", &instance.cross_cost},
        {"switch_cost", &instance.switch_cost},
    };
    for (const auto& [name, value] : fields) {
        const NumberResult number = reader.read_number();
        if (number.error != NumberError::none) {
            return number_failure(name, number, reader.read_error());
        }
        *value = number.value;
    }
    if (symbol_count < 0) {
        Message line = message("symbol_count must not be negative: ");
        line.append_decimal(symbol_count);
        return line;
    }
    instance.symbol_count = static_cast<std::uint64_t>(symbol_count);
    return std::nullopt;
}

// A row for every prefix of the symbols, row 0 the one before any symbol; none when the memory
// for it cannot be had.
std::optional<RowTable> make_table(const Instance& instance, std::optional<std::uint64_t> memory_bytes) {
    std::optional<RowTable> table = RowTable::create(instance.symbol_count + 1, memory_bytes);
    if (table) {
        table->rows()[0] = costcore::initial_row(instance.switch_cost);
    }
    return table;
}

Message table_failure(const Instance& instance) {
    Message line = message("cannot allocate the table of ");
    line.append_decimal(instance.symbol_count + 1).append(" rows");
    return line;
}

// read_numbers, its failure written to `errors`; false when there was one. Out of line for the
// reason fail_with is.
[[gnu::noinline]] bool numbers_read(TokenReader& reader, Instance& instance, common::Output& errors) {
    if (Failure failure = read_numbers(reader, instance)) {
        fail(errors, *failure);
        return false;
    }
    return true;
}

// Fills rows 1 to symbol_count from the symbol token as it streams through the read buffer, and
// returns how many it filled, fewer when the token or the input ended first or a read failed: the
// token is never kept whole, only its first symbol_count bytes matter, and nothing after them is
// read.
std::uint64_t fill_rows(TokenReader& reader, const Instance& instance, costcore::CostRow* rows) {
    const std::uint64_t wanted = instance.symbol_count;
    std::uint64_t done = 0;
    if (wanted != 0 && reader.skip_white_space()) {
        while (done < wanted) {
            const auto bytes =
                reader.token_bytes(static_cast<std::size_t>(std::min<std::uint64_t>(wanted - done, SIZE_MAX)));
            if (bytes.empty()) {
                break;
            }
            costcore::advance_rows(rows + done, bytes.data(), bytes.size(), instance.cross_cost, instance.switch_cost);
            done += bytes.size();
        }
    }
    return done;
}

ExitStatus print(std::string_view text, common::Output& output, common::Output& errors) {
    if (const int error = common::write_all(output, text); error != 0) {
        Message line = message("cannot write standard output: ");
        line.append(std::strerror(error));
        return fail(errors, line);
    }
    return ExitStatus::success;
}

// The text of --help or --version. Out of line, so that its kilobyte of text is on the stack only
// when it is asked for, not under every run's frames.
[[gnu::noinline]] ExitStatus print_request(common::Request request, common::Output& output, common::Output& errors) {
    // One sentence: the manual page tells the rest.
    static constexpr std::string_view description[] = {
        "Reads an instance from standard input, symbol_count, cross_cost and switch_cost",
        "and a string of symbols, and writes the least cost of a two-state walk over",
        "the first symbol_count symbols.",
    };
    return request == common::Request::help ? print(common::help_text(program, description).view(), output, errors)
                                            : print(common::version_text(program).view(), output, errors);
}

// Reads the instance through a buffer taken from the heap.
ExitStatus solve_from_heap(common::Input& input, common::Output& output, common::Output& errors, Allocate* allocate) {
    const ReadBuffer buffer = ReadBuffer::allocate(allocate);
    if (buffer.span().empty()) {
        return fail_with<message>(errors, std::string_view("cannot allocate the read buffer"));
    }
    return solve_instance(input, output, errors, buffer.span());
}

}  // namespace

ExitStatus solve_instance(common::Input& input, common::Output& output, common::Output& errors,
                          std::span<unsigned char> read_buffer, std::optional<std::uint64_t> memory_bytes) {
    TokenReader reader(input, read_buffer);
    Instance instance;
    if (!numbers_read(reader, instance, errors)) {
        return ExitStatus::failure;
    }
    const std::optional<RowTable> table = make_table(instance, memory_bytes);
    if (!table) {
        return fail_with<table_failure>(errors, instance);
    }
    const std::uint64_t done = fill_rows(reader, instance, table->rows());
    if (reader.read_error() != 0) {
        return fail_with<read_failure>(errors, reader.read_error());
    }
    if (done < instance.symbol_count) {
        return fail_with<symbols_failure>(errors, instance.symbol_count, done, reader.token_start());
    }
    const Cost answer = costcore::final_cost(table->rows()[instance.symbol_count]);
    return print(common::format_answer_line(answer).whole(), output, errors);
}

ExitStatus run_program(const common::CommandLine& command, common::Input& input, common::Output& output,
                       common::Output& errors, Allocate* allocate) {
    switch (command.request) {
    case common::Request::run:
        break;
    case common::Request::help:
    case common::Request::version:
        return print_request(command.request, output, errors);
    case common::Request::unexpected:
        common::report_unexpected_argument(program, command.unexpected, errors);
        return ExitStatus::usage;
    }
    return solve_from_heap(input, output, errors, allocate);
}

}  // namespace streamcost
