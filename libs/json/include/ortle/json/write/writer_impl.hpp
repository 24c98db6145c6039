/*
 * Turns a value tree into the calls a writer takes, depth first, so one walk gives compact and
 * pretty text alike; a builder gets the whole tree in one call instead.
 */
#pragma once
// Template definitions for writer.hpp.

namespace ortle::json {

template <class W>
void write_value(W& w, const Value& v) {
    // Chosen at compile time, so a text writer needs no value() and a builder never walks the
    // tree.
    if constexpr (W::builds_value) {
        w.value(v);
    } else {
        switch (v.kind()) {
            case Kind::Null: w.null(); break;
            case Kind::Bool: w.boolean(*v.as_bool()); break;
            case Kind::U64: w.u64(*v.as_u64()); break;
            case Kind::I64: w.i64(*v.as_i64()); break;
            case Kind::F64: w.f64(*v.as_f64()); break;
            case Kind::String: w.string(*v.as_string()); break;
            case Kind::Array:
                w.begin_array();
                for (const Value& e : *v.as_array()) write_value(w, e);
                w.end_array();
                break;
            case Kind::Object:
                w.begin_object();
                for (const auto& [k, e] : *v.as_object()) {
                    w.key(k);
                    write_value(w, e);
                }
                w.end_object();
                break;
        }
    }
}

}  // namespace ortle::json
