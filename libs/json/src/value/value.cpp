#include "ortle/json/value/value.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>

namespace ortle::json {
namespace {

// Byte order of keys, settled by the first bytes where they differ (as they mostly do) before
// the whole keys are compared.
inline bool key_less(const std::string& a, const std::string& b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

// Sorts by key keeping the order of equal keys, then keeps the last of each run. The order
// is found on indexes (on the stack for the usual few members) and the members moved into it
// in place, one cycle of the permutation at a time, as moving them is what costs.
void sort_unique(std::vector<Object::Entry>& entries) {
    const std::size_t n = entries.size();
    if (n < 2) return;
    bool strictly = true;
    for (std::size_t i = 1; i < n; ++i) {
        if (!key_less(entries[i - 1].first, entries[i].first)) {
            strictly = false;
            break;
        }
    }
    if (strictly) return;
    constexpr std::size_t kSmall = 32;
    std::array<std::size_t, kSmall> small{};
    std::vector<std::size_t> large;
    std::size_t* order = small.data();
    if (n > kSmall) {
        large.resize(n);
        order = large.data();
    }
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    auto less = [&](std::size_t a, std::size_t b) { return key_less(entries[a].first, entries[b].first); };
    if (n <= kSmall) {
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
        std::stable_sort(order, order + n, less);
    }
    // Place k takes the member at order[k]; a place is marked done by order[k] == k.
    for (std::size_t k = 0; k < n; ++k) {
        if (order[k] == k) continue;
        Object::Entry held = std::move(entries[k]);
        std::size_t j = k;
        for (;;) {
            const std::size_t from = order[j];
            order[j] = j;
            if (from == k) {
                entries[j] = std::move(held);
                break;
            }
            entries[j] = std::move(entries[from]);
            j = from;
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n && entries[k + 1].first == entries[k].first) continue;
        if (kept != k) entries[kept] = std::move(entries[k]);
        ++kept;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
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
