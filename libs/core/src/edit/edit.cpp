/*
 * Gives edits and velocity changes a readable form for debugging. An edit's name comes from a
 * table indexed by the variant's position, while its full text comes from a visitor with one
 * overload for each kind of edit. The two are kept by hand and separately, so a new kind of edit
 * needs an entry in both. Nothing here reads or changes a song.
 */
#include "ortle/core/edit/edit.hpp"

#include "ortle/base/debug.hpp"
#include "ortle/core/song/text_form.hpp"

namespace ortle::core {
namespace {

using base::debug_record;

// Renders an edit as its name with labelled fields. std::visit needs an overload for every
// alternative of the variant, so a kind of edit without one does not compile. The record names are
// written out here and not taken from kNames, so a rename has to be made in both places.
struct TextVisitor {
    std::string operator()(const Edit::SetNote& e) const {
        return debug_record("SetNote", {{"track", e.track}, {"space", e.space}, {"string", e.string},
                                        {"value", e.value}});
    }
    std::string operator()(const Edit::SetTechnique& e) const {
        return debug_record("SetTechnique", {{"track", e.track}, {"space", e.space}, {"string", e.string},
                                             {"technique", e.technique}});
    }
    std::string operator()(const Edit::SetText& e) const {
        return debug_record("SetText", {{"track", e.track}, {"space", e.space}, {"line", e.line},
                                        {"ch", e.ch}});
    }
    std::string operator()(const Edit::Clear& e) const {
        return debug_record("Clear", {{"tracks", e.tracks}, {"from", e.from}, {"to", e.to},
                                      {"effects", e.effects}});
    }
    std::string operator()(const Edit::InsertSpaces& e) const {
        return debug_record("InsertSpaces", {{"tracks", e.tracks}, {"at", e.at}, {"count", e.count}});
    }
    std::string operator()(const Edit::DeleteSpaces& e) const {
        return debug_record("DeleteSpaces", {{"tracks", e.tracks}, {"at", e.at}, {"count", e.count}});
    }
    std::string operator()(const Edit::MoveNoteString& e) const {
        return debug_record("MoveNoteString", {{"track", e.track}, {"space", e.space}, {"string", e.string},
                                               {"up", e.up}});
    }
    std::string operator()(const Edit::Paste& e) const {
        return debug_record("Paste", {{"track", e.track}, {"at", e.at}, {"clip", e.clip}});
    }
    std::string operator()(const Edit::AddBarLine& e) const {
        return debug_record("AddBarLine", {{"space", e.space}});
    }
    std::string operator()(const Edit::RemoveBarLine& e) const {
        return debug_record("RemoveBarLine", {{"space", e.space}});
    }
    std::string operator()(const Edit::SetBarLine& e) const {
        // The label is double although the member is called double_bar, so a search of the output
        // for the member's name finds nothing.
        return debug_record("SetBarLine", {{"space", e.space}, {"double", e.double_bar},
                                           {"open_repeat", e.open_repeat}, {"close_repeat", e.close_repeat}});
    }
    std::string operator()(const Edit::AddBars& e) const {
        return debug_record("AddBars", {{"count", e.count}, {"spaces", e.spaces}});
    }
    // This edit has no fields to show, so the bare name is returned without a record around it.
    std::string operator()(const Edit::RemoveUnusedBars&) const { return "RemoveUnusedBars"; }
    std::string operator()(const Edit::RemoveBarsAfter& e) const {
        return debug_record("RemoveBarsAfter", {{"space", e.space}});
    }
    std::string operator()(const Edit::SetTrackEffect& e) const {
        return debug_record("SetTrackEffect", {{"track", e.track}, {"space", e.space}, {"kind", e.kind},
                                               {"value", e.value}});
    }
    std::string operator()(const Edit::RemoveTrackEffect& e) const {
        return debug_record("RemoveTrackEffect", {{"track", e.track}, {"space", e.space}, {"kind", e.kind}});
    }
    std::string operator()(const Edit::AddTrack& e) const {
        return debug_record("AddTrack", {{"kind", e.kind}, {"after", e.after}});
    }
    std::string operator()(const Edit::DeleteTrack& e) const {
        return debug_record("DeleteTrack", {{"track", e.track}});
    }
    std::string operator()(const Edit::MoveTrack& e) const {
        return debug_record("MoveTrack", {{"from", e.from}, {"to", e.to}});
    }
    std::string operator()(const Edit::SetTrackProps& e) const {
        return debug_record("SetTrackProps", {{"track", e.track}, {"props", e.props}});
    }
    // The info has its own debug_text, whose result is put in parentheses here instead of being
    // listed as a labelled field.
    std::string operator()(const Edit::SetSongInfo& e) const { return "SetSongInfo(" + debug_text(e.info) + ")"; }
    std::string operator()(const Edit::SetTempo& e) const {
        return debug_record("SetTempo", {{"bpm", e.bpm}});
    }
    std::string operator()(const Edit::SetTimeRegion& e) const {
        return debug_record("SetTimeRegion", {{"track", e.track}, {"from", e.from}, {"to", e.to},
                                              {"spaces", e.spaces}, {"in_time_of", e.in_time_of}});
    }
    std::string operator()(const Edit::RemoveTimeRegion& e) const {
        return debug_record("RemoveTimeRegion", {{"track", e.track}, {"space", e.space},
                                                 {"portion", e.portion}});
    }
    std::string operator()(const Edit::ShiftBarLines& e) const {
        return debug_record("ShiftBarLines", {{"at", e.at}, {"count", e.count}});
    }
    std::string operator()(const Edit::RecreateBarLines& e) const {
        return debug_record("RecreateBarLines", {{"every", e.every}});
    }
    std::string operator()(const Edit::SetVelocity& e) const {
        return debug_record("SetVelocity", {{"track", e.track}, {"notes", e.notes}, {"change", e.change}});
    }
};

// The order must be that of the alternatives in Edit::Variant, because edit_name uses the
// variant's index directly. SetNote is entry 0 and SetVelocity entry 26. Inserting a kind in the
// middle of the variant means inserting its name at the same place here.
constexpr std::string_view kNames[] = {
    "SetNote",          "SetTechnique",     "SetText",          "Clear",         "InsertSpaces",
    "DeleteSpaces",     "MoveNoteString",   "Paste",            "AddBarLine",    "RemoveBarLine",
    "SetBarLine",       "AddBars",          "RemoveUnusedBars", "RemoveBarsAfter", "SetTrackEffect",
    "RemoveTrackEffect", "AddTrack",        "DeleteTrack",      "MoveTrack",     "SetTrackProps",
    "SetSongInfo",      "SetTempo",         "SetTimeRegion",    "RemoveTimeRegion", "ShiftBarLines",
    "RecreateBarLines", "SetVelocity",
};
// Compares only the number of entries. Two names in swapped places would still compile and label
// edits wrongly, so the order has to be checked by eye.
static_assert(std::size(kNames) == std::variant_size_v<Edit::Variant>);

}  // namespace

// The view points at a string literal, so it stays valid for the whole run of the program.
std::string_view edit_name(const Edit& edit) { return kNames[edit.op.index()]; }

std::string debug_text(const Edit& edit) { return std::visit(TextVisitor{}, edit.op); }

// Every value other than Top is shown as Bottom.
std::string debug_text(TextLine line) { return line == TextLine::Top ? "Top" : "Bottom"; }

// A local visitor covers each form of change: a Set with velocity 90 becomes Set(90), and a Clear
// has no value and so no parentheses. As with edits, a new alternative needs its own overload
// before this compiles.
std::string debug_text(const VelocityChange& change) {
    struct Visitor {
        std::string operator()(const VelocityChange::Set& s) const {
            return "Set(" + std::to_string(s.velocity) + ")";
        }
        std::string operator()(const VelocityChange::Add& a) const { return "Add(" + std::to_string(a.amount) + ")"; }
        std::string operator()(const VelocityChange::Scale& s) const {
            return "Scale(" + base::debug_f32(s.factor) + ")";
        }
        std::string operator()(const VelocityChange::Clear&) const { return "Clear"; }
    };
    return std::visit(Visitor{}, change.value);
}

}  // namespace ortle::core
