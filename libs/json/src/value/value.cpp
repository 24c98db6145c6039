#include "ortle/json/value/value.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::json {
namespace {

// Sorts by key keeping the order of equal keys, then keeps the last of each run. The order
// is found on indexes and the members moved once, as moving them is what costs.
void sort_unique(std::vector<Object::Entry>& entries) {
    const std::size_t n = entries.size();
    if (n < 2) return;
    bool strictly = true;
    for (std::size_t i = 1; i < n; ++i) {
        if (!(entries[i - 1].first < entries[i].first)) {
            strictly = false;
            break;
        }
    }
    if (strictly) return;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    auto less = [&](std::size_t a, std::size_t b) { return entries[a].first < entries[b].first; };
    if (n <= 24) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t v = order[i];
            std::size_t j = i;
            while (j > 0 && less(v, order[j - 1])) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = v;
        }
    } else {
        std::stable_sort(order.begin(), order.end(), less);
    }
    std::vector<Object::Entry> sorted;
    sorted.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n && entries[order[k + 1]].first == entries[order[k]].first) continue;
        sorted.push_back(std::move(entries[order[k]]));
    }
    entries = std::move(sorted);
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
