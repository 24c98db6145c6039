/*
 * Carries a success value or an error in one object, so a function can return either with a plain
 * `return`. A value converts to `Expected` by itself, while an error must come wrapped by
 * `unexpected` or `fail`; the wrapper keeps the two apart even when both are strings. Callers test
 * the object first, then read the side it holds, since only an assert guards the accessors.
 */
#pragma once
// A value or the reason there is none: the one result type for expected failures.
// Modelled on std::expected, which this toolchain's clang cannot use yet.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ortle::base {

template <class E>
struct Unexpected {
    E error;
};

// The decayed type is stored, so a string literal is held as a `const char*` until an `Expected`
// constructor turns it into its own error type.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return {std::forward<E>(error)};
}

// The usual failure: one user-facing sentence.
inline Unexpected<std::string> fail(std::string sentence) { return {std::move(sentence)}; }

template <class T, class E = std::string>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;

    // Alternatives are chosen by index because T and E may be the same type, as in
    // `Result<std::string>`.
    Expected() requires std::is_default_constructible_v<T> : data_(std::in_place_index<0>) {}
    Expected(const T& value) : data_(std::in_place_index<0>, value) {}
    Expected(T&& value) : data_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
                 !std::is_same_v<std::decay_t<U>, Expected>)
    Expected(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    template <class G>
    Expected(Unexpected<G> failure) : data_(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool has_value() const noexcept { return data_.index() == 0; }
    // Tells success, not the value: a `Result<bool>` holding false still tests true, so read the
    // flag through `*`.
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { assert(has_value()); return *std::get_if<0>(&data_); }
    const T& value() const& { assert(has_value()); return *std::get_if<0>(&data_); }
    // The reference points into this object; move or copy from it before a temporary ends.
    T&& value() && { assert(has_value()); return std::move(*std::get_if<0>(&data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return *std::get_if<1>(&data_); }
    const E& error() const& { assert(!has_value()); return *std::get_if<1>(&data_); }
    E&& error() && { assert(!has_value()); return std::move(*std::get_if<1>(&data_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // Moving from the object keeps its alternative, so `has_value()` answers the same afterwards.
    std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // A default-constructed object holds no error and so means success, which lets `return {};`
    // report it.
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> failure) : error_(std::in_place, std::move(failure.error)) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }
    E& error() & { assert(!has_value()); return *error_; }
    const E& error() const& { assert(!has_value()); return *error_; }
    E&& error() && { assert(!has_value()); return std::move(*error_); }

private:
    // Optional so that an error type without a default (one holding a value given back) fits.
    std::optional<E> error_;
};

// A value or one user-facing sentence.
template <class T>
using Result = Expected<T, std::string>;

}  // namespace ortle::base
