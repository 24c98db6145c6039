#include "audio/engine_neighbours.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/format.hpp"
#include "ortle/project/mixing/buses.hpp"

namespace ortle::desktop {

bool rig_state_equal(const RigState& a, const RigState& b) {
    if (a.chain != b.chain || a.bypass != b.bypass || a.params.size() != b.params.size()) return false;
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        const RigParam& x = a.params[i];
        const RigParam& y = b.params[i];
        if (x.name != y.name || x.slot != y.slot || !(x.value == y.value)) return false;
    }
    return true;
}

bool rig_switch_list_equal(std::span<const RigSwitch> a, std::span<const RigSwitch> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].at == b[i].at) || !rig_state_equal(a[i].state, b[i].state)) return false;
    return true;
}

bool rig_plans_equal(const RigPlan& a, const RigPlan& b) {
    // The chains compare every field of every effect, the display name too; parameters as
    // floats, so a NaN never equals.
    return rig_state_equal(a.start, b.start) && rig_switch_list_equal(a.switches, b.switches) && a.chains == b.chains &&
           a.messages == b.messages;
}

namespace {

class UnhostedPlugins final : public PluginProcessors {
public:
    void sync_slot_plugins(const project::PluginRef&, std::uint32_t) override {}
    base::Result<audio::Owned<audio::Instrument>> realtime_instrument_processor(const project::PluginRef& plugin,
                                                                                std::uint32_t) override {
        return base::fail(refusal(plugin));
    }
    base::Result<audio::Owned<audio::Instrument>> offline_instrument_processor(const project::PluginRef& plugin,
                                                                               std::uint32_t,
                                                                               OfflineProcessors&) override {
        return base::fail(refusal(plugin));
    }
    base::Result<std::unique_ptr<audio::Effect>> realtime_effect_processor(const project::PluginRef& plugin,
                                                                           std::uint32_t) override {
        return base::fail(refusal(plugin));
    }

private:
    static std::string refusal(const project::PluginRef& plugin) {
        return base::fill("{}: plug-ins can't be hosted yet.", plugin.name);
    }
};

class ClipLessLanes final : public AudioLaneBuilder {
public:
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement, std::span<const std::string>,
                                         const std::filesystem::path&, std::uint32_t,
                                         std::span<const std::string> armed) override {
        AudioLanePlan plan;
        for (const project::AudioTrack& track : arrangement.audio_tracks) {
            EngineAudioLane lane;
            const bool monitored =
                track.monitor == project::Monitor::On ||
                (track.monitor == project::Monitor::Auto && std::find(armed.begin(), armed.end(), track.id) != armed.end());
            if (monitored && track.input) lane.input = track.input->channel;
            const float group = project::group_gain_of(arrangement.groups, track.id);
            lane.gain = static_cast<float>(std::pow(10.0, (double(track.mix.gain_db) + double(group)) / 20.0));
            lane.pan = track.mix.pan;
            lane.mute = track.mix.mute;
            lane.solo = track.mix.solo;
            for (const project::AudioAutomationPoint& p : track.automation) {
                const audio::RampPoint point{p.at, p.param == "gain" ? p.value + group : p.value,
                                             static_cast<std::uint8_t>(p.ramp ? 1 : 0)};
                if (p.param == "gain") lane.gain_points.push_back(point);
                else if (p.param == "pan") lane.pan_points.push_back(point);
            }
            plan.lanes.push_back(std::move(lane));
        }
        return plan;
    }
};

}  // namespace

std::shared_ptr<PluginProcessors> unhosted_plugins() { return std::make_shared<UnhostedPlugins>(); }
std::shared_ptr<AudioLaneBuilder> clipless_lanes() { return std::make_shared<ClipLessLanes>(); }

}  // namespace ortle::desktop
