#pragma once
// One effect parameter or bypass flag of a live chain, changed in the engine without rebuilding
// the chain: the mirror takes the new value and one engine command carries it, with the name's
// index in the table of the mirror's effect (what the engine's processor takes). A send that does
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

// Engine tracks (tab tracks, then MIDI tracks): command 8, and 10 for the bypass.
void push_track_effect_param(Audio& audio, std::size_t track, std::size_t effect, const std::string& name,
                             float value);
void push_track_effect_bypass(Audio& audio, std::size_t track, std::size_t effect, bool bypass);
// Audio tracks: commands 13 and 14.
void push_audio_effect_param(Audio& audio, std::size_t audio_track, std::size_t effect, const std::string& name,
                             float value);
void push_audio_effect_bypass(Audio& audio, std::size_t audio_track, std::size_t effect, bool bypass);
// The master: command 22 (the mirror changes only when it holds a master chain).
void push_master_effect_param(Audio& audio, std::size_t effect, const std::string& name, float value);

// Under one hold of the lock: held, the hold (9) then the previewed value (8); released, the
// document's value (8) then the release (9). The mirror is not changed.
void preview_track_effect_param(Audio& audio, std::uint16_t track, std::size_t effect, const std::string& name,
                                bool held, float value, float restore);
// The same for an audio track (15, 13); a release puts the value back only for a built-in effect.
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
