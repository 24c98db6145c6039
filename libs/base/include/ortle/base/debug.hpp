#pragma once
// The "debug" text form that some messages show values in: strings quoted and escaped,
// optional values as Some(x) / None, floats as 2.0, 1e16, 1.5e-5, lists as [a, b], pairs as
// (a, b), maps as {"a": 1.0}, records as Name { a: 1, b: "x" }.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ortle::base {

// A string quoted, with \0 \t \r \n \\ \" escaped and unprintable or combining characters
// written as \u{hex}.
std::string debug_str(std::string_view text);

// A float: "0.0", "2.0", "0.0001" within 1e-4 ≤ |x| < 1e16, otherwise "1e16", "1.5e-5";
// "NaN", "inf", "-inf".
std::string debug_f64(double x);
std::string debug_f32(float x);

// A float in the display form that texts for people show it in: the shortest digits that read
// back as the same value, always in plain notation, a whole value without a fraction ("3",
// "0.25", "-0", "0.0000001", "100000000000000000000"); "NaN", "inf", "-inf".
std::string display_f64(double x);
std::string display_f32(float x);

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

// Declared first so that each form can hold the other (Some([1, 2]), [Some(1), None], [(1, 2)]).
template <class T>
std::string debug_text(const std::vector<T>& items);
template <class K, class V>
std::string debug_text(const std::map<K, V>& entries);
template <class A, class B>
std::string debug_text(const std::pair<A, B>& pair);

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

// Entries in key order: {"a": 1.0, "b": 2.0}; {} when empty.
template <class K, class V>
std::string debug_text(const std::map<K, V>& entries) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : entries) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(k);
        out += ": ";
        out += debug_text(v);
    }
    return out + "}";
}

// A pair as a tuple: (1, 2).
template <class A, class B>
std::string debug_text(const std::pair<A, B>& pair) {
    return "(" + debug_text(pair.first) + ", " + debug_text(pair.second) + ")";
}

// A record in the debug form built field by field: Name { a: 1, b: "x" }. Each field takes its
// value already in debug form.
class DebugRecord {
public:
    explicit DebugRecord(std::string_view name) : out_(name) { out_ += " {"; }

    DebugRecord& field(std::string_view name, const std::string& value) {
        out_ += first_ ? " " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }

    std::string done() {
        out_ += " }";
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

// One field of a record: its name and its value in debug form, written by the debug_text for
// the value's type (one above, or one declared beside the type in its own namespace).
struct DebugField {
    template <class T>
    DebugField(std::string_view field_name, const T& value) : name(field_name), text(debug_text(value)) {}

    std::string_view name;
    std::string text;
};

// A record in the debug form from its fields in order: Name { a: 1, b: "x" }.
std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields);

}  // namespace ortle::base
