#include "ortle/json/write/writer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace ortle::json {
namespace {

// The lists an open container gathers its members in come from a pool of this thread's lists
// that have room already, so that building a tree costs about one allocation per container
// instead of one per doubling of each list. A finished array whose list is full takes the list
// itself, and a list as long goes to the pool for the next array (the next list of notes is as
// long as this one); any other container takes an exactly sized copy and its lists go back to
// the pool. Long lists are given back to the heap, so what is kept stays small whatever was
// built.
//
// An object gathers its values in the frame's `items` and its keys in the frame's `key`, one
// after another, each after its length. When it ends the keys are sorted as views into that
// text and each member is made once, in its place in the object's own list: no member is made
// twice or moved about while the keys are put in order.
struct Spares {
    std::vector<Array> items;
    std::vector<std::string> keys;
};
thread_local Spares spares;

constexpr std::size_t kKeptRoom = std::size_t{1} << 12;  // members
constexpr std::size_t kKeptKeyBytes = std::size_t{1} << 14;
constexpr std::size_t kKeptLists = 64;

template <class List>
void take_spare(std::vector<List>& pool, List& into) {
    if (pool.empty()) return;
    into = std::move(pool.back());
    pool.pop_back();
}

void give_back(std::vector<Array>& pool, Array& list) {
    list.clear();
    if (list.capacity() == 0 || list.capacity() > kKeptRoom || pool.size() >= kKeptLists) return;
    pool.push_back(std::move(list));
}

void give_back(std::vector<std::string>& pool, std::string& keys) {
    keys.clear();
    if (keys.capacity() <= std::string().capacity() || keys.capacity() > kKeptKeyBytes || pool.size() >= kKeptLists)
        return;
    pool.push_back(std::move(keys));
}

Array finished(std::vector<Array>& pool, Array& gathered) {
    const std::size_t room = gathered.capacity();
    if (gathered.size() == room) {
        Array done = std::move(gathered);
        if (room != 0 && room <= kKeptRoom && pool.size() < kKeptLists) {
            pool.emplace_back();
            pool.back().reserve(room);
        }
        return done;
    }
    Array done(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
    give_back(pool, gathered);
    return done;
}

// Byte order of keys, settled by the first bytes where they differ (as they mostly do) before
// the whole keys are compared.
inline bool key_less(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

using KeyLength = std::uint32_t;

void add_key(std::string& keys, std::string_view k) {
    const auto length = static_cast<KeyLength>(k.size());
    keys.append(reinterpret_cast<const char*>(&length), sizeof length);
    keys.append(k);
}

// A member while the keys are put in order (no initialisers: a list of them on the stack is
// filled before it is read).
struct Member {
    const char* key;
    KeyLength length;
    std::uint32_t index;  // of its value
    std::string_view name() const { return {key, length}; }
};

// The members of an object from its gathered keys and values, in ascending byte order of their
// keys, the last of equal keys kept. A value given without a key has the empty key.
// The order the keys of the object before were put in: a tree is mostly lists of records of one
// kind, whose keys come the same every time, and keys given byte for byte as before go in the
// same order without being sorted again.
struct Kept {
    std::size_t offset;  // of the key in the keys' text
    KeyLength length;
    std::uint32_t index;  // of its value
};
struct LastOrder {
    std::string keys;
    std::size_t values = 0;
    std::vector<Kept> kept;
};
thread_local LastOrder last_order;

std::vector<Object::Entry> members_in(const std::vector<Kept>& kept, const char* keys, Array& values) {
    std::vector<Object::Entry> out;
    out.reserve(kept.size());
    for (const Kept& m : kept) {
        out.emplace_back(std::piecewise_construct, std::forward_as_tuple(keys + m.offset, m.length),
                         std::forward_as_tuple(std::move(values[m.index])));
    }
    return out;
}

std::vector<Object::Entry> object_members(const std::string& keys, Array& values) {
    const std::size_t n = values.size();
    LastOrder& last = last_order;
    if (last.values == n && last.keys == keys) return members_in(last.kept, keys.data(), values);

    constexpr std::size_t kSmall = 32;
    Member small[kSmall];
    std::vector<Member> large;
    Member* members = small;
    if (n > kSmall) {
        large.resize(n);
        members = large.data();
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Member m{keys.data(), 0, static_cast<std::uint32_t>(i)};
        if (keys.size() - at >= sizeof(KeyLength)) {
            std::memcpy(&m.length, keys.data() + at, sizeof m.length);
            at += sizeof m.length;
            m.key = keys.data() + at;
            at += m.length;
        }
        members[i] = m;
    }
    bool strictly = true;
    for (std::size_t i = 1; i < n && strictly; ++i) strictly = key_less(members[i - 1].name(), members[i].name());
    if (!strictly) {
        const auto less = [](const Member& a, const Member& b) { return key_less(a.name(), b.name()); };
        if (n <= kSmall) {
            for (std::size_t i = 1; i < n; ++i) {
                const Member v = members[i];
                std::size_t j = i;
                while (j > 0 && less(v, members[j - 1])) {
                    members[j] = members[j - 1];
                    --j;
                }
                members[j] = v;
            }
        } else {
            std::stable_sort(members, members + n, less);
        }
    }
    last.kept.clear();
    for (std::size_t k = 0; k < n; ++k) {
        if (!strictly && k + 1 < n && members[k + 1].name() == members[k].name()) continue;  // a later value wins
        const Member& m = members[k];
        last.kept.push_back(Kept{static_cast<std::size_t>(m.key - keys.data()), m.length, m.index});
    }
    std::vector<Object::Entry> out = members_in(last.kept, keys.data(), values);
    if (n <= kSmall) {
        last.keys = keys;
        last.values = n;
    } else {
        last.values = 0;  // long objects are not kept
        last.keys.clear();
        last.kept.clear();
    }
    return out;
}

// The comma before a member but the first, its key and the colon, in one piece when the key is
// short and has nothing to escape (as keys mostly are).
void append_member_key(std::string& out, const std::string& k, bool first) {
    char piece[64];
    bool plain = k.size() + 4 <= sizeof piece;
    for (std::size_t i = 0; plain && i < k.size(); ++i) {
        const auto c = static_cast<unsigned char>(k[i]);
        plain = c >= 0x20 && c != '"' && c != '\\';
    }
    if (!plain) {
        if (!first) out.push_back(',');
        append_string(out, k);
        out.push_back(':');
        return;
    }
    char* o = piece;
    if (!first) *o++ = ',';
    *o++ = '"';
    std::memcpy(o, k.data(), k.size());
    o += k.size();
    *o++ = '"';
    *o++ = ':';
    out.append(piece, static_cast<std::size_t>(o - piece));
}

// Compact text straight from the tree: the same bytes as write_value through a CompactWriter,
// without the writer's bookkeeping of open containers.
void append_compact_value(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Kind::Null: out.append("null"); break;
        case Kind::Bool: out.append(*v.as_bool() ? "true" : "false"); break;
        case Kind::U64: append_u64(out, *v.as_u64()); break;
        case Kind::I64: append_i64(out, *v.as_i64()); break;
        case Kind::F64: append_f64(out, *v.as_f64()); break;
        case Kind::String: append_string(out, *v.as_string()); break;
        case Kind::Array: {
            out.push_back('[');
            bool first = true;
            for (const Value& e : *v.as_array()) {
                if (!first) out.push_back(',');
                first = false;
                append_compact_value(out, e);
            }
            out.push_back(']');
            break;
        }
        case Kind::Object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [k, e] : *v.as_object()) {
                append_member_key(out, k, first);
                first = false;
                append_compact_value(out, e);
            }
            out.push_back('}');
            break;
        }
    }
}

}  // namespace

void ValueBuilder::put(Value v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        return;
    }
    stack_.back().items.push_back(std::move(v));
}

void ValueBuilder::begin_array() {
    stack_.emplace_back();
    take_spare(spares.items, stack_.back().items);
}

void ValueBuilder::end_array() {
    Array items = finished(spares.items, stack_.back().items);
    stack_.pop_back();
    put(Value(std::move(items)));
}

void ValueBuilder::begin_object() {
    stack_.emplace_back();
    Frame& f = stack_.back();
    f.object = true;
    take_spare(spares.items, f.items);
    take_spare(spares.keys, f.key);
}

void ValueBuilder::end_object() {
    Frame& f = stack_.back();
    std::vector<Object::Entry> members = object_members(f.key, f.items);
    give_back(spares.items, f.items);
    give_back(spares.keys, f.key);
    stack_.pop_back();
    put(Value(Object::from_entries(std::move(members))));
}

void ValueBuilder::key(std::string_view k) { add_key(stack_.back().key, k); }

std::string write_compact(const Value& v) {
    std::string out;
    append_compact_value(out, v);
    return out;
}

std::string write_pretty(const Value& v) {
    std::string out;
    PrettyWriter w(out);
    write_value(w, v);
    return out;
}

}  // namespace ortle::json
