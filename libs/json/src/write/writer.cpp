#include "ortle/json/write/writer.hpp"

namespace ortle::json {

void ValueBuilder::put(Value v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        return;
    }
    Frame& top = stack_.back();
    if (top.object) top.entries.emplace_back(std::move(top.key), std::move(v));
    else top.items.push_back(std::move(v));
}

void ValueBuilder::begin_array() { stack_.push_back(Frame{}); }

void ValueBuilder::end_array() {
    Array items = std::move(stack_.back().items);
    stack_.pop_back();
    put(Value(std::move(items)));
}

void ValueBuilder::begin_object() {
    Frame f;
    f.object = true;
    stack_.push_back(std::move(f));
}

void ValueBuilder::end_object() {
    Object o = Object::from_entries(std::move(stack_.back().entries));
    stack_.pop_back();
    put(Value(std::move(o)));
}

void ValueBuilder::key(std::string_view k) { stack_.back().key.assign(k); }

std::string write_compact(const Value& v) {
    std::string out;
    CompactWriter w(out);
    write_value(w, v);
    return out;
}

std::string write_pretty(const Value& v) {
    std::string out;
    PrettyWriter w(out);
    write_value(w, v);
    return out;
}

}  // namespace ortle::json
