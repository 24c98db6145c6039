#pragma once
// The buffered form of a JSON value: what the content of a tagged or untagged union is read
// into before its variant is chosen. Unlike a Value it keeps an object's members in the order
// they came, repeated keys included, so the record read from it can still see a repeated key.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/json/value/value.hpp"

namespace ortle::json {

class Buffered {
public:
    using Seq = std::vector<Buffered>;
    using Map = std::vector<std::pair<std::string, Buffered>>;

    Buffered() = default;
    Buffered(bool b) : data_(b) {}
    Buffered(std::uint64_t u) : data_(u) {}
    Buffered(std::int64_t i) : data_(i) {}
    Buffered(double d) : data_(d) {}
    Buffered(std::string s) : data_(std::move(s)) {}
    Buffered(Seq s) : data_(std::move(s)) {}
    Buffered(Map m) : data_(std::move(m)) {}

    // A value tree in buffered form (members in the tree's key order).
    static Buffered from_value(const Value& v);
    // The buffered value as a tree; a repeated key keeps its last value.
    Value to_value() const;

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const std::uint64_t* as_u64() const { return std::get_if<std::uint64_t>(&data_); }
    const std::int64_t* as_i64() const { return std::get_if<std::int64_t>(&data_); }
    const double* as_f64() const { return std::get_if<double>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Seq* as_seq() const { return std::get_if<Seq>(&data_); }
    const Map* as_map() const { return std::get_if<Map>(&data_); }
    Seq* as_seq() { return std::get_if<Seq>(&data_); }
    Map* as_map() { return std::get_if<Map>(&data_); }

    friend bool operator==(const Buffered& a, const Buffered& b) { return a.data_ == b.data_; }

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Seq, Map> data_;
};

}  // namespace ortle::json
