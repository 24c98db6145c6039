/*
 * Turns an arrangement's audio tracks into the plan the engine plays: one lane per track with its
 * clips, input, mix and automation, plus the ranges where linked tablature tracks fall silent.
 * Clip audio comes through the caller's cache, and the files the arrangement still needs are
 * collected along the way so that the cache can be pruned once at the end. A clip that cannot be
 * loaded becomes a line in the plan's problems and the rest goes on. TakeLanes wraps the same
 * function behind AudioLaneBuilder, holding the effect catalogue for it.
 */
#include "arrange/take_lanes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <variant>

#include "app/document_names.hpp"
#include "arrange/track_lookup.hpp"
#include "audio/audio_state.hpp"
#include "effects/effect_catalog.hpp"
#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/audio/record/clip_mono.hpp"
#include "ortle/document/effect_params.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/project/session/session.hpp"

namespace ortle::desktop {

namespace {

// Decibels to an amplitude factor: 0 gives 1, 20 gives 10 and -6 gives about 0.501.
float linear(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

audio::RampPoint ramp_point(double at, float value, bool ramp) {
    return audio::RampPoint{at, value, static_cast<std::uint8_t>(ramp ? 1 : 0)};
}

// Steps 2 (clips) of one track; the files it loads join `used`.
void add_clips(EngineAudioLane& lane, const project::AudioTrack& track, const std::filesystem::path& media_folder,
               std::uint32_t rate, audio::TakeAudioCache& cache, std::set<std::filesystem::path>& used,
               std::vector<std::string>& problems) {
    for (const project::AudioClip& clip : track.clips) {
        // A muted clip is skipped before its file joins `used`, so it does not by itself keep that
        // audio in the cache.
        if (clip.muted) continue;
        const project::Take* take = take_of(track, clip.take);
        if (!take) continue;
        // Checked before the join below, because joining an absolute path would replace the media
        // folder and a name with parent steps would lead out of it.
        if (!project::is_bare_file_name(take->file)) {
            problems.push_back(project::not_a_media_file(track.name, take->file));
            continue;
        }
        std::filesystem::path path = media_folder / take->file;
        auto loaded = audio::load_take_audio(cache, path, rate);
        // Recorded even when loading failed, and only after the load, since the path is moved from
        // here.
        used.insert(std::move(path));
        if (!loaded) {
            problems.push_back(track.name + ": " + loaded.error());
            continue;
        }
        // Only the offset is turned into sample frames at the engine's rate; start and length are
        // passed on in the arrangement's own unit.
        lane.clips.push_back(EngineLaneClip{std::move(loaded->samples), clip.start, clip.length, loaded->channels,
                                            audio::frames_at(clip.offset, rate), clip.fade_in, clip.fade_out,
                                            linear(clip.gain_db), clip.reversed});
    }
}

// Step 3: where the linked tablature track falls silent.
void add_guide_mute(AudioLanePlan& plan, const project::AudioTrack& track, const EngineAudioLane& lane,
                    std::span<const std::string> tab_track_ids) {
    // Needs the lane's clips, so add_clips must have run for this track first. A link to an id
    // that is not among the tablature tracks mutes nothing.
    if (!track.linked_track) return;
    const auto linked = std::find(tab_track_ids.begin(), tab_track_ids.end(), *track.linked_track);
    if (linked == tab_track_ids.end()) return;
    const auto index = static_cast<std::size_t>(linked - tab_track_ids.begin());
    // The plan holds the index in 16 bits: 65535 still fits, while 65536 would wrap to 0 and
    // silence the first track instead.
    if (index > std::numeric_limits<std::uint16_t>::max()) return;
    GuideMute mute;
    mute.tab_track = static_cast<std::uint16_t>(index);
    switch (track.guide) {
        case project::Guide::MuteUnderClips:
            // The lane holds only unmuted clips that loaded, so the guide keeps sounding where a
            // take is missing. A clip at 4 with length 2 mutes from 4 to 6.
            if (lane.clips.empty()) return;
            for (const EngineLaneClip& c : lane.clips) mute.ranges.emplace_back(c.start, c.start + c.length);
            break;
        case project::Guide::AlwaysPlay:
            return;
        case project::Guide::AlwaysMute:
            mute.ranges.emplace_back(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
            break;
    }
    plan.guide_mutes.push_back(std::move(mute));
}

}  // namespace

AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement, std::span<const std::string> tab_track_ids,
                                     const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                     audio::TakeAudioCache& cache, std::span<const std::string> armed,
                                     std::span<const EffectInfo> catalogue) {
    // Lanes come out in the order of the arrangement's audio tracks, and a track without playable
    // clips still gets one, so a lane's index is its track's index.
    AudioLanePlan plan;
    std::set<std::filesystem::path> used;
    plan.lanes.reserve(arrangement.audio_tracks.size());
    for (const project::AudioTrack& track : arrangement.audio_tracks) {
        // 1. The session's slot clips keep their takes' audio in the cache.
        for (const project::SlotClip& slot : project::track_slot_clips(arrangement.session, track.id)) {
            const auto* content = std::get_if<project::AudioContent>(&slot.content);
            if (!content) continue;
            // Slot files are only marked as used, not loaded here, so a bad name or a missing take
            // in a slot adds no problem to the plan.
            if (const project::Take* take = take_of(track, content->take); take && project::is_bare_file_name(take->file))
                used.insert(media_folder / take->file);
        }
        EngineAudioLane lane;
        // 2–3.
        add_clips(lane, track, media_folder, sample_rate, cache, used, plan.problems);
        add_guide_mute(plan, track, lane, tab_track_ids);
        // 4. The monitored input.
        const bool monitored =
            track.monitor == project::Monitor::On ||
            (track.monitor == project::Monitor::Auto && std::find(armed.begin(), armed.end(), track.id) != armed.end());
        // Monitoring alone is not enough: a track without an input leaves the lane's input unset.
        // Auto counts as monitored only while the track's id is in `armed`.
        if (monitored && track.input) lane.input = track.input->channel;
        // 5–6. The mix and its automation; the group's gain adds to the gain, not to pan.
        const float group = project::group_gain_of(arrangement.groups, track.id);
        // Adding decibels multiplies the factors: a track at -6 in a group at 3 gives -3, a factor
        // of about 0.708.
        lane.gain = linear(double(track.mix.gain_db) + double(group));
        lane.pan = track.mix.pan;
        lane.mute = track.mix.mute;
        lane.solo = track.mix.solo;
        for (const project::AudioAutomationPoint& p : track.automation) {
            // The group's gain goes into each point too, or automated gain would ignore the group.
            // Points keep the summed value without passing through linear, unlike the lane's gain.
            // A param other than gain or pan is passed over.
            if (p.param == "gain") lane.gain_points.push_back(ramp_point(p.at, p.value + group, p.ramp));
            else if (p.param == "pan") lane.pan_points.push_back(ramp_point(p.at, p.value, p.ramp));
        }
        // 7. Effect automation, with the set value of built-in effects.
        for (audio::EffectParamPoints& group_points : audio::engine_automation_points(track.fx_automation, track.effects)) {
            EffectAutomationLane e;
            e.effect_index = group_points.effect_index;
            // A plug-in's lane is left without this value. The lookup reads the param name, so it
            // must come before the move below.
            if (track.effects[e.effect_index].kind != "plugin")
                e.value = effect_param_spec(track.effects, e.effect_index, group_points.param, catalogue);
            e.param = std::move(group_points.param);
            e.points = std::move(group_points.points);
            lane.effect_lanes.push_back(std::move(e));
        }
        plan.lanes.push_back(std::move(lane));
    }
    // Runs after the loop because `used` must cover the files of all tracks; pruning per track
    // would not yet count those of later ones.
    audio::prune_take_audio_cache(cache, used);
    return plan;
}

namespace {

class TakeLanes final : public AudioLaneBuilder {
public:
    explicit TakeLanes(std::vector<EffectInfo> catalogue) : catalogue_(std::move(catalogue)) {}
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement,
                                         std::span<const std::string> tab_track_ids,
                                         const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                         audio::TakeAudioCache& cache, std::span<const std::string> armed) override {
        // The qualifier is needed: inside the class the plain name finds this member, which hides
        // the free function taking the catalogue.
        return desktop::audio_lanes_for_engine(arrangement, tab_track_ids, media_folder, sample_rate, cache, armed,
                                               catalogue_);
    }

private:
    const std::vector<EffectInfo> catalogue_;
};

}  // namespace

std::shared_ptr<AudioLaneBuilder> take_lanes(std::vector<EffectInfo> catalogue) {
    return std::make_shared<TakeLanes>(std::move(catalogue));
}

// Fills in the lane builder only when the caller gave none, so a builder already set is kept.
AudioServices with_take_lanes(AudioServices services) {
    if (!services.lanes) services.lanes = take_lanes(builtin_effect_catalog());
    return services;
}

}  // namespace ortle::desktop
