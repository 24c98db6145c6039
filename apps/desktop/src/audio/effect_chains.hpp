#pragma once
// The effect chains of the engine's tracks and the section rigs of the audio tracks: a chain is
// built (effect_build.hpp) and sent only when its effect records changed since the engine was
// last given it, and a rig plan only when it differs from the one sent, timing-only changes
// going as the lighter switch-list command. Also the copies of a chain the preset side asks for.

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

struct ChainBuildContext;  // audio/effect_build.hpp

// The chains of the engine tracks (tab tracks, then MIDI tracks): plug-in effects are started
// first without the Audio lock; then, under one hold of it, each chain that differs from the one
// the engine holds (a new track's empty chain counts as held) is built and sent with engine
// command 7, its messages as "Track {}: {}". Without an engine the chains are kept for the next
// one. A chain whose send did not reach the engine stays unsent and goes again with the next push.
std::vector<std::string> push_track_chain(Audio& audio, const std::vector<project::EffectChain>& chains);

// Sends the audio tracks' section-rig plans again after one of their chains changed; does
// nothing (and takes no lock) when no section carries a rig.
void push_audio_track_chain(Audio& audio, const project::Arrangement& arrangement);

// The rig plan of each audio track, sent where it differs from the one sent (engine command 17
// when only the switch times changed, else 16 with the plan's chains built), the messages added to
// the playback warnings once each. The caller holds the Audio lock.
std::vector<std::string> push_audio_rigs(AudioCore& core, const project::Arrangement& arrangement,
                                         std::uint32_t sample_rate, const AudioServices& services,
                                         std::span<const std::string> bus_ids);

// The engine's rig set of an audio track's plan: its sections, its default entry and the plan's
// chains built at the rate, their messages appended to `messages` as "{name}: {}" (as they are
// when `name` is empty).
audio::Owned<audio::RigSet> build_rig_set(const RigPlan& plan, const project::EffectChain& own, const std::string& name,
                                          std::uint32_t sample_rate, const ChainBuildContext& plugins,
                                          std::span<const std::string> bus_ids, std::vector<std::string>& messages);

// The most marks a section schedule holds: 1,048,576 (24 MB). A real song has a few dozen
// sections heard a few times over, where a project whose sections lie inside a repeat played ten
// thousand times could ask for gigabytes.
inline constexpr std::size_t kMaxSectionMarks = std::size_t{1} << 20;

// The playback points at which sections begin, for every pass of the timeline's play order: one
// at the start of each segment (naming the section in force there, none before the first) and one
// at each section start inside it. Sections must be in ascending order of space. The passes are
// laid whole while the marks stay within kMaxSectionMarks; the passes after keep the rigs last
// set.
std::vector<SectionMark> section_schedule(const audio::Timeline& timeline, std::span<const project::Section> sections);

// The rig plan of each audio track: over the sections, and, when clip-launcher section slots carry
// rigs, over pseudo-sections "slot {} {}" (track id, start) marked at 10000000 + j seconds, each
// holding a rig for every audio track (slot_section_rigs).
std::vector<RigPlan> audio_rig_plans(const project::Arrangement& arrangement, std::span<const SectionMark> marks,
                                     RigPlanner& planner);

// The meters of a built chain: (effect id, cell) of each effect that publishes a reading.
std::vector<EffectMeter> chain_meter_cells(std::span<const project::EffectSpec> specs, const audio::EffectChain& chain);

// An independent copy of every effect with all its fields.
project::EffectChain clone_effect_chain(const project::EffectChain& chain);

// The chain with its effects renamed "audition-1", "audition-2", … in chain order.
project::EffectChain audition_effect_ids(project::EffectChain chain);

}  // namespace ortle::desktop
