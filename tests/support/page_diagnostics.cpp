#include "page_diagnostics.hpp"

#include <fstream>
#include <utility>

namespace testing_support {

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// `text` with Markdown's escapes outside code undone: a backslash before a byte, and the entities
// mandoc writes.
std::string unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&nbsp;", " "}};
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            plain += text[++i];
            continue;
        }
        bool entity = false;
        for (const auto& [name, byte] : entities) {
            if (text.substr(i).starts_with(name)) {
                plain += byte;
                i += name.size() - 1;
                entity = true;
                break;
            }
        }
        if (!entity) {
            plain += text[i];
        }
    }
    return plain;
}

// The form a list head such as "`streamcost: cannot allocate the table of` *N* `rows`" gives:
// code spans are literal, italics are placeholders, and the text between them is literal too.
LineForm form_of_head(std::string_view head) {
    LineForm form{{""}};
    while (!head.empty()) {
        const char mark = head.front();
        const std::size_t close = mark == '`' || mark == '*' ? head.find(mark, 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            const std::size_t next = head.find_first_of("`*", 1);
            form.pieces.back() += unescaped(head.substr(0, next));
            head.remove_prefix(next == std::string_view::npos ? head.size() : next);
        } else if (mark == '`') {
            form.pieces.back() += head.substr(1, close - 1);
            head.remove_prefix(close + 1);
        } else {
            form.pieces.emplace_back();
            head.remove_prefix(close + 1);
        }
    }
    return form;
}

std::string_view without_trailing_blanks(std::string_view line) {
    while (!line.empty() && line.back() == ' ') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

std::vector<LineForm> page_diagnostics(const std::string& path) {
    const std::vector<std::string> lines = lines_of(path);
    std::vector<LineForm> forms;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = without_trailing_blanks(lines[i]);
        if (line.starts_with("# ")) {
            inside = line == "# DIAGNOSTICS";
            continue;
        }
        if (!inside || !line.starts_with('`')) {
            continue;
        }
        // A list item's head is followed, after any empty lines, by its indented body.
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].empty()) {
            ++next;
        }
        if (next < lines.size() && lines[next].starts_with('\t')) {
            forms.push_back(form_of_head(line));
        }
    }
    return forms;
}

bool has_form(std::string_view line, const LineForm& form) {
    const std::vector<std::string>& pieces = form.pieces;
    if (pieces.size() == 1) {
        return line == pieces.front();
    }
    if (!line.starts_with(pieces.front())) {
        return false;
    }
    line.remove_prefix(pieces.front().size());
    // Each placeholder takes the fewest bytes it can; with no other kind of placeholder that finds
    // a match whenever there is one.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t at = line.find(pieces[i]);
        if (at == std::string_view::npos) {
            return false;
        }
        line.remove_prefix(at + pieces[i].size());
    }
    return line.ends_with(pieces.back());
}

const LineForm* form_of(std::string_view line, const std::vector<LineForm>& forms) {
    for (const LineForm& form : forms) {
        if (has_form(line, form)) {
            return &form;
        }
    }
    return nullptr;
}

}  // namespace testing_support
