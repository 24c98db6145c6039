// The effect-parameter preview of an automation lane and the loudness reset.

#include <cmath>
#include <optional>

#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "audio/param_pushes.hpp"
#include "commands/audio/audio_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/lane_params.hpp"
#include "ortle/project/payloads/lane_ref.hpp"

namespace ortle::desktop {

// Resolves the lane to a chain, an effect and a parameter first, then pushes that address with the
// value and the restore data that came with it.
base::Result<void> preview_lane_value(Docs& docs, Audio& audio, const project::LaneRef& lane,
                                      std::optional<float> value) {
    // A missing value, a NaN and an infinity all count as not held and go out as 0. The flag is
    // what separates them from a real preview of 0.0, which has held set.
    const bool held = value && std::isfinite(*value);
    const float previewed = held ? *value : 0.0f;
    const bool on_audio = std::holds_alternative<project::AudioLaneRef>(lane);
    // Docs is read and let go before the Audio lock is taken.
    ORTLE_TAKE(resolved,
               on_audio ? resolve_audio_lane_param(docs, lane) : resolve_tab_lane_param(docs, lane));
    // A lane that resolves to no parameter is answered as success, and nothing is pushed.
    if (!resolved) return {};
    const LaneParam& p = *resolved;
    preview_effect_param(audio, p.chain, p.effect, p.param, held, previewed, p.built_in, p.restore);
    return {};
}

void register_engine_commands(CommandSet& commands) {
    declare(
        commands, {"preview_effect_param", Sync, Family::AudioControl, Plain},
        make_handler([](Docs& docs, Audio& audio, project::LaneRef lane,
                        std::optional<float> value) { return preview_lane_value(docs, audio, lane, value); },
                     state<Docs>("docs"), state<Audio>("audio"), arg<project::LaneRef>("lane"),
                     opt<float>("value")));
    declare(commands, {"reset_loudness", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio) {
                    // The request returns nothing to check, so the reply is success as soon as it
                    // has been made.
                    request_loudness_reset(audio);
                    return base::Result<void>();
                },
                state<Audio>("audio")));
}

}  // namespace ortle::desktop
