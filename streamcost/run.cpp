#include "run.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "costcore/answer_line.hpp"
#include "costcore/fixed_text.hpp"
#include "costcore/recurrence.hpp"
#include "row_table.hpp"
#include "token_reader.hpp"

namespace streamcost {

namespace {

using costcore::Cost;

constexpr std::string_view program = "streamcost";

// Room for the longest failure line: a name, its complaint and the quoted bytes of a number,
// each of them possibly shown as \xHH.
using Message = costcore::FixedText<256>;

// A failure line starts with the program's name.
Message message(std::string_view text) {
    Message line;
    line.append(program).append(": ").append(text);
    return line;
}

ExitStatus fail(costcore::Output& errors, Message& line) {
    costcore::write_all(errors, line.end_line().view());
    return ExitStatus::failure;
}

// Printable ASCII as it is, every other byte as \xHH, in double quotes.
void append_quoted(Message& line, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    line.append('"');
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            line.append(c);
        } else {
            line.append("\\x").append(hex[byte >> 4]).append(hex[byte & 0xf]);
        }
    }
    line.append('"');
}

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
    Cost symbol_count;
    Cost cross_cost;
    Cost switch_cost;
};

// The buffer the input is read through. Its bytes are not zeroed: only bytes that a read has
// filled are ever looked at, and zeroing would touch all its pages, which costs more than
// reading a small instance.
class ReadBuffer {
public:
    ReadBuffer(const BufferSource& source, void* block, std::size_t size) noexcept
        : source_(source), block_(block), size_(block != nullptr ? size : 0) {}
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() {
        if (block_ != nullptr) {
            source_.release(block_);
        }
    }

    std::span<unsigned char> span() const noexcept { return {static_cast<unsigned char*>(block_), size_}; }

private:
    const BufferSource& source_;
    void* block_;
    std::size_t size_;
};

// The size to try after `size` failed, or 0 when there is none.
constexpr std::size_t smaller_read_buffer(std::size_t size) noexcept {
    return size / 2 >= smallest_read_buffer ? size / 2 : 0;
}

// Large reads are what make a long symbol token fast, but a smaller buffer costs nothing else:
// when memory is short, half the size is tried, and half again, down to one page. Empty when not
// even that can be had.
ReadBuffer allocate_read_buffer(const BufferSource& source) noexcept {
    std::size_t size = largest_read_buffer;
    void* block = source.allocate(size);
    while (block == nullptr && (size = smaller_read_buffer(size)) != 0) {
        block = source.allocate(size);
    }
    return ReadBuffer(source, block, size);
}

// malloc, not new (std::nothrow): libstdc++ makes the latter from the throwing new, and when
// memory is short the exception itself may not be had, which ends the process in std::terminate.
void* heap_allocate(std::size_t size) noexcept { return std::malloc(size); }
void heap_release(void* block) noexcept { std::free(block); }

ExitStatus print(std::string_view text, costcore::Output& output, costcore::Output& errors) {
    if (const int error = costcore::write_all(output, text); error != 0) {
        Message line = message("cannot write standard output: ");
        line.append(std::strerror(error));
        return fail(errors, line);
    }
    return ExitStatus::success;
}

}  // namespace

const BufferSource heap_buffers = {&heap_allocate, &heap_release};

ExitStatus solve_instance(costcore::Input& input, costcore::Output& output, costcore::Output& errors,
                          const BufferSource& buffers) {
    const ReadBuffer buffer = allocate_read_buffer(buffers);
    if (buffer.span().empty()) {
        Message line = message("cannot allocate the read buffer");
        return fail(errors, line);
    }
    TokenReader reader(input, buffer.span());

    Instance instance{};
    const std::pair<std::string_view, Cost*> fields[] = {
        {"symbol_count", &instance.symbol_count},
        {"cross_cost", &instance.cross_cost},
        {"switch_cost", &instance.switch_cost},
    };
    for (const auto& [name, value] : fields) {
        const NumberResult number = reader.read_number();
        if (number.error != NumberError::none) {
            Message line = number_failure(name, number, reader.read_error());
            return fail(errors, line);
        }
        *value = number.value;
    }
    if (instance.symbol_count < 0) {
        Message line = message("symbol_count must not be negative: ");
        line.append_decimal(instance.symbol_count);
        return fail(errors, line);
    }
    const auto symbol_count = static_cast<std::uint64_t>(instance.symbol_count);

    std::optional<RowTable> table = RowTable::create(symbol_count + 1);
    if (!table) {
        Message line = message("cannot allocate the table of ");
        line.append_decimal(symbol_count + 1).append(" rows");
        return fail(errors, line);
    }
    costcore::CostRow* const rows = table->rows();
    rows[0] = costcore::initial_row(instance.switch_cost);

    // The symbol token streams through the buffer and is never kept whole: only its first
    // symbol_count bytes matter, and nothing after them is read.
    std::uint64_t done = 0;
    if (symbol_count != 0 && reader.skip_white_space()) {
        while (done < symbol_count) {
            const auto bytes = reader.token_bytes(
                static_cast<std::size_t>(std::min<std::uint64_t>(symbol_count - done, SIZE_MAX)));
            if (bytes.empty()) {
                break;
            }
            costcore::advance_rows(rows + done, bytes.data(), bytes.size(), instance.cross_cost,
                                   instance.switch_cost);
            done += bytes.size();
        }
    }
    if (reader.read_error() != 0) {
        Message line = read_failure(reader.read_error());
        return fail(errors, line);
    }
    if (done < symbol_count) {
        Message line = symbols_failure(symbol_count, done, reader.token_start());
        return fail(errors, line);
    }

    const costcore::AnswerLine line = costcore::format_answer_line(costcore::final_cost(rows[symbol_count]));
    return print(line.whole(), output, errors);
}

ExitStatus run_program(const costcore::CommandLine& command, costcore::Input& input,
                       costcore::Output& output, costcore::Output& errors) {
    // One sentence: the manual page tells the rest.
    static constexpr std::string_view description[] = {
        "Reads an instance, three numbers and a string of symbols, from standard input,",
        "and writes the least cost of a two-state walk over the symbols.",
    };
    switch (command.request) {
    case costcore::Request::run:
        break;
    case costcore::Request::help:
        return print(costcore::help_text(program, description).view(), output, errors);
    case costcore::Request::version:
        return print(costcore::version_text(program).view(), output, errors);
    case costcore::Request::unexpected:
        costcore::report_unexpected_argument(program, command.unexpected, errors);
        return ExitStatus::usage;
    }
    return solve_instance(input, output, errors);
}

}  // namespace streamcost
