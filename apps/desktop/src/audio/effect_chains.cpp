/*
 * Brings the effect chains of tracks and the section rigs of audio tracks to the engine, sending
 * only what differs from the record of what was sent before. A push compares the new project state
 * with that record in the audio core, builds processors for the changes, sends them, and updates
 * the record only for what was delivered, so a failed send is tried again by the next push. For
 * rigs, the section starts are first laid out along the playing order as timed marks, then planned
 * per track, then built. The record is shared state, read and written within a hold of the Audio
 * lock.
 */
#include "audio/effect_chains.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "audio/sound_sources.hpp"
#include "audio/effect_build.hpp"
#include "audio/section_rigs.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"

namespace ortle::desktop {

namespace {

// Collects the references chain by chain in order; a plug-in used twice is listed twice.
std::vector<project::PluginRef> plugins_of(std::span<const project::EffectChain> chains) {
    std::vector<project::PluginRef> plugins;
    for (const project::EffectChain& chain : chains)
        for (const project::EffectSpec& spec : chain)
            if (spec.plugin) plugins.push_back(*spec.plugin);
    return plugins;
}

// A state of the plan as the engine takes it; each parameter's name resolves in the table of the
// effect it names, in the chain the state runs (one of the plan's, or the track's own).
audio::cmd::RigSection rig_section(const RigPlan& plan, const project::EffectChain& own, const RigState& state,
                                   double start) {
    audio::cmd::RigSection section;
    section.uses_rig = state.chain.has_value();
    // Without a chain of its own the state runs the track's chain; the index is then 0 only as a
    // filler, and uses_rig tells the two apart.
    section.rig_index = state.chain.value_or(0);
    section.bypass_flags = state.bypass;
    const project::EffectChain* chain = &own;
    // An index past the plan's chains gives no chain at all, so the parameters below resolve to
    // kNoParam and nothing is read out of range.
    if (state.chain) chain = *state.chain < plan.chains.size() ? &plan.chains[*state.chain] : nullptr;
    for (const RigParam& p : state.params) {
        // A parameter whose slot lies past the end of the chain is still passed on, with its name
        // and value but with kNoParam as its index.
        const bool held = chain != nullptr && p.slot < chain->size();
        const audio::ParamIndex index =
            held ? audio::builtin_param_index((*chain)[p.slot].kind, p.name) : audio::kNoParam;
        section.params.push_back({p.name, p.slot, p.value, index});
    }
    section.start = start;
    return section;
}

std::vector<audio::cmd::RigSection> rig_sections(const RigPlan& plan, const project::EffectChain& own) {
    std::vector<audio::cmd::RigSection> sections;
    sections.reserve(plan.switches.size());
    for (const RigSwitch& s : plan.switches) sections.push_back(rig_section(plan, own, s.state, s.at));
    return sections;
}

// Whether only the switch times and states changed: the chains the engine holds still serve.
bool same_chains(const RigPlan& sent, const RigPlan& plan) {
    // A first plan without switches is recorded without being sent, so a record with no switches
    // does not prove that the engine holds any chains. Only a record with switches lets the
    // shorter command be used.
    return !sent.switches.empty() && sent.chains == plan.chains;
}

}  // namespace

std::vector<EffectMeter> chain_meter_cells(std::span<const project::EffectSpec> specs, const audio::EffectChain& chain) {
    std::vector<EffectMeter> meters;
    // Pairs processor j with record j, which holds because the builder makes one processor for
    // each record. Effects without a meter are left out, so an entry is identified by its effect
    // id and not by its position.
    for (std::size_t j = 0; j < chain.effects.size() && j < specs.size(); ++j)
        if (auto cell = chain.effects[j]->shared_meter()) meters.push_back({specs[j].id, std::move(cell)});
    return meters;
}

std::vector<std::string> push_track_chain(Audio& audio, const std::vector<project::EffectChain>& chains) {
    const AudioServices& services = audio.services();
    // Done before the lock is taken, so the Audio lock is not held while the plug-ins start.
    start_plugins_unlocked(audio, plugins_of(chains));

    auto core = audio.core.lock();
    std::vector<std::string> messages;
    if (!core->engine) {
        // Without an engine the mirror just takes the new chains; nothing is built, so there is
        // nothing to report.
        core->track_chains.clear();
        for (const project::EffectChain& chain : chains) core->track_chains.push_back(clone_effect_chain(chain));
        return messages;
    }
    // Without a project copy the list stays empty, and a sidechain in a rebuilt chain is then
    // reported as having lost its bus.
    std::vector<std::string> bus_ids;
    if (core->project_copy)
        for (const project::Bus& bus : core->project_copy->arrangement.buses) bus_ids.push_back(bus.id);
    // Taken before the resize, to tell tracks the mirror already knew from those appended now.
    const std::size_t held = core->track_chains.size();
    std::vector<project::EffectChain> mirror = core->track_chains;
    // An appended track starts as an empty chain in the mirror. If its send fails it stays empty
    // there, so the next push sees a difference and tries again.
    mirror.resize(chains.size());
    const std::uint32_t rate = core->engine->sample_rate;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const project::EffectChain& chain = chains[i];
        // With 2 tracks held and 3 given, tracks 0 and 1 are compared with the mirror, while track
        // 2 is skipped only if its chain is empty, as a new track has nothing to replace.
        if (i < held ? project::effect_chain_eq(chain, core->track_chains[i]) : chain.empty()) continue;
        BuiltChain built = build_effect_chain(chain, rate, live_chain_context(*services.plugins), bus_ids);
        for (const std::string& t : built.warnings) messages.push_back(base::fill("Track {}: {}", i + 1, t));
        // The meter cells have to be collected before the chain is moved into the command below.
        std::vector<EffectMeter> meters = chain_meter_cells(chain, *built.chain);
        const bool sent = static_cast<bool>(send_to_engine(
            *core, audio::cmd::SetTrackChain{static_cast<std::uint16_t>(i),
                                             audio::Owned<audio::EffectChain>(std::move(built.chain))}));
        if (!sent) continue;  // the engine keeps what it had; the mirror says so
        if (core->chain_meters.size() < i + 1) core->chain_meters.resize(i + 1);
        core->chain_meters[i] = std::move(meters);
        mirror[i] = clone_effect_chain(chain);
    }
    // The readings of tracks that are gone go with them.
    if (core->chain_meters.size() > chains.size()) core->chain_meters.resize(chains.size());
    // Replaced only after the loop, because the loop compares against the old mirror.
    core->track_chains = std::move(mirror);
    return messages;
}

void push_audio_track_chain(Audio& audio, const project::Arrangement& arrangement) {
    const bool any_rig = std::any_of(arrangement.sections.begin(), arrangement.sections.end(),
                                     [](const project::Section& s) { return !s.rigs.empty(); });
    if (!any_rig) return;
    // Held until the end of the function, since the rig push reads and writes the core and does
    // not lock it itself.
    auto core = audio.core.lock();
    if (!core->engine) return;
    std::vector<std::string> bus_ids;
    for (const project::Bus& bus : arrangement.buses) bus_ids.push_back(bus.id);
    // The messages are in the playback warnings as well.
    (void)push_audio_rigs(*core, arrangement, core->engine->sample_rate, audio.services(), bus_ids);
}

audio::Owned<audio::RigSet> build_rig_set(const RigPlan& plan, const project::EffectChain& own, const std::string& name,
                                          std::uint32_t sample_rate, const ChainBuildContext& plugins,
                                          std::span<const std::string> bus_ids, std::vector<std::string>& messages) {
    auto set = std::make_unique<audio::RigSet>();
    // The entry for the plan's starting state, at time 0, is kept apart from the timed switches.
    set->default_entry = rig_section(plan, own, plan.start, 0.0);
    set->sections = rig_sections(plan, own);
    for (const project::EffectChain& chain : plan.chains) {
        BuiltChain built = build_effect_chain(chain, sample_rate, plugins, bus_ids);
        for (const std::string& t : built.warnings)
            messages.push_back(name.empty() ? t : base::fill("{}: {}", name, t));
        // The chains have to stay in the order of the plan, because the rig_index of each section
        // counts into this list.
        set->rigs.push_back(audio::Owned<audio::EffectChain>(std::move(built.chain)));
    }
    return audio::Owned<audio::RigSet>(std::move(set));
}

std::vector<std::string> push_audio_rigs(AudioCore& core, const project::Arrangement& arrangement,
                                         std::uint32_t sample_rate, const AudioServices& services,
                                         std::span<const std::string> bus_ids) {
    // Without a timeline there are no song marks, and the planner gets only those made for session
    // slots.
    const std::vector<SectionMark> marks =
        core.timeline ? section_schedule(core.timeline->main, arrangement.sections) : std::vector<SectionMark>{};
    std::vector<RigPlan> plans = audio_rig_plans(arrangement, marks, *services.rigs);
    std::vector<std::string> messages;
    // Starts with no record for each track and is sized to the new plans, so records of tracks
    // that are gone drop out.
    std::vector<std::optional<RigPlan>> recorded(plans.size());
    for (std::size_t k = 0; k < plans.size(); ++k) {
        RigPlan& plan = plans[k];
        // A plan's own messages are added even when the plan is unchanged and nothing is sent, so
        // they come back on each push.
        messages.insert(messages.end(), plan.messages.begin(), plan.messages.end());
        const std::optional<RigPlan>* sent = k < core.rig_plans_sent.size() ? &core.rig_plans_sent[k] : nullptr;
        const bool has_sent = sent != nullptr && sent->has_value();
        // With a record, an equal plan needs no sending. Without one, a plan with no switches has
        // nothing to send and is only recorded.
        if (has_sent ? rig_plans_equal(**sent, plan) : plan.switches.empty()) {
            recorded[k] = std::move(plan);
            continue;
        }
        const std::string& name = k < arrangement.audio_tracks.size() ? arrangement.audio_tracks[k].name : "";
        // A static empty chain lets the reference below bind to a lasting object when the track
        // index has no audio track.
        static const project::EffectChain kNoChain;
        const project::EffectChain& own =
            k < arrangement.audio_tracks.size() ? arrangement.audio_tracks[k].effects : kNoChain;
        bool delivered = false;
        // When only times and states changed, the sections go out alone and the engine keeps its
        // chains, so no processor is built anew. Otherwise the whole set is built and sent.
        if (has_sent && same_chains(**sent, plan)) {
            delivered = static_cast<bool>(send_to_engine(
                core,
                audio::cmd::SetAudioRigSections{k, rig_sections(plan, own), rig_section(plan, own, plan.start, 0.0)}));
        } else {
            audio::Owned<audio::RigSet> set =
                build_rig_set(plan, own, name, sample_rate, live_chain_context(*services.plugins), bus_ids, messages);
            delivered = static_cast<bool>(send_to_engine(core, audio::cmd::SetAudioRigs{k, std::move(set)}));
        }
        // An unsent plan leaves the engine's plan in the record, so the next push tries again.
        if (delivered) recorded[k] = std::move(plan);
        else if (has_sent) recorded[k] = **sent;
    }
    core.rig_plans_sent = std::move(recorded);
    // The same message can come from several pushes; the search keeps it once in the playback
    // warnings, while the returned list stays complete.
    for (const std::string& m : messages)
        if (std::find(core.playback_warnings.begin(), core.playback_warnings.end(), m) == core.playback_warnings.end())
            core.playback_warnings.push_back(m);
    return messages;
}

std::vector<SectionMark> section_schedule(const audio::Timeline& timeline, std::span<const project::Section> sections) {
    std::vector<double> starts;
    starts.reserve(sections.size());
    // Positions become ticks at 240 per space, so a section at space 8 starts at tick 1920. The
    // bisections below need these starts ascending, hence the sections in song order.
    for (const project::Section& s : sections) starts.push_back(double(s.space) * 240.0);
    // Each segment's marks are counted by bisection before it is taken: the passes are laid whole
    // while the list stays within kMaxSectionMarks.
    const auto run = [&](const core::PlaySegment& segment) {
        // Finds the sections that start strictly inside the segment. One starting exactly at its
        // beginning is covered by the segment's opening mark, and one exactly at its end is left
        // out. With starts 0, 960 and 1920, the segment 960 to 1920 has none inside.
        const auto first = std::upper_bound(starts.begin(), starts.end(), double(segment.from));
        return std::pair{first, std::lower_bound(first, starts.end(), double(segment.to))};
    };
    std::size_t count = 0;
    std::size_t taken = 0;
    for (const core::PlaySegment& segment : audio::play_order(timeline)) {
        const auto [first, last] = run(segment);
        // The extra 1 is the mark that opens each segment.
        const auto more = 1 + static_cast<std::size_t>(last - first);
        // Stops before the first segment that would pass the limit, so no pass is cut in the
        // middle and the second loop adds exactly the counted marks.
        if (count + more > kMaxSectionMarks) break;
        count += more;
        ++taken;
    }
    std::vector<SectionMark> marks;
    marks.reserve(count);
    for (std::size_t k = 0; k < taken; ++k) {
        const core::PlaySegment& segment = audio::play_order(timeline)[k];
        const double from = double(segment.from);
        const double played = double(segment.played_start);
        const auto [first, last] = run(segment);
        const auto d = static_cast<std::size_t>(first - starts.begin());
        // A segment opens with the section already running at its first tick. Here d counts the
        // sections that start at or before it, so the running one is d - 1; before the first
        // section there is none.
        marks.push_back({audio::ticks_to_seconds(timeline, played),
                         d == 0 ? std::nullopt : std::optional<std::size_t>(d - 1)});
        for (auto it = first; it != last; ++it)
            marks.push_back({audio::ticks_to_seconds(timeline, *it - from + played),
                             static_cast<std::size_t>(it - starts.begin())});
    }
    return marks;
}

// Session slots with rigs are planned as extra sections behind the song's own, so one planner run
// for each track covers both.
std::vector<RigPlan> audio_rig_plans(const project::Arrangement& arrangement, std::span<const SectionMark> marks,
                                     RigPlanner& planner) {
    std::vector<std::pair<std::string, std::uint32_t>> slots;
    for (const project::TrackSlots& track : arrangement.session.tracks)
        for (const project::SectionSlot& slot : track.sections)
            if (!slot.rigs.empty()) slots.emplace_back(track.track, slot.start);
    // Sorted by track id and then start, so the order of tracks in the session does not change the
    // numbers of the extra sections.
    std::sort(slots.begin(), slots.end());

    std::vector<project::Section> sections = arrangement.sections;
    std::vector<SectionMark> all_marks(marks.begin(), marks.end());
    for (std::size_t j = 0; j < slots.size(); ++j) {
        const auto& [track_id, start] = slots[j];
        // Two slots with the same track and start both resolve to the same slot, the last match in
        // the first session track that has one.
        const project::SectionSlot* slot = nullptr;
        for (const project::TrackSlots& track : arrangement.session.tracks) {
            if (track.track != track_id) continue;
            for (const project::SectionSlot& s : track.sections)
                if (s.start == start && !s.rigs.empty()) slot = &s;
            if (slot != nullptr) break;
        }
        project::Section pseudo;
        pseudo.name = base::fill("slot {} {}", track_id, start);
        pseudo.space = start;
        // The song section the slot starts in: the last one that does not start after it.
        std::size_t end = 0;
        while (end < arrangement.sections.size() && arrangement.sections[end].space <= start) ++end;
        // The loop above ends one past the section wanted: with sections at spaces 0, 8 and 16, a
        // slot at 10 gives end 2 and so section 1. A slot before the first section passes no
        // section.
        pseudo.rigs = slot_section_rigs(arrangement.audio_tracks, arrangement.sections,
                                        slot != nullptr ? std::span<const project::SectionRig>(slot->rigs)
                                                        : std::span<const project::SectionRig>(),
                                        end == 0 ? std::nullopt : std::optional<std::size_t>(end - 1));
        // Appended behind the song's sections, so the indices in the given marks stay valid. The
        // mark that follows takes the last index, which makes this order necessary.
        sections.push_back(std::move(pseudo));
        // Far beyond any song: playback never reaches these marks; they only make the rigs ready.
        all_marks.push_back({10000000.0 + double(j), sections.size() - 1});
    }
    std::vector<RigPlan> plans;
    plans.reserve(arrangement.audio_tracks.size());
    // One plan for each audio track in arrangement order; the rig push relies on plan k belonging
    // to track k.
    for (const project::AudioTrack& track : arrangement.audio_tracks)
        plans.push_back(planner.plan_section_rigs(track, sections, all_marks));
    return plans;
}

project::EffectChain clone_effect_chain(const project::EffectChain& chain) { return chain; }

project::EffectChain audition_effect_ids(project::EffectChain chain) {
    // The ids depend on position alone and count from 1: the third effect becomes "audition-3"
    // whatever its stored id was.
    for (std::size_t i = 0; i < chain.size(); ++i) chain[i].id = base::fill("audition-{}", i + 1);
    return chain;
}

}  // namespace ortle::desktop
