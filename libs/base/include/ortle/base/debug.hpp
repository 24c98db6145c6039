#pragma once
// The "debug" text form that some messages show values in: strings quoted and escaped,
// optional values as Some(x) / None, floats as 2.0, 1e16, 1.5e-5, lists as [a, b].

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ortle::base {

// A string quoted, with \0 \t \r \n \\ \" escaped and unprintable or combining characters
// written as \u{hex}.
std::string debug_str(std::string_view text);

// A float: "0.0", "2.0", "0.0001" within 1e-4 ≤ |x| < 1e16, otherwise "1e16", "1.5e-5";
// "NaN", "inf", "-inf".
std::string debug_f64(double x);
std::string debug_f32(float x);

inline std::string debug_text(std::string_view s) { return debug_str(s); }
inline std::string debug_text(const std::string& s) { return debug_str(s); }
inline std::string debug_text(const char* s) { return debug_str(s); }
inline std::string debug_text(double x) { return debug_f64(x); }
inline std::string debug_text(float x) { return debug_f32(x); }
inline std::string debug_text(bool b) { return b ? "true" : "false"; }
template <std::integral I>
    requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char>)
std::string debug_text(I i) {
    return std::to_string(i);
}

// Declared first so that each form can hold the other (Some([1, 2]), [Some(1), None]).
template <class T>
std::string debug_text(const std::vector<T>& items);

template <class T>
std::string debug_text(const std::optional<T>& v) {
    if (!v) return "None";
    return "Some(" + debug_text(*v) + ")";
}

template <class T>
std::string debug_text(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += debug_text(items[i]);
    }
    return out + "]";
}

}  // namespace ortle::base
