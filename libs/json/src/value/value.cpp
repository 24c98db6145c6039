#include "ortle/json/value/value.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::json {
namespace {

bool key_less(const Object::Entry& a, const Object::Entry& b) { return a.first < b.first; }

// Sorts by key keeping the order of equal keys, then keeps the last of each run.
void sort_unique(std::vector<Object::Entry>& entries) {
    if (entries.size() < 2) return;
    bool strictly = true;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(entries[i - 1].first < entries[i].first)) {
            strictly = false;
            break;
        }
    }
    if (strictly) return;
    std::stable_sort(entries.begin(), entries.end(), key_less);
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
        if (out != i) entries[out] = std::move(entries[i]);
        ++out;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
}

}  // namespace

Object::Object(std::initializer_list<Entry> entries) : entries_(entries) { sort_unique(entries_); }

Object Object::from_entries(std::vector<Entry> entries) {
    Object o;
    o.entries_ = std::move(entries);
    sort_unique(o.entries_);
    return o;
}

Value& Object::insert(std::string key, Value value) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const std::string& k) { return e.first < k; });
    if (it != entries_.end() && it->first == key) {
        it->second = std::move(value);
        return it->second;
    }
    it = entries_.emplace(it, std::move(key), std::move(value));
    return it->second;
}

const Value* Object::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return std::string_view(e.first) < k; });
    if (it != entries_.end() && it->first == key) return &it->second;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Object&>(*this).find(key));
}

bool Object::erase(std::string_view key) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return std::string_view(e.first) < k; });
    if (it == entries_.end() || it->first != key) return false;
    entries_.erase(it);
    return true;
}

bool operator==(const Object& a, const Object& b) { return a.entries_ == b.entries_; }

Value::Value(double d) {
    if (std::isfinite(d)) data_ = d;
}

bool Value::number_as_f64(double& out) const {
    switch (kind()) {
        case Kind::U64: out = static_cast<double>(*as_u64()); return true;
        case Kind::I64: out = static_cast<double>(*as_i64()); return true;
        case Kind::F64: out = *as_f64(); return true;
        default: return false;
    }
}

const Value* Value::get(std::string_view key) const {
    const Object* o = as_object();
    return o ? o->find(key) : nullptr;
}

}  // namespace ortle::json
