#include "ortle/json/write/writer.hpp"

#include <iterator>

namespace ortle::json {
namespace {

// The lists an open container gathers its members in come from a pool of this thread's lists
// that have room already, so that building a tree costs about one allocation per container
// instead of one per doubling of each list. A finished container whose list is full takes the
// list itself, and a list as long goes to the pool for the next container (the next note of a
// list of notes has as many members as this one); any other takes an exactly sized copy and its
// list goes back to the pool. Long lists are given back to the heap, so what is kept stays small
// whatever was built.
struct Spares {
    std::vector<Array> items;
    std::vector<std::vector<Object::Entry>> entries;
};
thread_local Spares spares;

constexpr std::size_t kKeptRoom = std::size_t{1} << 12;  // members
constexpr std::size_t kKeptLists = 64;

template <class List>
void take_spare(std::vector<List>& pool, List& into) {
    if (pool.empty()) return;
    into = std::move(pool.back());
    pool.pop_back();
}

template <class List>
List finished(std::vector<List>& pool, List& gathered) {
    const std::size_t room = gathered.capacity();
    const bool keep = room != 0 && room <= kKeptRoom && pool.size() < kKeptLists;
    if (gathered.size() == room) {
        List done = std::move(gathered);
        if (keep) {
            pool.emplace_back();
            pool.back().reserve(room);
        }
        return done;
    }
    List done(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
    gathered.clear();
    if (keep) pool.push_back(std::move(gathered));
    return done;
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
                if (!first) out.push_back(',');
                first = false;
                append_string(out, k);
                out.push_back(':');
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
    Frame& top = stack_.back();
    // An object's member was opened by its key.
    if (top.object) top.entries.back().second = std::move(v);
    else top.items.push_back(std::move(v));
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
    stack_.back().object = true;
    take_spare(spares.entries, stack_.back().entries);
}

void ValueBuilder::end_object() {
    std::vector<Object::Entry> members = finished(spares.entries, stack_.back().entries);
    stack_.pop_back();
    put(Value(Object::from_entries(std::move(members))));
}

void ValueBuilder::key(std::string_view k) {
    stack_.back().entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(k), std::forward_as_tuple());
}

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
