/*
 * Scans the raw text once, without recursion or parsing, and fails at the bracket that nests too
 * deep. Brackets inside strings do not count, and whether brackets match in kind is not checked.
 */
#include "ortle/json/read/nesting.hpp"

#include <cstddef>
#include <string>

#include "ortle/json/read/messages.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::json {

base::Result<void> check_nesting(std::string_view text) {
    int open = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped byte is never a quotation mark that ends the string
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The bracket that brings the count to max_depth already fails, so max_depth - 1 open
            // levels are the most that pass.
            if (++open >= TextReader::max_depth) {
                // i + 1 takes in the bracket itself, which makes its column count from 1.
                const TextPosition p = position_of_index(text, i + 1);
                return base::fail(std::string(syntax::recursion_limit) + " at line " + std::to_string(p.line) +
                                  " column " + std::to_string(p.column));
            }
        } else if ((c == ']' || c == '}') && open > 0) {
            --open;
        }
    }
    return {};
}

}  // namespace ortle::json
