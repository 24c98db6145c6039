#pragma once
// The JSON form of the operations of a shared change:
//   Op         {"kind": "tab" | "project", "op": content}, the two keys in either order (a
//              content that comes first is kept until the kind is known), other keys skipped
//   Tab        {"edit", "tracks", "region", "line"}, an object only; "region" and "line" are
//              left out when they hold nothing, and null reads as none
//   ProjectOp  {"op": "set" | "insert" | "remove" | "move", ...the variant's fields}; "after"
//              is always written (null for the front of the array)
//   Step       {"field": text} or {"id": text}, exactly one key
// Numbers are exact: "line" is a u32, "region" three u64s; fractions and exponents are refused.

#include "ortle/core/edit/shared_json.hpp"
#include "ortle/core/shared/op.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"
#include "ortle/json/record/compiled.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ortle::core::shared {

namespace step_form {
// The written form of a step: one of two single-key objects.
struct Field {
    std::string text;
};
struct Id {
    std::string text;
};
using Variant = std::variant<Field, Id>;

inline auto describe_json(json::Tag<Variant>) {
    return json::externally_tagged<Variant>("Step", json::newtype("field", &Field::text),
                                            json::newtype("id", &Id::text))
        .names_only();
}
}  // namespace step_form

// A step is written and read through its single-key form.
class StepDesc {
public:
    template <class W>
    void write(W& w, const Step& step) const {
        json::Codec<step_form::Variant>::write(w, to_form(step));
    }
    template <class R>
    bool read(R& r, Step& out) const {
        step_form::Variant form;
        if (!json::Codec<step_form::Variant>::read(r, form)) return false;
        if (auto* f = std::get_if<step_form::Field>(&form)) out = Step{Step::Kind::Field, std::move(f->text)};
        else out = Step{Step::Kind::Id, std::move(std::get<step_form::Id>(form).text)};
        return true;
    }
    template <class S>
    json::SchemaNode schema(S& s) const {
        return json::schema_of<step_form::Variant>(s);
    }

private:
    static step_form::Variant to_form(const Step& step) {
        if (step.kind == Step::Kind::Field) return step_form::Field{step.text};
        return step_form::Id{step.text};
    }
};

inline StepDesc describe_json(json::Tag<Step>) { return {}; }

// "region": exactly three u64s ("an array of length 3").
struct RegionCodec {
    using Region = std::array<std::uint64_t, 3>;
    template <class W>
    static void write(W& w, const Region& v) {
        json::Codec<Region>::write(w, v);
    }
    template <class R>
    static bool read(R& r, Region& out) {
        Visitor vis{out};
        return r.read_seq(vis);
    }
    static json::SchemaNode schema(json::SchemaWriter& s) { return json::schema_of<Region>(s); }

private:
    struct Visitor {
        Region& out;
        std::string expecting() const { return "an array of length 3"; }
        template <class A>
        bool visit_seq(A& a) {
            return json::detail::read_tuple_items<void>(out, a, expecting(), std::make_index_sequence<3>{});
        }
    };
};

namespace project_ops {
inline auto describe_json(json::Tag<Set>) {
    return json::record<Set>("Set", json::field("path", &Set::path), json::field("value", &Set::value));
}
inline auto describe_json(json::Tag<Insert>) {
    return json::record<Insert>("Insert", json::field("path", &Insert::path), json::field("after", &Insert::after),
                                json::field("item", &Insert::item));
}
inline auto describe_json(json::Tag<Remove>) {
    return json::record<Remove>("Remove", json::field("path", &Remove::path), json::field("id", &Remove::id));
}
inline auto describe_json(json::Tag<Move>) {
    return json::record<Move>("Move", json::field("path", &Move::path), json::field("id", &Move::id),
                              json::field("after", &Move::after));
}
// The four variants, tagged by "op" inside the object; messages say "struct variant ProjectOp::Set".
inline auto project_op_union() {
    return json::internally_tagged<std::variant<Set, Insert, Remove, Move>>(
               "ProjectOp", "op", json::fields<Set>("set"), json::fields<Insert>("insert"),
               json::fields<Remove>("remove"), json::fields<Move>("move"))
        .names_only();
}

// The union, and its members without the braces (the tag first) for a union that holds it as
// its content beside a tag of its own.
class ProjectOpDesc {
public:
    using V = std::variant<Set, Insert, Remove, Move>;
    template <class W>
    void write(W& w, const V& v) const {
        inner_.write(w, v);
    }
    template <class W>
    void write_fields(W& w, const V& v) const {
        w.key("op");
        w.string(inner_.name_of(v));
        std::visit([&](const auto& alt) { json::description<std::decay_t<decltype(alt)>>().write_fields(w, alt); }, v);
    }
    template <class R>
    bool read(R& r, V& out) const {
        return inner_.read(r, out);
    }
    template <class S>
    json::SchemaNode schema(S& s) const {
        return inner_.schema(s);
    }

private:
    decltype(project_op_union()) inner_ = project_op_union();
};

inline ProjectOpDesc describe_json(json::Tag<std::variant<Set, Insert, Remove, Move>>) { return {}; }
}  // namespace project_ops

inline auto describe_json(json::Tag<ProjectOp>) { return json::transparent(&ProjectOp::value); }

inline auto tab_record() {
    return json::record<Tab>("Tab", json::field("edit", &Tab::edit), json::field("tracks", &Tab::tracks),
                             json::field("region", &Tab::region)
                                 .with<json::OptionalOf<RegionCodec>>()
                                 .omit_when_absent(),
                             json::field("line", &Tab::line).omit_when_absent());
}

// A tab operation's record, read from an object only: its array form is refused.
class TabDesc {
public:
    template <class W>
    void write(W& w, const Tab& v) const {
        record_.write(w, v);
    }
    template <class W>
    void write_fields(W& w, const Tab& v) const {
        record_.write_fields(w, v);
    }
    template <class R>
    bool read(R& r, Tab& out) const {
        return read_as(r, out, record_.expecting());
    }
    // The tab operation's record with its edit in the shared form as any JSON value: the page
    // carries a change to the other peers as the back end wrote it and never reads its edits, and
    // the shared form's records would stand beside the edit command's own of the same names.
    template <class S>
    json::SchemaNode schema(S& s) const {
        return s.named("Tab", typeid(Tab), [&] {
            auto field = [](std::string_view key, json::SchemaNode type, bool required) {
                return json::SchemaNode::object()
                    .set("key", json::SchemaNode::text(key))
                    .set("type", std::move(type))
                    .set("required", json::SchemaNode::flag(required));
            };
            json::SchemaNode fields = json::SchemaNode::array();
            fields.push(field("edit", json::SchemaNode::of_kind("json"), true));
            fields.push(field("tracks", json::schema_of<std::vector<std::string>>(s), true));
            fields.push(field("region", json::detail::nullable(RegionCodec::schema(s)), false));
            fields.push(field("line", json::schema_of<std::optional<std::uint32_t>>(s), false));
            return json::SchemaNode::of_kind("record")
                .set("name", json::SchemaNode::text("Tab"))
                .set("fields", std::move(fields));
        });
    }
    template <class R>
    bool read_as(R& r, Tab& out, std::string_view what) const {
        Visitor vis{*this, out, what};
        return r.read_struct(vis);
    }
    template <class M>
    bool visit_map_as(M& m, Tab& out, std::string_view what) const {
        return record_.visit_map_as(m, out, what);
    }
    template <class S>
    bool visit_seq_as(S& s, Tab&, std::string_view what) const {
        return s.fail(json::invalid_type(json::found_sequence, what));
    }

private:
    struct Visitor {
        const TabDesc& d;
        Tab& out;
        std::string_view what;
        std::string expecting() const { return std::string(what); }
        template <class M>
        bool visit_map(M& m) {
            return d.visit_map_as(m, out, what);
        }
        template <class S>
        bool visit_seq(S& s) {
            return d.visit_seq_as(s, out, what);
        }
    };
    decltype(tab_record()) record_ = tab_record();
};

inline TabDesc describe_json(json::Tag<Tab>) { return {}; }

inline auto describe_json(json::Tag<Op::Variant>) {
    return json::adjacently_tagged<Op::Variant>("Op", "kind", "op", json::fields<Tab>("tab"),
                                                json::newtype("project", &ProjectOp::value))
        .names_only();
}
inline auto describe_json(json::Tag<Op>) { return json::transparent(&Op::value); }

}  // namespace ortle::core::shared

// The shared ops are read and written wherever shared editing is: their codec is compiled in
// op_json.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::core::shared::Op::Variant)
ORTLE_JSON_COMPILED_ONCE(ortle::core::shared::Op)
