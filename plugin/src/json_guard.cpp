#include "json_guard.hpp"

namespace fernhollow {

namespace {

using Pointer = juce::String::CharPointerType;

constexpr int max_depth = 64;
constexpr int max_integer_digits = 18;
// The framework gathers an exponent's digits (after its leading zeros) in an int without a
// check: more than six are refused (any exponent beyond 309 gives infinity or zero anyway).
constexpr int max_exponent = 999999;

// The parser's reading position and its primitive steps, on the same character pointer type and
// with the same white space test (the C library's iswspace, as the framework asks for it).
struct Cursor {
    Pointer p;

    void skipWhitespace() { p = p.findEndOfWhitespace(); }
    juce::juce_wchar read() { return p.getAndAdvance(); }
    bool isEnd() const { return *p == 0; }
    bool matchIf(char c) {
        if (*p != static_cast<juce::juce_wchar>(c)) return false;
        ++p;
        return true;
    }
    bool matchString(const char* word) {
        for (; *word != 0; ++word) {
            if (!matchIf(*word)) return false;
        }
        return true;
    }
};

// A string after its opening quote, as the parser decodes it; false where the parser throws.
// `empty` tells whether it decoded to no character (not a valid property name).
bool readString(Cursor& at, juce::juce_wchar quote, bool& empty) {
    empty = true;
    for (;;) {
        juce::juce_wchar c = at.read();
        if (c == quote) return true;
        if (c == '\\') {
            c = at.read();
            if (c == 'u') {
                c = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = juce::CharacterFunctions::getHexDigitValue(at.read());
                    if (digit < 0) return false;
                    c = static_cast<juce::juce_wchar>((c << 4) + digit);
                }
            } else if (c == 'a' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
                c = 'x';  // an escaped control character: not 0
            }
        }
        if (c == 0) return false;
        empty = false;
    }
}

// The framework's reading of a floating-point number from its first digit: digits with one
// decimal point, then an exponent when digits follow the "e" (its sign aside).
JsonTextCheck readDouble(Cursor& at) {
    Pointer text = at.p;
    bool point = false;
    for (;;) {
        if (text.isDigit()) {
            ++text;
        } else if (!point && *text == '.') {
            ++text;
            point = true;
        } else {
            break;
        }
    }
    if (*text == 'e' || *text == 'E') {
        const Pointer exponentStart = text;
        ++text;
        if (*text == '-' || *text == '+') ++text;
        const Pointer digits = text;
        int exponent = 0;
        while (text.isDigit()) {
            const int digit = static_cast<int>(text.getAndAdvance()) - '0';
            if (digit == 0 && exponent == 0) continue;
            if (exponent > (max_exponent - digit) / 10) return JsonTextCheck::refused;
            exponent = exponent * 10 + digit;
        }
        if (text == digits) text = exponentStart;
    }
    at.p = text;
    return JsonTextCheck::parses;
}

// A number from its first character (after a "-" and the white space the parser skips there).
// The parser adds up the digits before a ".", "e" or "E" in a 64-bit integer either way: more
// than 18 of them (leading zeros included) are refused.
JsonTextCheck readNumber(Cursor& at) {
    const Pointer start = at.p;
    const juce::juce_wchar first = at.read();
    if (first < '0' || first > '9') return JsonTextCheck::refused;
    int digits = 1;
    for (;;) {
        const Pointer last = at.p;
        const juce::juce_wchar c = at.read();
        const int digit = static_cast<int>(c) - '0';
        if (digit >= 0 && digit < 10) {
            if (++digits > max_integer_digits) return JsonTextCheck::refused;
            continue;
        }
        if (c == 'e' || c == 'E' || c == '.') {
            at.p = start;
            return readDouble(at);
        }
        if (juce::CharacterFunctions::isWhitespace(c) || c == ',' || c == '}' || c == ']' || c == 0) {
            at.p = last;
            return JsonTextCheck::parses;
        }
        return JsonTextCheck::malformed;
    }
}

}  // namespace

JsonTextCheck checkJsonText(const juce::String& text) {
    // The parser's recursion as a loop over the open objects and arrays ('{' or '['): each state
    // is the point of the parser's functions it stands for.
    enum class State { member, afterMember, item, afterItem, value };
    char open[max_depth];
    int depth = 0;
    Cursor at{text.getCharPointer()};
    State state;

    at.skipWhitespace();
    if (at.matchIf('{')) {
        open[depth++] = '{';
        state = State::member;
    } else if (at.matchIf('[')) {
        open[depth++] = '[';
        state = State::item;
    } else {
        return at.isEnd() ? JsonTextCheck::parses : JsonTextCheck::malformed;
    }

    for (;;) {
        bool closed = false;
        switch (state) {
            case State::member: {
                at.skipWhitespace();
                const juce::juce_wchar c = at.read();
                if (c == '}') {
                    closed = true;
                    break;
                }
                bool empty = true;
                if (c != '"' || !readString(at, '"', empty) || empty) return JsonTextCheck::malformed;
                at.skipWhitespace();
                if (at.read() != ':') return JsonTextCheck::malformed;
                state = State::value;
                break;
            }
            case State::afterMember:
                at.skipWhitespace();
                if (at.matchIf(',')) {
                    state = State::member;
                } else if (at.matchIf('}')) {
                    closed = true;
                } else {
                    return JsonTextCheck::malformed;
                }
                break;
            case State::item:
                at.skipWhitespace();
                if (at.matchIf(']')) {
                    closed = true;
                } else if (at.isEnd()) {
                    return JsonTextCheck::malformed;
                } else {
                    state = State::value;
                }
                break;
            case State::afterItem:
                at.skipWhitespace();
                if (at.matchIf(',')) {
                    state = State::item;
                } else if (at.matchIf(']')) {
                    closed = true;
                } else {
                    return JsonTextCheck::malformed;
                }
                break;
            case State::value: {
                at.skipWhitespace();
                const Pointer before = at.p;
                const juce::juce_wchar c = at.read();
                bool done = true;
                bool empty = true;
                JsonTextCheck number = JsonTextCheck::parses;
                if (c == '{' || c == '[') {
                    if (depth == max_depth) return JsonTextCheck::refused;
                    open[depth++] = static_cast<char>(c);
                    state = c == '{' ? State::member : State::item;
                    done = false;
                } else if (c == '"' || c == '\'') {
                    if (!readString(at, c, empty)) return JsonTextCheck::malformed;
                } else if (c == '-') {
                    at.skipWhitespace();
                    number = readNumber(at);
                } else if (c >= '0' && c <= '9') {
                    at.p = before;
                    number = readNumber(at);
                } else if (!((c == 't' && at.matchString("rue")) || (c == 'f' && at.matchString("alse")) ||
                             (c == 'n' && at.matchString("ull")))) {
                    return JsonTextCheck::malformed;
                }
                if (number != JsonTextCheck::parses) return number;
                if (done) state = open[depth - 1] == '{' ? State::afterMember : State::afterItem;
                break;
            }
        }
        if (closed) {
            // The top-level value ends the parse; the parser does not look at what follows.
            if (--depth == 0) return JsonTextCheck::parses;
            state = open[depth - 1] == '{' ? State::afterMember : State::afterItem;
        }
    }
}

}  // namespace fernhollow
