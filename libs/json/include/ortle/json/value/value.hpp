#pragma once
// The JSON value tree: null, boolean, three kinds of number, string, array and object.
// Numbers keep their kind: 1 (unsigned) is not 1.0 (double). An object holds each key once,
// ordered by the unsigned bytes of its keys ("B" before "a", "a" before "ab"); putting a key
// that is present replaces its value. A double is always finite: a NaN or infinity becomes null.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::json {

enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

class Value;
using Array = std::vector<Value>;

// Object members in ascending byte order of their keys, each key once.
class Object {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    Object() = default;
    // Members from a list in any order; a repeated key keeps its last value.
    Object(std::initializer_list<Entry> entries);
    // The same from a vector (sorting it; the later of two equal keys wins).
    static Object from_entries(std::vector<Entry> entries);

    // Puts the key, replacing a value already there; returns the stored value.
    Value& insert(std::string key, Value value);
    // The value of a key, or nullptr.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Removes a key; false when it was absent.
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const Object& a, const Object& b);

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    // Integers: 0 and above are held unsigned, negative values signed.
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I i) : data_(integer_data(i)) {}
    // A double; NaN and the infinities become null.
    Value(double d);
    // A float widened exactly (0.1f holds 0.10000000149011612).
    Value(float f) : Value(static_cast<double>(f)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_number() const { return kind() == Kind::U64 || kind() == Kind::I64 || kind() == Kind::F64; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    // Typed access; nullptr when the value is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const std::uint64_t* as_u64() const { return std::get_if<std::uint64_t>(&data_); }
    const std::int64_t* as_i64() const { return std::get_if<std::int64_t>(&data_); }
    const double* as_f64() const { return std::get_if<double>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // Any number as a double (integers converted to the nearest double); nullptr-free form.
    bool number_as_f64(double& out) const;

    // The member of an object under a key, or nullptr (also when this is no object).
    const Value* get(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    // Built in the member initialiser: assigning over a default-built variant makes GCC 12
    // (with sanitizers) warn about destroying a string that cannot be there.
    template <class I>
    static auto integer_data(I i) {
        using Data = decltype(Value::data_);
        if constexpr (std::is_signed_v<I>) {
            if (i < 0) return Data(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(i));
        }
        return Data(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(i));
    }

    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

inline std::size_t Object::size() const { return entries_.size(); }
inline bool Object::empty() const { return entries_.empty(); }
inline Object::const_iterator Object::begin() const { return entries_.begin(); }
inline Object::const_iterator Object::end() const { return entries_.end(); }
inline Object::iterator Object::begin() { return entries_.begin(); }
inline Object::iterator Object::end() { return entries_.end(); }

}  // namespace ortle::json
