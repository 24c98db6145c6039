#pragma once
// The audio-track strips of the block render: within each sub-block every audio track decides
// whether it sounds (mute, solo, solo groups, instrument-input feeds), takes its content from its
// lane (stretched when playback runs at another speed), a session clip or a monitored input, and
// runs through pan, automated effect parameters, its rig switcher or chain, the pre-fader copy for
// instrument inputs, the fader and the meter into its route or the master. Rendering thread only;
// nothing here allocates.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ortle::audio {

struct RenderState;
struct GraphState;
struct ParamLane;
struct AudioTouchList;
class Effect;
struct EffectChain;

// Whether anything is soloed: a tablature track, an audio track, or a solo group.
bool any_solo(const RenderState& state);

// Plays the parameter lanes of one chain at `seconds`: a lane sends its value when it differs by
// more than 1e-5 from the cached one (always when forced or nothing was sent); a lane whose
// parameter is touched is skipped; a lane that has nothing to play while it had sent a value
// leaves automation (its default is sent, the cache emptied). True when a lane left automation.
bool apply_param_automation(std::span<const ParamLane> lanes, const AudioTouchList& touches, std::size_t track,
                            bool playing, double seconds, EffectChain& chain, bool force);

// Runs every audio track's strip for the sub-block of `frames` frames at `offset` in the block,
// adding into the graph state's master buffers or routing into buses.
void render_audio_strips(RenderState& state, GraphState& graph, std::size_t offset, std::size_t frames);

}  // namespace ortle::audio
