#pragma once
// Section rigs: the rig a song section carries for an audio track (worked out from the track's
// own chain or a factory rig), and the per-track timeline that switches the track's chain to the
// sections' rigs while the song plays. A rig with the track's own pedals is a live switch (bypass
// flags and parameter values on the same processors); one with other pedals and no plug-in is a
// chain switch to a chain prepared beforehand; one with a plug-in and other pedals is refused
// with a warning and the rig before it carries on.
//
// The timeline keeps the engine seam's form (`RigPlan`): a state with no chain index is a live
// state, one with an index a chain state.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "audio/engine_neighbours.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/arrangement/section.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

// The longest rig name "current" keeps, in Unicode scalar values.
inline constexpr std::size_t kRigNameScalars = 40;

// The name of a rig made from `chain`: the given name trimmed of white space and cut to its first
// 40 scalar values when that leaves text; else the first factory rig whose kinds equal the
// chain's, position by position; else "Rig".
std::string current_rig_name(const std::optional<std::string>& given, const project::EffectChain& chain);

// The rig `rig` asks for on the section that starts at `space`, for the audio track `track`
// (none when `rig` is none). Refuses, in this order: "No audio track {}." (id), "There is no
// section there.", "{} has no rig yet: add pedals in Devices, or pick one of the rigs." (the
// track's name) and "There is no rig called {}." (the name as passed).
base::Result<std::optional<project::SectionRig>> resolve_section_rig(const project::Arrangement& arrangement,
                                                                     std::uint32_t space, const std::string& track,
                                                                     const std::optional<RigIn>& rig);

// Same length and, position by position, equal kind, plug-in (every field), sidechain and file,
// and for "reverb.convolution" equal "room" values (a NaN never equal). Bypass flags, other
// parameters, ids and names are not compared.
bool same_pedals(const project::EffectChain& a, const project::EffectChain& b);

// The rig timeline of one audio track over the sections and the playback points; parameter
// defaults come from `catalogue`. The empty plan when no section holds a rig for the track.
RigPlan build_rig_timeline(const project::AudioTrack& track, std::span<const project::Section> sections,
                           std::span<const SectionMark> marks, std::span<const EffectInfo> catalogue);

// The rigs a clip-launcher section slot plays with, one per audio track in track order: the
// slot's own rig for the track; else, when the slot starts in song section `containing`, the rig
// of the nearest section at or before it that holds one; else the track's own chain with an
// empty name.
std::vector<project::SectionRig> slot_section_rigs(std::span<const project::AudioTrack> tracks,
                                                   std::span<const project::Section> sections,
                                                   std::span<const project::SectionRig> slot_rigs,
                                                   std::optional<std::size_t> containing);

// The program's rig planner: build_rig_timeline over the built-in effect catalogue.
std::shared_ptr<RigPlanner> section_rig_planner();

}  // namespace ortle::desktop
