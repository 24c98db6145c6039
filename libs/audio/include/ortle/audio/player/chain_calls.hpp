#pragma once
// The calls the source rack, the rig switcher and the command applier make on an effect chain
// (a track's, a rig's, a bus's or the master's list of processors with their bypass flags and
// 480-sample bypass fades). The chain and its running belong to the mixing code; the rack and
// the rigs only hold chains, run them and switch their entries. All of these run on the audio
// thread and allocate nothing.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ortle::audio {

struct EffectChain;
class Effect;

// Runs the chain in place over one block, with its bypass fades.
void chain_process(EffectChain& chain, std::span<float> left, std::span<float> right);
// Switches entry `index` in or out; a changed flag turns its fade round (counter r becomes
// 480 − r); the same flag again changes nothing; an index beyond the chain is ignored.
void chain_set_bypass(EffectChain& chain, std::size_t index, bool bypassed);
// Gives every entry, bypassed or not, the song clock at the start of the next block
// (Effect::locate).
void chain_locate(EffectChain& chain, bool running, double seconds, double beats);
// The sum of the entries' latencies.
std::uint32_t chain_latency(const EffectChain& chain);

std::size_t chain_effect_count(const EffectChain& chain);
Effect& chain_effect(EffectChain& chain, std::size_t index);
bool chain_bypassed(const EffectChain& chain, std::size_t index);
// Sets entry `index`'s flag with no fade (for a chain that is not running); beyond the chain: nothing.
void chain_set_bypass_at_once(EffectChain& chain, std::size_t index, bool bypassed);

}  // namespace ortle::audio
