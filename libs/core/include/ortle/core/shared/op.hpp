#pragma once
// One operation of a shared change: either one song edit with the context that places it in
// another participant's song, or one change to the shared project document at a path.

#include "ortle/core/edit/edit.hpp"
#include "ortle/json/value/value.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ortle::core::shared {

// One step of a path into the project document: a member of an object, or the element of an
// array whose string member "id" equals the text.
struct Step {
    enum class Kind : std::uint8_t { Field, Id };
    Kind kind = Kind::Field;
    std::string text;
    bool operator==(const Step&) const = default;
};

using Path = std::vector<Step>;

// The alternatives of `ProjectOp`, reached as ProjectOp::<name>.
namespace project_ops {

struct Set {
    Path path;
    json::Value value;
    bool operator==(const Set&) const = default;
};
struct Insert {
    Path path;
    std::optional<std::string> after;  // none: the front of the array
    json::Value item;
    bool operator==(const Insert&) const = default;
};
struct Remove {
    Path path;
    std::string id;
    bool operator==(const Remove&) const = default;
};
struct Move {
    Path path;
    std::string id;
    std::optional<std::string> after;  // none: the front of the array
    bool operator==(const Move&) const = default;
};

}  // namespace project_ops

// One change to the shared project document.
struct ProjectOp {
    using Set = project_ops::Set;
    using Insert = project_ops::Insert;
    using Remove = project_ops::Remove;
    using Move = project_ops::Move;
    using Variant = std::variant<Set, Insert, Remove, Move>;
    Variant value;
    bool operator==(const ProjectOp&) const = default;
};

// One core song edit, with the ids of the shared project's tracks in track order as the
// author's state held them, and the anchors that rebasing needs: `region` (start, end,
// length after) only with a `RemoveTimeRegion`, `line` only with a `ShiftBarLines`.
struct Tab {
    Edit edit;
    std::vector<std::string> tracks;
    std::optional<std::array<std::uint64_t, 3>> region;
    std::optional<std::uint32_t> line;
    bool operator==(const Tab&) const = default;
};

// One operation of a shared change.
struct Op {
    using Variant = std::variant<Tab, ProjectOp>;
    Variant value;
    bool operator==(const Op&) const = default;
};

}  // namespace ortle::core::shared
