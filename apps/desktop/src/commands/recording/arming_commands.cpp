// Arming audio tracks for take recording. The armed list is kept in the order tracks were armed;
// an id that names no track may be armed and is passed over when recording. After a change the
// arrangement the last document push left is pushed again, so the engine's input monitoring
// follows the armed list.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "audio/input_plan.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"

namespace ortle::desktop {

namespace {

std::vector<std::string> arm_track(Audio& audio, const std::string& id, bool armed) {
    std::optional<ProjectCopy> copy;
    {
        auto core = audio.core.lock();
        auto& list = core->armed;
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        if (armed) list.push_back(id);
        copy = core->project_copy;
    }
    // The push takes the lock itself; its messages do not fail the command.
    if (copy)
        (void)input_monitoring_plan(audio, copy->arrangement, copy->track_ids, copy->routings, copy->media_folder);
    return audio.core.lock()->armed;
}

}  // namespace

void register_arming_commands(CommandSet& commands) {
    declare(commands, {"armed_tracks", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio) { return audio.core.lock()->armed; }, state<Audio>("audio")));
    declare(commands, {"arm_track", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio, std::string id, bool armed) { return arm_track(audio, id, armed); },
                         state<Audio>("audio"), arg<std::string>("id"), arg<bool>("armed")));
}

}  // namespace ortle::desktop
