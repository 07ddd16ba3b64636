#include "run.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "costcore/answer_line.hpp"
#include "costcore/recurrence.hpp"
#include "row_table.hpp"
#include "token_reader.hpp"

namespace streamcost {

namespace {

using costcore::Cost;

ExitStatus fail(costcore::Output& errors, std::string_view message) {
    std::string line = "streamcost: ";
    line += message;
    line += costcore::line_end;
    costcore::write_all(errors, line);
    return ExitStatus::failure;
}

// Printable ASCII as it is, every other byte as \xHH, in double quotes.
std::string quoted(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xf];
        }
    }
    return text + "\"";
}

std::string read_failure(int error) {
    return std::string("cannot read standard input: ") + std::strerror(error);
}

std::string number_failure(std::string_view name, const NumberResult& number, int read_error) {
    std::string message(name);
    switch (number.error) {
    case NumberError::missing:
        return message + ": expected a number, found the end of the input";
    case NumberError::malformed:
        return message + ": expected a number, found " + quoted(number.found);
    case NumberError::out_of_range:
        return message + ": out of the signed 64-bit range: " + quoted(number.found);
    case NumberError::read_failed:
    case NumberError::none:
        break;
    }
    return read_failure(read_error);
}

struct Instance {
    Cost symbol_count;
    Cost cross_cost;
    Cost switch_cost;
};

}  // namespace

ExitStatus run(costcore::Input& input, costcore::Output& output, costcore::Output& errors) {
    TokenReader reader(input);

    Instance instance{};
    const std::pair<std::string_view, Cost*> fields[] = {
        {"symbol_count", &instance.symbol_count},
        {"cross_cost", &instance.cross_cost},
        {"switch_cost", &instance.switch_cost},
    };
    for (const auto& [name, value] : fields) {
        const NumberResult number = reader.read_number();
        if (number.error != NumberError::none) {
            return fail(errors, number_failure(name, number, reader.read_error()));
        }
        *value = number.value;
    }
    if (instance.symbol_count < 0) {
        return fail(errors, "symbol_count must not be negative: " + std::to_string(instance.symbol_count));
    }
    const auto symbol_count = static_cast<std::uint64_t>(instance.symbol_count);

    std::optional<RowTable> table = RowTable::create(symbol_count + 1);
    if (!table) {
        return fail(errors, "cannot allocate the table of " + std::to_string(symbol_count + 1) + " rows");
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
        return fail(errors, read_failure(reader.read_error()));
    }
    if (done < symbol_count) {
        return fail(errors, "symbols: expected " + std::to_string(symbol_count) + ", found " +
                                std::to_string(done));
    }

    const costcore::AnswerLine line = costcore::format_answer_line(costcore::final_cost(rows[symbol_count]));
    if (const int error = costcore::write_all(output, line.whole()); error != 0) {
        return fail(errors, std::string("cannot write standard output: ") + std::strerror(error));
    }
    return ExitStatus::success;
}

}  // namespace streamcost
