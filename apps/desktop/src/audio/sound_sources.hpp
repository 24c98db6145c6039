#pragma once
// The instruments of the tablature and MIDI tracks in the engine: each track's sound source
// (one per engine track, tab tracks first) is built and sent only when it differs from the one
// the engine was last given, and a source that cannot be built falls back to the built-in sound
// with a message "Track {}: {}".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_state.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop {

// Has the plug-in link start (or keep) a running instance of each plug-in at the engine's rate,
// with the Audio lock released: a host process start and a plug-in load can take seconds. Starts
// nothing without an engine or without plug-ins.
void start_plugins_unlocked(Audio& audio, const std::vector<project::PluginRef>& plugins);

// Same variant and every field equal: texts and maps by content, numbers exactly, floats by
// value (a NaN never equals anything), kit pads pairwise in order.
bool sound_source_equal(const project::SoundSource& a, const project::SoundSource& b);

// Brings the engine's instruments in line with `sources`: plug-in instruments are started first
// without the Audio lock; then, under one hold of it, every track whose source changed (a change
// of a plug-in's `inputFrom` alone changes nothing) gets its new instrument with engine command
// 6. Without an engine the list is kept for the next one. A track whose send did not reach the
// engine keeps its old entry, so the next push sends it again. The messages of sources that
// could not be built, in track order.
std::vector<std::string> push_sound_sources(Audio& audio, const std::vector<project::SoundSource>& sources);

inline constexpr std::string_view kNoInstrumentsFolder = "the instruments folder is unavailable";
inline constexpr std::string_view kProfileLeavesFolder = "that name leaves the instruments folder";

// The sampler of the profile named `profile` inside the instruments folder, at the rate. A profile
// that is not one plain name (empty, ".", "..", or holding "/") is refused with
// kProfileLeavesFolder before anything is looked up; otherwise the loader's sentence for the
// profile file instruments_folder/profile/profile.sfz.
base::Result<audio::Owned<audio::Instrument>> load_profile_sampler(InstrumentLoaders& loaders,
                                                                   const std::filesystem::path& instruments_folder,
                                                                   const std::string& profile,
                                                                   std::uint32_t sample_rate);

// The sampler of a profile of the user's instruments folder at the engine's rate: "the
// instruments folder is unavailable", or "instrument \"{}\": {}" with load_profile_sampler's
// sentence. Called with the Audio lock held.
base::Result<audio::Owned<audio::Instrument>> sampler_instrument(const AudioCore& core, const AudioServices& services,
                                                                 const std::string& profile);

}  // namespace ortle::desktop
