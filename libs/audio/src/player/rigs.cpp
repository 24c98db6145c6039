// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/rigs.hpp"

#include <algorithm>
#include <utility>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {
namespace {

// Compares values exactly and parameters in order, so the same settings listed in another order
// count as different.
bool same_entry(const cmd::RigSection& a, const cmd::RigSection& b) {
    if (a.start != b.start || a.uses_rig != b.uses_rig || a.rig_index != b.rig_index ||
        a.bypass_flags != b.bypass_flags || a.params.size() != b.params.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (a.params[i].name != b.params[i].name || a.params[i].effect != b.params[i].effect ||
            a.params[i].value != b.params[i].value) {
            return false;
        }
    }
    return true;
}

// An entry naming a rig the switcher does not have runs the own chain.
void fit_to_rigs(cmd::RigSection& entry, std::size_t rig_count) {
    if (entry.uses_rig && entry.rig_index >= rig_count) entry.uses_rig = false;
}

// Keeps the selection only when the selected section is the same in both lists.
void keep_or_reselect(RigSwitcher& switcher, const std::vector<cmd::RigSection>& incoming) {
    // Must run before the lists are swapped, as it compares the old section with its replacement.
    // Reselect makes the next rig_select apply its entry even if the index has not changed.
    const bool same = switcher.selection == RigSwitcher::Selection::Section &&
                      switcher.selected < switcher.sections.size() && switcher.selected < incoming.size() &&
                      same_entry(switcher.sections[switcher.selected], incoming[switcher.selected]);
    if (!same) switcher.selection = RigSwitcher::Selection::Reselect;
}

// Flags beyond the chain's effects are ignored, and effects beyond the flags keep their state.
// With fade the bypass change goes through chain_set_bypass, otherwise it takes hold at once.
void copy_flags(EffectChain& chain, const std::vector<std::uint8_t>& flags, bool fade) {
    const std::size_t n = std::min(flags.size(), chain_effect_count(chain));
    for (std::size_t i = 0; i < n; ++i) {
        if (fade) {
            chain_set_bypass(chain, i, flags[i] != 0);
        } else {
            chain_set_bypass_at_once(chain, i, flags[i] != 0);
        }
    }
}

void apply_settings(EffectChain& chain, const std::vector<cmd::RigParamSetting>& params) {
    for (const cmd::RigParamSetting& setting : params) {
        // Settings for an effect the chain does not have are skipped.
        if (setting.effect < chain_effect_count(chain)) {
            chain_effect(chain, setting.effect).set_param(setting.param_index, setting.value);
        }
    }
}

// Records what is sounding now as the source of the fade, so it has to be called before current is
// changed.
void start_fade(RigSwitcher& switcher) {
    if (switcher.current) {
        switcher.fade_from = RigSwitcher::FadeFrom::Rig;
        switcher.previous = *switcher.current;
    } else {
        switcher.fade_from = RigSwitcher::FadeFrom::OwnChain;
    }
    switcher.remaining = kRigCrossfade;
}

// A null chain leaves the buffers as they are, so the dry signal passes through.
void run(EffectChain* chain, std::span<float> left, std::span<float> right) {
    if (chain != nullptr) chain_process(*chain, left, right);
}

}  // namespace

// Takes over a new set of rigs by swapping. The old rigs and sections end up in set, which leaves
// their release to the caller rather than to the audio thread.
void rig_set_rigs(RigSwitcher& switcher, RigSet& set, std::uint8_t context) {
    for (const Owned<EffectChain>& rig : set.rigs) {
        if (!rig) continue;
        for (std::size_t i = 0; i < chain_effect_count(*rig); ++i) chain_effect(*rig, i).set_context(context);
    }
    const std::size_t count = set.rigs.size();
    for (cmd::RigSection& entry : set.sections) fit_to_rigs(entry, count);
    fit_to_rigs(set.default_entry, count);
    keep_or_reselect(switcher, set.sections);
    std::swap(switcher.default_entry, set.default_entry);
    std::swap(switcher.sections, set.sections);
    std::swap(switcher.rigs, set.rigs);
    // The current rig is kept by index: if the new list still has a chain there, that chain goes
    // on as current.
    if (switcher.current && *switcher.current >= count) switcher.current.reset();
    // A missing rig chain counts as no rig.
    if (switcher.current && !switcher.rigs[*switcher.current]) switcher.current.reset();
    // The index in previous refers to the replaced list, so a running fade is dropped.
    switcher.fade_from = RigSwitcher::FadeFrom::None;
    switcher.remaining = 0;
}

// Replaces only the entries. The rigs, the current one and a running fade stay, and the old
// entries are handed back through the arguments.
void rig_set_sections(RigSwitcher& switcher, cmd::RigSection& default_entry, std::vector<cmd::RigSection>& sections) {
    const std::size_t count = switcher.rigs.size();
    for (cmd::RigSection& entry : sections) fit_to_rigs(entry, count);
    fit_to_rigs(default_entry, count);
    keep_or_reselect(switcher, sections);
    std::swap(switcher.default_entry, default_entry);
    std::swap(switcher.sections, sections);
}

// Without sections a selection is still needed while a rig is playing, a fade is running or a
// reselect is pending, or the track would never get back to its default entry.
bool rig_needs_select(const RigSwitcher& switcher) {
    return !switcher.sections.empty() || switcher.current || switcher.fading() ||
           switcher.selection == RigSwitcher::Selection::Reselect;
}

// Picks the entry for the given time, or the default entry when no section has begun or by_time is
// false. Returns whether it applied anything, so calling it again within the same section costs
// only the search.
bool rig_select(RigSwitcher& switcher, bool by_time, double time, EffectChain* track_chain) {
    std::optional<std::size_t> found;
    if (by_time) {
        // The last section whose start is at most time + 1e-6.
        const auto after = std::upper_bound(switcher.sections.begin(), switcher.sections.end(), time + 1e-6,
                                            [](double t, const cmd::RigSection& s) { return t < s.start; });
        if (after != switcher.sections.begin()) {
            found = static_cast<std::size_t>(after - switcher.sections.begin()) - 1;
        }
    }
    // Reselect matches neither case, so it always leads to a fresh apply.
    const bool unchanged = found ? switcher.selection == RigSwitcher::Selection::Section && switcher.selected == *found
                                 : switcher.selection == RigSwitcher::Selection::None;
    if (unchanged) return false;
    if (found) {
        switcher.selection = RigSwitcher::Selection::Section;
        switcher.selected = *found;
    } else {
        switcher.selection = RigSwitcher::Selection::None;
    }
    const cmd::RigSection& entry = found ? switcher.sections[*found] : switcher.default_entry;

    // An entry whose rig is absent falls through to the track's own chain.
    if (entry.uses_rig && entry.rig_index < switcher.rigs.size() && switcher.rigs[entry.rig_index]) {
        const std::size_t rig = entry.rig_index;
        EffectChain& chain = *switcher.rigs[rig];
        // An empty current also differs from rig, so coming from the own chain counts as a change.
        // The incoming rig is reset to lose its old tails, and its flags are set at once because
        // the crossfade covers the change.
        if (switcher.current != rig) {
            for (std::size_t i = 0; i < chain_effect_count(chain); ++i) chain_effect(chain, i).reset();
            copy_flags(chain, entry.bypass_flags, false);
            apply_settings(chain, entry.params);
            start_fade(switcher);
            switcher.current = rig;
        } else {
            // The rig is already playing, so it is not reset and its bypass changes fade.
            copy_flags(chain, entry.bypass_flags, true);
            apply_settings(chain, entry.params);
        }
        return true;
    }
    // Going back from a rig to the track's own chain. The chain gets its flags and settings before
    // the fade starts, and it is not reset.
    if (switcher.current) {
        if (track_chain != nullptr) {
            copy_flags(*track_chain, entry.bypass_flags, false);
            apply_settings(*track_chain, entry.params);
        }
        start_fade(switcher);
        switcher.current.reset();
    } else if (track_chain != nullptr) {
        copy_flags(*track_chain, entry.bypass_flags, true);
        apply_settings(*track_chain, entry.params);
    }
    return true;
}

// Processes the buffers in place. During a fade both chains run on the same input and are mixed;
// remaining carries the fade over to the next call when the block ends first.
void rig_crossfade(RigSwitcher& switcher, EffectChain* track_chain, std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    EffectChain* now = switcher.current ? switcher.rigs[*switcher.current].get() : track_chain;
    if (!switcher.fading()) {
        run(now, left.first(frames), right.first(frames));
        return;
    }
    EffectChain* old = switcher.fade_from == RigSwitcher::FadeFrom::Rig ? switcher.rigs[switcher.previous].get()
                                                                        : track_chain;
    // Bounds each pass to what the work buffers must hold, so both need at least kRigCrossfade
    // samples.
    constexpr std::size_t chunk = kRigCrossfade;
    std::size_t at = 0;
    while (at < frames && switcher.fading()) {
        const std::size_t n = std::min(chunk, frames - at);
        const auto l = left.subspan(at, n);
        const auto r = right.subspan(at, n);
        const auto old_left = std::span(switcher.work_left).first(n);
        const auto old_right = std::span(switcher.work_right).first(n);
        // The input is copied first because the new chain overwrites l and r, and the old chain
        // needs the same dry signal.
        std::copy(l.begin(), l.end(), old_left.begin());
        std::copy(r.begin(), r.end(), old_right.begin());
        run(old, old_left, old_right);
        run(now, l, r);
        const std::uint32_t remaining = switcher.remaining;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t left_of_fade = remaining > k ? remaining - static_cast<std::uint32_t>(k) : 0;
            // x rises linearly from 0, all old, towards 1, all new; with half the fade left it is
            // 0.5. Samples beyond the fade's end get x = 1, so a pass may be longer than what
            // remains.
            const float x = 1.0f - static_cast<float>(left_of_fade) / static_cast<float>(kRigCrossfade);
            l[k] = old_left[k] * (1.0f - x) + l[k] * x;
            r[k] = old_right[k] * (1.0f - x) + r[k] * x;
        }
        if (n < remaining) {
            switcher.remaining = remaining - static_cast<std::uint32_t>(n);
        } else {
            switcher.fade_from = RigSwitcher::FadeFrom::None;
            switcher.remaining = 0;
        }
        at += n;
    }
    // With the fade over, the rest of the block needs only the new chain.
    if (at < frames) run(now, left.subspan(at, frames - at), right.subspan(at, frames - at));
}

}  // namespace ortle::audio
