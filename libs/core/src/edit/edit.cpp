#include "ortle/core/edit/edit.hpp"

#include "ortle/core/song/text_form.hpp"
#include "song/record_text.hpp"

namespace ortle::core {
namespace {

using detail::RecordText;

std::string num(std::uint64_t n) { return std::to_string(n); }

std::string index_list(const std::vector<Edit::Index>& items) { return debug_text(items); }

std::string note_pairs(const std::vector<std::pair<Edit::Index, Edit::Index>>& notes) {
    std::string out = "[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i) out += ", ";
        out += "(" + num(notes[i].first) + ", " + num(notes[i].second) + ")";
    }
    return out + "]";
}

struct TextVisitor {
    std::string operator()(const Edit::SetNote& e) const {
        return RecordText("SetNote")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("string", num(e.string))
            .field("value", debug_text(e.value))
            .done();
    }
    std::string operator()(const Edit::SetTechnique& e) const {
        return RecordText("SetTechnique")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("string", num(e.string))
            .field("technique", debug_text(e.technique))
            .done();
    }
    std::string operator()(const Edit::SetText& e) const {
        return RecordText("SetText")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("line", debug_text(e.line))
            .field("ch", debug_text(e.ch))
            .done();
    }
    std::string operator()(const Edit::Clear& e) const {
        return RecordText("Clear")
            .field("tracks", index_list(e.tracks))
            .field("from", num(e.from))
            .field("to", num(e.to))
            .field("effects", debug_text(e.effects))
            .done();
    }
    std::string operator()(const Edit::InsertSpaces& e) const {
        return RecordText("InsertSpaces")
            .field("tracks", index_list(e.tracks))
            .field("at", num(e.at))
            .field("count", num(e.count))
            .done();
    }
    std::string operator()(const Edit::DeleteSpaces& e) const {
        return RecordText("DeleteSpaces")
            .field("tracks", index_list(e.tracks))
            .field("at", num(e.at))
            .field("count", num(e.count))
            .done();
    }
    std::string operator()(const Edit::MoveNoteString& e) const {
        return RecordText("MoveNoteString")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("string", num(e.string))
            .field("up", debug_text(e.up))
            .done();
    }
    std::string operator()(const Edit::Paste& e) const {
        return RecordText("Paste")
            .field("track", num(e.track))
            .field("at", num(e.at))
            .field("clip", debug_text(e.clip))
            .done();
    }
    std::string operator()(const Edit::AddBarLine& e) const {
        return RecordText("AddBarLine").field("space", num(e.space)).done();
    }
    std::string operator()(const Edit::RemoveBarLine& e) const {
        return RecordText("RemoveBarLine").field("space", num(e.space)).done();
    }
    std::string operator()(const Edit::SetBarLine& e) const {
        return RecordText("SetBarLine")
            .field("space", num(e.space))
            .field("double", debug_text(e.double_bar))
            .field("open_repeat", debug_text(e.open_repeat))
            .field("close_repeat", debug_text(e.close_repeat))
            .done();
    }
    std::string operator()(const Edit::AddBars& e) const {
        return RecordText("AddBars").field("count", num(e.count)).field("spaces", num(e.spaces)).done();
    }
    std::string operator()(const Edit::RemoveUnusedBars&) const { return "RemoveUnusedBars"; }
    std::string operator()(const Edit::RemoveBarsAfter& e) const {
        return RecordText("RemoveBarsAfter").field("space", num(e.space)).done();
    }
    std::string operator()(const Edit::SetTrackEffect& e) const {
        return RecordText("SetTrackEffect")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("kind", debug_text(e.kind))
            .field("value", num(e.value))
            .done();
    }
    std::string operator()(const Edit::RemoveTrackEffect& e) const {
        return RecordText("RemoveTrackEffect")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("kind", debug_text(e.kind))
            .done();
    }
    std::string operator()(const Edit::AddTrack& e) const {
        return RecordText("AddTrack").field("kind", debug_text(e.kind)).field("after", debug_text(e.after)).done();
    }
    std::string operator()(const Edit::DeleteTrack& e) const {
        return RecordText("DeleteTrack").field("track", num(e.track)).done();
    }
    std::string operator()(const Edit::MoveTrack& e) const {
        return RecordText("MoveTrack").field("from", num(e.from)).field("to", num(e.to)).done();
    }
    std::string operator()(const Edit::SetTrackProps& e) const {
        return RecordText("SetTrackProps").field("track", num(e.track)).field("props", debug_text(e.props)).done();
    }
    std::string operator()(const Edit::SetSongInfo& e) const { return "SetSongInfo(" + debug_text(e.info) + ")"; }
    std::string operator()(const Edit::SetTempo& e) const {
        return RecordText("SetTempo").field("bpm", num(e.bpm)).done();
    }
    std::string operator()(const Edit::SetTimeRegion& e) const {
        return RecordText("SetTimeRegion")
            .field("track", num(e.track))
            .field("from", num(e.from))
            .field("to", num(e.to))
            .field("spaces", num(e.spaces))
            .field("in_time_of", num(e.in_time_of))
            .done();
    }
    std::string operator()(const Edit::RemoveTimeRegion& e) const {
        return RecordText("RemoveTimeRegion")
            .field("track", num(e.track))
            .field("space", num(e.space))
            .field("portion", debug_text(e.portion))
            .done();
    }
    std::string operator()(const Edit::ShiftBarLines& e) const {
        return RecordText("ShiftBarLines").field("at", num(e.at)).field("count", std::to_string(e.count)).done();
    }
    std::string operator()(const Edit::RecreateBarLines& e) const {
        return RecordText("RecreateBarLines").field("every", num(e.every)).done();
    }
    std::string operator()(const Edit::SetVelocity& e) const {
        return RecordText("SetVelocity")
            .field("track", num(e.track))
            .field("notes", note_pairs(e.notes))
            .field("change", debug_text(e.change))
            .done();
    }
};

constexpr std::string_view kNames[] = {
    "SetNote",          "SetTechnique",     "SetText",          "Clear",         "InsertSpaces",
    "DeleteSpaces",     "MoveNoteString",   "Paste",            "AddBarLine",    "RemoveBarLine",
    "SetBarLine",       "AddBars",          "RemoveUnusedBars", "RemoveBarsAfter", "SetTrackEffect",
    "RemoveTrackEffect", "AddTrack",        "DeleteTrack",      "MoveTrack",     "SetTrackProps",
    "SetSongInfo",      "SetTempo",         "SetTimeRegion",    "RemoveTimeRegion", "ShiftBarLines",
    "RecreateBarLines", "SetVelocity",
};
static_assert(std::size(kNames) == std::variant_size_v<Edit::Variant>);

}  // namespace

std::string_view edit_name(const Edit& edit) { return kNames[edit.op.index()]; }

std::string debug_text(const Edit& edit) { return std::visit(TextVisitor{}, edit.op); }

std::string debug_text(TextLine line) { return line == TextLine::Top ? "Top" : "Bottom"; }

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
