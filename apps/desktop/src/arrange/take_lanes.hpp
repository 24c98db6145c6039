#pragma once
// The engine's description of the arrangement's audio tracks, built anew for every push and
// every offline render: per track the clips that can sound with their take audio at the
// engine's rate (shared from the take cache), the mix, the gain, pan and effect automation and
// the monitored input; the ranges where linked tablature tracks fall silent; and a problem
// sentence for every clip whose audio could not be loaded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/engine_neighbours.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::desktop {

// The lanes, loading through `cache` (a caller sharing it between threads holds its own lock
// around the call) and pruning it afterwards to the files the lanes and the session's slot clips
// play. Muted clips and clips whose take is not on their track are left out quietly; a take
// whose file is no bare name gives "{track}: {file} is not a file of the media folder.", one that
// fails to load "{track}: {error}", and either clip stays silent. Effect lanes carry the set
// value of built-in effects (the catalogue's default where the effect's settings hold none).
AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement, std::span<const std::string> tab_track_ids,
                                     const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                     audio::TakeAudioCache& cache, std::span<const std::string> armed,
                                     std::span<const EffectInfo> catalogue);

// The lane builder of the audio state, with the effect catalogue it reads default values from.
std::shared_ptr<AudioLaneBuilder> take_lanes(std::vector<EffectInfo> catalogue);

struct AudioServices;
// `services` with the take lanes over the built-in effect catalogue as its lane builder when it
// has none: how the program root fills the audio state's lanes, and the tests and benchmarks that
// build an audio state of their own.
AudioServices with_take_lanes(AudioServices services);

}  // namespace ortle::desktop
