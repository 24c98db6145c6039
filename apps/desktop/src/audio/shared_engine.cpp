/*
 * Takes the engine in one statement, so the Audio lock is released before shared_timeline runs; a
 * missing engine or pair gives none.
 */
#include "audio/shared_engine.hpp"

#include "audio/audio_state.hpp"

namespace ortle::desktop {

std::optional<SharedEngine> shared_engine(Audio& audio) {
    std::shared_ptr<audio::Engine> engine = audio.core.lock()->engine;
    if (!engine) return std::nullopt;
    auto [pair, variant] = shared_timeline(audio);
    if (!pair) return std::nullopt;
    return SharedEngine{std::move(engine), std::move(pair), variant};
}

}  // namespace ortle::desktop
