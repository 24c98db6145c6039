/*
 * Turns song values into readable text for debugging. Variants are dispatched through a local
 * visitor, enums through a switch, and plain structs are handed to debug_record as a name with
 * labelled fields. The labels are written by hand, so they do not follow when a field is renamed
 * or added.
 */
#include "ortle/core/song/text_form.hpp"

#include "ortle/base/debug.hpp"

namespace ortle::core {

using base::debug_record;

// The visitor has one overload for each alternative. An alternative added to NoteValue without one
// stops std::visit from compiling, so it cannot go unnoticed.
std::string debug_text(const NoteValue& value) {
    struct Visitor {
        std::string operator()(const NoteValue::Empty&) const { return "Empty"; }
        std::string operator()(const NoteValue::Fret& f) const { return "Fret(" + std::to_string(f.fret) + ")"; }
        std::string operator()(const NoteValue::Muted&) const { return "Muted"; }
        std::string operator()(const NoteValue::Stop&) const { return "Stop"; }
    };
    return std::visit(Visitor{}, value.value);
}

// Guitar and bass print as records because their string count varies; banjo and drums have no
// count to show and print as a bare name.
std::string debug_text(const InstrumentKind& kind) {
    struct Visitor {
        std::string operator()(const InstrumentKind::Guitar& g) const {
            return debug_record("Guitar", {{"strings", g.strings}});
        }
        std::string operator()(const InstrumentKind::Bass& b) const {
            return debug_record("Bass", {{"strings", b.strings}});
        }
        std::string operator()(const InstrumentKind::Banjo&) const { return "Banjo"; }
        std::string operator()(const InstrumentKind::Drums&) const { return "Drums"; }
    };
    return std::visit(Visitor{}, kind.value);
}

std::string debug_text(const NotePlace& place) {
    return debug_record("NotePlace", {{"space", place.space}, {"string", place.string}});
}

std::string debug_text(EffectKind kind) {
    // There is no default case: a value that matches no name leaves the switch and reaches the
    // numeric text below. A new kind left out here would print as its number.
    switch (kind) {
        case EffectKind::StrokeDown: return "StrokeDown";
        case EffectKind::StrokeUp: return "StrokeUp";
        case EffectKind::Tempo: return "Tempo";
        case EffectKind::Instrument: return "Instrument";
        case EffectKind::Volume: return "Volume";
        case EffectKind::Pan: return "Pan";
        case EffectKind::Chorus: return "Chorus";
        case EffectKind::Reverb: return "Reverb";
        case EffectKind::Modulation: return "Modulation";
        case EffectKind::PitchBend: return "PitchBend";
    }
    // A value built from an unchecked code: show the code so the text still says something.
    return "EffectKind(" + std::to_string(static_cast<unsigned>(kind)) + ")";
}

// A property added to TrackProps shows up in the text only once it is listed here, since nothing
// checks the list against the struct.
std::string debug_text(const TrackProps& p) {
    return debug_record("TrackProps",
                        {{"instrument_kind", p.instrument_kind}, {"tuning", p.tuning}, {"program", p.program},
                         {"lets_ring", p.lets_ring}, {"bank", p.bank}, {"volume", p.volume}, {"pan", p.pan},
                         {"reverb", p.reverb}, {"chorus", p.chorus}, {"modulation", p.modulation},
                         {"pitch_bend", p.pitch_bend}, {"transpose", p.transpose},
                         {"midi_channel", p.midi_channel}, {"highest_fret", p.highest_fret},
                         {"display_midi_numbers", p.display_midi_numbers}, {"top_text", p.top_text},
                         {"bottom_text", p.bottom_text}});
}

std::string debug_text(const SongInfo& info) {
    return debug_record("SongInfo", {{"title", info.title}, {"artist", info.artist}, {"album", info.album},
                                     {"transcribed_by", info.transcribed_by}, {"comment", info.comment}});
}

// Velocities are listed apart from the slots, so a difference in loudness alone still shows in the
// text.
std::string debug_text(const Clip& clip) {
    return debug_record("Clip", {{"strings", clip.strings}, {"slots", clip.slots},
                                 {"velocities", clip.velocities}});
}

}  // namespace ortle::core
