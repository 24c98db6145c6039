#pragma once
// The running engine and the song timeline it plays, shared with a command for as long as the
// command keeps them: holding the handle keeps both alive while the command reads the timeline
// without any lock.

#include <cstdint>
#include <memory>
#include <optional>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {

class Audio;

struct SharedEngine {
    std::shared_ptr<audio::Engine> engine;
    std::shared_ptr<const audio::TimelinePair> pair;  // shared_timeline's copy
    std::uint8_t variant = 0;                         // 1: the written-order timeline plays
    const audio::Timeline& timeline() const { return variant == 1 ? pair->written : pair->main; }
};

// None while no engine runs (also while it is starting) or before the song's timeline was built.
std::optional<SharedEngine> shared_engine(Audio& audio);

}  // namespace ortle::desktop
