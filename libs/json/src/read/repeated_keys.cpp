/*
 * Finds repeated keys in one pass over the raw text, which a value tree could no longer show
 * because it keeps one member per key. A stack holds a frame for each open bracket, gathering an
 * object's keys until it closes, when they are searched for repeats. Only the top-level member
 * asked for and the objects below it are reported on.
 */
#include "ortle/json/read/repeated_keys.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::json {

namespace {

struct Frame {
    bool object = false;
    bool expect_key = false;  // an object's next string is a key
    bool member = false;      // the object under the member looked for
    std::vector<std::string> keys;
};

// The string whose opening quotation mark is at `i`, decoded; `i` is left on its closing mark.
std::string string_at(std::string_view text, std::size_t& i) {
    // Stepping over the byte after a backslash keeps an escaped quotation mark from ending the
    // string.
    const std::size_t start = i;
    bool escaped = false;
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            escaped = true;
            ++i;
        } else if (text[i] == '"') {
            break;
        }
    }
    // Without a closing mark the rest of the text is the string, and i at or past the end stops
    // the caller's loop too.
    if (i >= text.size()) return std::string(text.substr(start + 1));
    if (!escaped) return std::string(text.substr(start + 1, i - start - 1));
    const auto decoded = parse_text(text.substr(start, i - start + 1));
    if (decoded && decoded->as_string()) return *decoded->as_string();
    return std::string(text.substr(start + 1, i - start - 1));
}

// A key that the object's keys hold twice, or none.
std::optional<std::string> twice(std::vector<std::string>& keys) {
    // Sorting brings equal keys together, so the key returned is the first repeated one in byte
    // order, not in text order. The order of the list is lost, which is harmless once the object
    // has closed.
    std::sort(keys.begin(), keys.end());
    const auto at = std::adjacent_find(keys.begin(), keys.end());
    if (at == keys.end()) return std::nullopt;
    return *at;
}

}  // namespace

RepeatsUnder repeated_keys_under(std::string_view text, std::string_view member) {
    RepeatsUnder out;
    std::vector<Frame> stack;
    bool seen_member = false;
    std::string top_key;      // the last key of the top-level object
    std::string current;      // the last key of the member's object
    // The first note for a member stays, and later ones for the same member are dropped.
    const auto note = [&](const std::string& in, const std::string& key) {
        for (const RepeatedKey& r : out.within)
            if (r.member == in) return;
        out.within.push_back({in, key});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '"': {
                std::string s = string_at(text, i);
                // A string that is not in key position is a value; string_at has already moved i
                // past it, so its brackets and commas are not seen.
                if (stack.empty() || !stack.back().object || !stack.back().expect_key) break;
                Frame& f = stack.back();
                f.expect_key = false;
                if (stack.size() == 1) {
                    // When the member comes again, the notes from its earlier value are dropped,
                    // so within describes the last one only.
                    if (s == member) {
                        if (seen_member) out.member_twice = true;
                        seen_member = true;
                        out.within.clear();
                    }
                    top_key = s;
                } else if (f.member) {
                    current = s;
                }
                f.keys.push_back(std::move(s));
                break;
            }
            case ',':
                if (!stack.empty() && stack.back().object) stack.back().expect_key = true;
                break;
            case '{':
            case '[': {
                Frame f;
                f.object = c == '{';
                f.expect_key = f.object;
                // Only an object directly under the top-level object's member is marked. If the
                // member holds an array, nothing inside that array is reported.
                f.member = f.object && stack.size() == 1 && top_key == member && stack.back().object;
                stack.push_back(std::move(f));
                break;
            }
            case '}':
            case ']': {
                if (stack.empty()) break;
                Frame f = std::move(stack.back());
                stack.pop_back();
                if (!f.object) break;
                // The closed frame is already off the stack, so stack[0] is the top-level object
                // and stack[1] the member's own object, at whatever depth the closed one lay.
                const bool within = f.member || (stack.size() >= 2 && stack[1].member);
                if (!within) break;
                if (f.member) {
                    // Every member given twice is itself named; then the rest stand as found.
                    std::sort(f.keys.begin(), f.keys.end());
                    // Each step moves on by one key: a, a, b, c, c notes a and then c, while a
                    // third a makes a second pair that note() drops.
                    for (auto at = f.keys.begin(); (at = std::adjacent_find(at, f.keys.end())) != f.keys.end(); ++at)
                        note(*at, *at);
                } else if (auto key = twice(f.keys)) {
                    // A repeat deeper down is noted under current, the key of the member's object
                    // that it lies below.
                    note(current, *key);
                }
                break;
            }
            default:
                break;
        }
    }
    return out;
}

}  // namespace ortle::json
