#pragma once
// One effect parameter or bypass flag of a live chain, changed in the engine without rebuilding
// the chain: the mirror takes the new value and one engine command carries it, addressed to the
// chain's place in the engine's flat chain table, with the name's index in the table of the
// mirror's effect (what the engine's processor takes). A send that does
// not reach the engine puts the mirror's old value back, so the next chain push sees the
// difference and rebuilds that chain. Also the live preview of an automation lane's value (hold
// against automation, then release) and the automation holds of the engine's hold table.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "audio/audio_state.hpp"
#include "ortle/audio/engine/hold_table.hpp"

namespace ortle::desktop {

// Engine tracks (tab tracks, then MIDI tracks), the rack slots of the chain table.
void push_track_effect_param(Audio& audio, std::size_t track, std::size_t effect, const std::string& name,
                             float value);
void push_track_effect_bypass(Audio& audio, std::size_t track, std::size_t effect, bool bypass);
// Audio tracks.
void push_audio_effect_param(Audio& audio, std::size_t audio_track, std::size_t effect, const std::string& name,
                             float value);
void push_audio_effect_bypass(Audio& audio, std::size_t audio_track, std::size_t effect, bool bypass);
// The master (the mirror changes only when it holds a master chain).
void push_master_effect_param(Audio& audio, std::size_t effect, const std::string& name, float value);

// Under one hold of the lock: held, the touch then the previewed value; released, the document's
// value then the end of the touch. The mirror is not changed.
void preview_track_effect_param(Audio& audio, std::uint16_t track, std::size_t effect, const std::string& name,
                                bool held, float value, float restore);
// The same for an audio track; a release puts the value back only for a built-in effect.
void preview_audio_effect_param(Audio& audio, std::size_t audio_track, std::size_t effect, const std::string& name,
                                bool held, float value, bool built_in, float restore);

// One resolved automation hold: the engine's slot, the mode and the held value.
struct ResolvedHold {
    audio::HoldTarget target;
    audio::HoldMode mode = audio::HoldMode::Release;
    float value = 0.0f;
};

// Applies the holds to the running engine's hold table (every hold first cleared when `clear`);
// false when the table refused at least one (all are still tried). True without an engine.
bool apply_automation_holds(Audio& audio, std::span<const ResolvedHold> holds, bool clear);

}  // namespace ortle::desktop
