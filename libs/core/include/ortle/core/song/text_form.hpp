#pragma once
// The readable one-line text form of the song model's value types, as import failures show
// them: Fret(5), Guitar { strings: 6 }, TrackProps { instrument_kind: None, ... }.

#include "ortle/base/debug.hpp"
#include "ortle/core/song/values.hpp"

#include <string>

namespace ortle::core {

std::string debug_text(const NoteValue& value);
std::string debug_text(const InstrumentKind& kind);
std::string debug_text(const NotePlace& place);
std::string debug_text(EffectKind kind);
std::string debug_text(const TrackProps& props);
std::string debug_text(const SongInfo& info);
std::string debug_text(const Clip& clip);

// Makes the base forms (integers, texts, optionals, lists) visible beside these.
using base::debug_text;

}  // namespace ortle::core
