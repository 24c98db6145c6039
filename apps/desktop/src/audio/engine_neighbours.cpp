/*
 * Compares section-rig plans in nested steps, from the plan through its switch list down to single
 * parameter values, and provides two interface implementations that answer with a sentence in
 * place of a processor or a lane. Both classes are stateless and sit in unnamed namespaces, so
 * other code gets them through the factory functions, as shared pointers to the interface.
 */
#include "audio/engine_neighbours.hpp"

#include "ortle/base/format.hpp"

namespace ortle::desktop {

bool rig_state_equal(const RigState& a, const RigState& b) {
    // Comparing the sizes here keeps the loop, which runs to a's count, from reading past the end
    // of b.params. Parameters are matched by position, so the same ones in another order make the
    // states unequal.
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
    // Empty because a plug-in that cannot run is reported when its processor is built, which the
    // three functions below do.
    void sync_slot_plugins(const project::PluginRef&, std::uint32_t) override {}
    base::Result<audio::Owned<audio::Instrument>> realtime_instrument_processor(const project::PluginRef& plugin,
                                                                                std::uint32_t) override {
        return base::fail(refusal(plugin));
    }
    // The render's processor list is left untouched: a refusal adds nothing for the render to keep
    // alive.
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

}  // namespace

std::shared_ptr<PluginProcessors> unhosted_plugins() { return std::make_shared<UnhostedPlugins>(); }

namespace {

class UnplayedAudioLanes final : public AudioLaneBuilder {
public:
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement, std::span<const std::string>,
                                         const std::filesystem::path&, std::uint32_t, audio::TakeAudioCache&,
                                         std::span<const std::string>) override {
        // The plan's lanes stay empty even when there are audio tracks, so code that walks lanes
        // and tracks together must stop at the shorter of the two. Three audio tracks still give
        // one problem sentence, not three.
        AudioLanePlan plan;
        if (!arrangement.audio_tracks.empty()) plan.problems.emplace_back("Audio tracks can't be played yet.");
        return plan;
    }
};

}  // namespace

std::shared_ptr<AudioLaneBuilder> unplayed_audio_lanes() { return std::make_shared<UnplayedAudioLanes>(); }

}  // namespace ortle::desktop
