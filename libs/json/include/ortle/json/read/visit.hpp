#pragma once
// Shared by the three readers: taking a number into an integer or float of a given width,
// with the messages for a value out of range or of the wrong kind.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "ortle/json/read/messages.hpp"

namespace ortle::json::detail {

// A number as the text reader found it.
struct Number {
    enum Kind : std::uint8_t { U64, I64, F64 } kind = U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

template <std::integral I>
bool take_u64(ReadFailure& fail, std::uint64_t v, I& out, std::string_view expected) {
    if (!std::in_range<I>(v)) return fail.set(invalid_value(found_u64(v), expected));
    out = static_cast<I>(v);
    return true;
}

template <std::integral I>
bool take_i64(ReadFailure& fail, std::int64_t v, I& out, std::string_view expected) {
    if (!std::in_range<I>(v)) return fail.set(invalid_value(found_i64(v), expected));
    out = static_cast<I>(v);
    return true;
}

template <std::integral I>
bool take_number(ReadFailure& fail, const Number& n, I& out, std::string_view expected) {
    switch (n.kind) {
        case Number::U64: return take_u64(fail, n.u, out, expected);
        case Number::I64: return take_i64(fail, n.i, out, expected);
        case Number::F64: break;
    }
    return fail.set(invalid_type(found_f64(n.f), expected));
}

// A double narrowed to the nearest float; beyond the float range it becomes an infinity
// (a plain cast is undefined there).
inline float narrow_to_float(double d) {
    constexpr double max = std::numeric_limits<float>::max();
    // Halfway between the largest float and the next power of two rounds to infinity.
    constexpr double limit = max + 0x1p103;
    if (d >= limit) return std::numeric_limits<float>::infinity();
    if (d <= -limit) return -std::numeric_limits<float>::infinity();
    if (d > max) return std::numeric_limits<float>::max();
    if (d < -max) return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

template <std::floating_point F>
F number_to(const Number& n) {
    switch (n.kind) {
        case Number::U64: return static_cast<F>(n.u);
        case Number::I64: return static_cast<F>(n.i);
        case Number::F64: break;
    }
    if constexpr (std::is_same_v<F, float>) return narrow_to_float(n.f);
    else return static_cast<F>(n.f);
}

// Reads a number through reader r and takes it as a float of type F (inlined: it stands in
// the loops that read arrays of numbers).
template <std::floating_point F, class R>
[[gnu::always_inline]] inline bool read_float_from(R& r, F& out, std::string_view expected) {
    Number n;
    if (!r.read_number(n, expected)) return false;
    out = number_to<F>(n);
    return true;
}

// The expected text of an integer or float type.
template <class T>
constexpr std::string_view number_name() {
    if constexpr (std::is_same_v<T, float>) return "f32";
    else if constexpr (std::is_same_v<T, double>) return "f64";
    else if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        else if constexpr (sizeof(T) == 2) return "i16";
        else if constexpr (sizeof(T) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        else if constexpr (sizeof(T) == 2) return "u16";
        else if constexpr (sizeof(T) == 4) return "u32";
        else return "u64";
    }
}

}  // namespace ortle::json::detail
