#include <functional>
#include <memory>
#include <utility>

#include "app/document_names.hpp"
#include "commands/automation/automation_commands.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/effect_params.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/reads.hpp"
#include "ortle/project/automation/range_writes.hpp"

namespace ortle::desktop {

namespace {

using project::Arrangement;
using Check = project::EffectValueCheck;

// The course of the MIDI, audio, bus and master lanes: a working copy of the arrangement.
base::Result<DocumentView> arrangement_edit(Docs& docs, const std::function<base::Result<void>(Arrangement&)>& op) {
    return mixer_edit(docs, kAudioTrackFrame,
                      [&](const OpenDocument&, MixerParts parts) { return op(parts.arrangement); });
}

// The course of the send lanes: working copies of both parts and the routing checks.
base::Result<DocumentView> send_edit(Docs& docs, const std::function<base::Result<void>(MixerParts&)>& op) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) { return op(parts); });
}

std::vector<std::uint32_t> track_space_counts(const core::Song& song) {
    std::vector<std::uint32_t> counts;
    counts.reserve(song.tracks.size());
    for (const core::SongTrack& t : song.tracks) counts.push_back(t.space_count);
    return counts;
}

}  // namespace

project::EffectValueCheck catalogue_value_check(std::vector<EffectInfo> catalogue) {
    auto shared = std::make_shared<const std::vector<EffectInfo>>(std::move(catalogue));
    return [shared](const project::EffectSpec& effect, std::string_view param, float value) {
        return check_automation_value(*shared, effect, param, value);
    };
}

// The tab lanes change the set-ups in place; the checks run before the snapshot.
base::Result<DocumentView> set_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                const std::string& effect, const std::string& param, float value,
                                                bool ramp, std::optional<std::uint32_t> from) {
    const Check check = catalogue_value_check(docs.engine().catalogue());
    project::AutomationPoint point;
    const MixerCheck checked = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(project::no_tab_track(track));
        const auto counts = track_space_counts(d.song());
        ORTLE_TAKE(p, project::tab_lane_point(d.project.tracks[track], project::tab_space_limit(counts, track), space,
                                              effect, param, value, ramp, check));
        point = std::move(p);
        return {};
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            project::upsert_space_point(parts.setups[track].automation, point, from);
            return {};
        },
        checked);
}

base::Result<DocumentView> remove_automation_point(Docs& docs, std::uint64_t track, std::uint32_t space,
                                                   const std::string& effect, const std::string& param) {
    const MixerCheck checked = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(project::no_tab_track(track));
        return {};
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            auto& points = parts.setups[track].automation;
            std::erase_if(points, [&](const project::AutomationPoint& p) {
                return p.space == space && p.effect == effect && p.param == param;
            });
            return {};
        },
        checked);
}

// The song's count is read first under a hold of Docs of its own, then the edit runs with it.
base::Result<DocumentView> set_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                     const std::string& effect, const std::string& param, float value,
                                                     bool ramp, std::optional<std::uint32_t> from) {
    ORTLE_TAKE(count, open_song_space_count(docs));
    const Check check = catalogue_value_check(docs.engine().catalogue());
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_midi_automation(a, track, space, effect, param, value, ramp, from, count, check);
    });
}

base::Result<DocumentView> remove_midi_automation_point(Docs& docs, const std::string& track, std::uint32_t space,
                                                        const std::string& effect, const std::string& param) {
    return arrangement_edit(docs,
                            [&](Arrangement& a) { return project::remove_midi_automation(a, track, space, effect, param); });
}

base::Result<DocumentView> set_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                      const std::string& param, float value, bool ramp,
                                                      std::optional<double> from, const OptText& effect) {
    const Check check = catalogue_value_check(docs.engine().catalogue());
    return arrangement_edit(docs, [&](Arrangement& a) {
        if (!effect) return project::insert_audio_automation_point(a, track, param, at, value, ramp, from);
        return project::write_audio_automation(a, track, at, *effect, param, value, ramp, from, check);
    });
}

base::Result<DocumentView> remove_audio_automation_point(Docs& docs, const std::string& track, double at,
                                                         const std::string& param, const OptText& effect) {
    return arrangement_edit(docs,
                            [&](Arrangement& a) { return project::remove_audio_automation(a, track, at, param, effect); });
}

base::Result<DocumentView> set_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                    const std::string& effect, const std::string& param, float value,
                                                    bool ramp, std::optional<double> from) {
    const Check check = catalogue_value_check(docs.engine().catalogue());
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_bus_automation(a, bus, at, effect, param, value, ramp, from, check);
    });
}

base::Result<DocumentView> remove_bus_automation_point(Docs& docs, const std::string& bus, double at,
                                                       const std::string& effect, const std::string& param) {
    return arrangement_edit(docs, [&](Arrangement& a) { return project::remove_bus_automation(a, bus, at, effect, param); });
}

base::Result<DocumentView> set_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                       const std::string& param, float value, bool ramp,
                                                       std::optional<double> from) {
    const Check check = catalogue_value_check(docs.engine().catalogue());
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_master_automation(a, at, effect, param, value, ramp, from, check);
    });
}

base::Result<DocumentView> remove_master_automation_point(Docs& docs, double at, const std::string& effect,
                                                          const std::string& param) {
    return arrangement_edit(docs, [&](Arrangement& a) -> base::Result<void> {
        project::remove_timed_point(a.master.automation, at, effect, param);
        return {};
    });
}

base::Result<DocumentView> set_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                     double at, float value, bool ramp, std::optional<double> from) {
    return send_edit(docs, [&](MixerParts& parts) {
        return project::write_send_automation(parts.setups, parts.arrangement, track, bus, at, value, ramp, from);
    });
}

base::Result<DocumentView> remove_send_automation_point(Docs& docs, const std::string& track, const std::string& bus,
                                                        double at) {
    return send_edit(docs, [&](MixerParts& parts) {
        return project::remove_send_automation(parts.setups, parts.arrangement, track, bus, at);
    });
}

// The full frame; the songs' counts are read under the same hold of Docs, before the snapshot.
base::Result<DocumentView> replace_automation_ranges(Docs& docs, const std::vector<project::RangeEdit>& edits) {
    const Check check = catalogue_value_check(docs.engine().catalogue());
    std::vector<std::uint32_t> counts;
    std::uint32_t song_count = 0;
    const MixerCheck read_counts = [&](OpenDocument& d) -> base::Result<void> {
        counts = track_space_counts(d.song());
        song_count = core::song_space_count(d.song());
        return {};
    };
    return mixer_edit(
        docs, kFullFrame,
        [&](const OpenDocument&, MixerParts parts) {
            return project::write_automation_ranges(parts.setups, parts.arrangement, counts, song_count, edits, check);
        },
        read_counts);
}

}  // namespace ortle::desktop
