/*
 * Copies a value tree into the buffered form and back, by recursion with one call per nesting
 * level. Going to the buffered form keeps members in the order the tree lists them; going back
 * hands them to Object::from_entries, which settles order and repeated keys.
 */
#include "ortle/json/read/buffered.hpp"

namespace ortle::json {

Buffered Buffered::from_value(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return Buffered();
        case Kind::Bool: return Buffered(*v.as_bool());
        case Kind::U64: return Buffered(*v.as_u64());
        case Kind::I64: return Buffered(*v.as_i64());
        case Kind::F64: return Buffered(*v.as_f64());
        case Kind::String: return Buffered(*v.as_string());
        case Kind::Array: {
            Seq s;
            s.reserve(v.as_array()->size());
            for (const Value& e : *v.as_array()) s.push_back(from_value(e));
            return Buffered(std::move(s));
        }
        case Kind::Object: {
            Map m;
            m.reserve(v.as_object()->size());
            for (const auto& [k, e] : *v.as_object()) m.emplace_back(k, from_value(e));
            return Buffered(std::move(m));
        }
    }
    // Reached only when kind() matches none of the cases; the result is then null.
    return Buffered();
}

Value Buffered::to_value() const {
    switch (kind()) {
        case Kind::Null: return Value();
        case Kind::Bool: return Value(*as_bool());
        case Kind::U64: return Value(*as_u64());
        case Kind::I64: return Value(*as_i64());
        case Kind::F64: return Value(*as_f64());
        case Kind::String: return Value(*as_string());
        // An array leaves the switch and is built below it. That code uses as_seq() without a
        // test, so another kind needs a case of its own that returns.
        case Kind::Array: break;
        case Kind::Object: {
            std::vector<Object::Entry> entries;
            entries.reserve(as_map()->size());
            for (const auto& [k, e] : *as_map()) entries.emplace_back(k, e.to_value());
            return Value(Object::from_entries(std::move(entries)));
        }
    }
    Array a;
    a.reserve(as_seq()->size());
    for (const Buffered& e : *as_seq()) a.push_back(e.to_value());
    return Value(std::move(a));
}

}  // namespace ortle::json
