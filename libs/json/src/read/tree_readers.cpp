#include "ortle/json/read/tree_readers.hpp"

namespace ortle::json {
namespace {

// A tree and the buffered form hold the same kinds of value, read through the same calls.
template <class Node>
std::string found_node(const Node& v) {
    switch (v.kind()) {
        case Kind::Null: return std::string(found_null);
        case Kind::Bool: return found_bool(*v.as_bool());
        case Kind::U64: return found_u64(*v.as_u64());
        case Kind::I64: return found_i64(*v.as_i64());
        case Kind::F64: return found_f64(*v.as_f64());
        case Kind::String: return found_string(*v.as_string());
        case Kind::Array: return std::string(found_sequence);
        case Kind::Object: return std::string(found_map);
    }
    return std::string(found_null);
}

}  // namespace

std::string found_value(const Value& v) { return found_node(v); }

std::string found_buffered(const Buffered& v) { return found_node(v); }

}  // namespace ortle::json
