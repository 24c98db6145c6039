#pragma once
// The free-form map arguments: `remap` of midi_step_write and midi_record_stop, mapping a note
// number to a note number, and `params` of addin_run, any JSON value under each text key.
// Also `punch` of record_start, the range [in, out].

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// Note number → note number. Read from an object whose keys are the whole numbers 0 to 255
// written plainly ("36"; not "036", "+36" or " 36") and whose values are integers 0 to 255.
using Remap = std::map<std::uint8_t, std::uint8_t>;

struct RemapCodec {
    template <class W>
    static void write(W& w, const Remap& m) {
        json::write(w, m);
    }
    // An object of note numbers written as text, each mapped to a note number.
    static json::SchemaNode schema(json::SchemaWriter&) {
        return json::SchemaNode::of_kind("map").set("values", json::SchemaNode::of_kind("integer"));
    }
    template <class R>
    static bool read(R& r, Remap& out) {
        Visitor vis{out};
        return r.read_map(vis);
    }

    // The note number a key names, or none when the key is not one written plainly.
    static std::optional<std::uint8_t> note_key(std::string_view key) {
        if (key.empty() || key.size() > 3) return std::nullopt;
        if (key.size() > 1 && key[0] == '0') return std::nullopt;
        unsigned n = 0;
        for (char c : key) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > 255) return std::nullopt;
        return static_cast<std::uint8_t>(n);
    }

private:
    struct Visitor {
        Remap& out;
        std::string expecting() const { return "a map"; }
        template <class M>
        bool visit_map(M& m) {
            for (;;) {
                std::string_view key;
                bool has = false;
                if (!m.next_key(key, has)) return false;
                if (!has) return true;
                const auto note = note_key(key);
                if (!note) return m.fail(json::invalid_type(json::found_string(key), "u8"));
                std::uint8_t to = 0;
                if (!m.value([&](auto& r) { return json::read(r, to); })) return false;
                out.insert_or_assign(*note, to);
            }
        }
    };
};

// addin_run's `params`: a JSON object, ordered by key, whose values are kept as they are.
using AddinParams = std::map<std::string, json::Value>;

// record_start's `punch`: exactly two numbers [in, out] (integers accepted).
using PunchRange = std::pair<double, double>;

}  // namespace ortle::desktop
