#include "ortle/core/song/text_form.hpp"

#include "song/record_text.hpp"

namespace ortle::core {

using detail::RecordText;

std::string debug_text(const NoteValue& value) {
    struct Visitor {
        std::string operator()(const NoteValue::Empty&) const { return "Empty"; }
        std::string operator()(const NoteValue::Fret& f) const { return "Fret(" + std::to_string(f.fret) + ")"; }
        std::string operator()(const NoteValue::Muted&) const { return "Muted"; }
        std::string operator()(const NoteValue::Stop&) const { return "Stop"; }
    };
    return std::visit(Visitor{}, value.value);
}

std::string debug_text(const InstrumentKind& kind) {
    struct Visitor {
        std::string operator()(const InstrumentKind::Guitar& g) const {
            return RecordText("Guitar").field("strings", std::to_string(g.strings)).done();
        }
        std::string operator()(const InstrumentKind::Bass& b) const {
            return RecordText("Bass").field("strings", std::to_string(b.strings)).done();
        }
        std::string operator()(const InstrumentKind::Banjo&) const { return "Banjo"; }
        std::string operator()(const InstrumentKind::Drums&) const { return "Drums"; }
    };
    return std::visit(Visitor{}, kind.value);
}

std::string debug_text(const NotePlace& place) {
    return RecordText("NotePlace")
        .field("space", std::to_string(place.space))
        .field("string", std::to_string(place.string))
        .done();
}

std::string debug_text(EffectKind kind) {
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

std::string debug_text(const TrackProps& p) {
    return RecordText("TrackProps")
        .field("instrument_kind", debug_text(p.instrument_kind))
        .field("tuning", debug_text(p.tuning))
        .field("program", debug_text(p.program))
        .field("lets_ring", debug_text(p.lets_ring))
        .field("bank", debug_text(p.bank))
        .field("volume", debug_text(p.volume))
        .field("pan", debug_text(p.pan))
        .field("reverb", debug_text(p.reverb))
        .field("chorus", debug_text(p.chorus))
        .field("modulation", debug_text(p.modulation))
        .field("pitch_bend", debug_text(p.pitch_bend))
        .field("transpose", debug_text(p.transpose))
        .field("midi_channel", debug_text(p.midi_channel))
        .field("highest_fret", debug_text(p.highest_fret))
        .field("display_midi_numbers", debug_text(p.display_midi_numbers))
        .field("top_text", debug_text(p.top_text))
        .field("bottom_text", debug_text(p.bottom_text))
        .done();
}

std::string debug_text(const SongInfo& info) {
    return RecordText("SongInfo")
        .field("title", debug_text(info.title))
        .field("artist", debug_text(info.artist))
        .field("album", debug_text(info.album))
        .field("transcribed_by", debug_text(info.transcribed_by))
        .field("comment", debug_text(info.comment))
        .done();
}

std::string debug_text(const Clip& clip) {
    std::string velocities = "{";
    bool first = true;
    for (const auto& [place, velocity] : clip.velocities) {
        if (!first) velocities += ", ";
        first = false;
        velocities += debug_text(place);
        velocities += ": ";
        velocities += std::to_string(velocity);
    }
    velocities += "}";
    return RecordText("Clip")
        .field("strings", std::to_string(clip.strings))
        .field("slots", debug_text(clip.slots))
        .field("velocities", velocities)
        .done();
}

}  // namespace ortle::core
