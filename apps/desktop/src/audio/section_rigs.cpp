#include "audio/section_rigs.hpp"

#include <set>
#include <utility>
#include <variant>

#include "effects/effect_catalog.hpp"
#include "effects/factory_rigs.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kConvolution = "reverb.convolution";
constexpr std::string_view kRoom = "room";

const project::SectionRig* rig_for(const project::Section& section, const std::string& track) {
    for (const project::SectionRig& rig : section.rigs)
        if (rig.track == track) return &rig;
    return nullptr;
}

bool has_plugin(const project::EffectChain& chain) {
    for (const project::EffectSpec& e : chain)
        if (e.plugin) return true;
    return false;
}

bool same_room(const project::EffectSpec& a, const project::EffectSpec& b) {
    const auto x = a.params.find(std::string(kRoom));
    const auto y = b.params.find(std::string(kRoom));
    if (x == a.params.end() || y == b.params.end()) return (x == a.params.end()) == (y == b.params.end());
    return x->second == y->second;  // a NaN never equals
}

std::vector<std::uint8_t> bypass_bytes(const project::EffectChain& chain) {
    std::vector<std::uint8_t> out;
    out.reserve(chain.size());
    for (const project::EffectSpec& e : chain) out.push_back(e.bypass ? 1 : 0);
    return out;
}

// The names each position of the track's chain carries in live states, and the catalogue entry
// of each position's kind.
struct LiveSlots {
    std::vector<std::set<std::string>> names;
    std::vector<const EffectInfo*> entries;
};

RigState live_state(const project::EffectChain& chain, const LiveSlots& slots) {
    RigState state;
    state.bypass = bypass_bytes(chain);
    for (std::size_t i = 0; i < slots.names.size() && i < chain.size(); ++i) {
        const project::EffectSpec& effect = chain[i];
        const EffectInfo* entry = slots.entries[i];
        for (const std::string& name : slots.names[i]) {
            if (auto own = effect.params.find(name); own != effect.params.end()) {
                state.params.push_back({name, i, own->second});
            } else if (entry != nullptr) {
                if (const ParamSpec* spec = find_param_spec(*entry, name))
                    state.params.push_back({name, i, spec->default_value});
            }
        }
    }
    return state;
}

void add_names(LiveSlots& slots, const project::EffectChain& chain) {
    for (std::size_t i = 0; i < slots.names.size() && i < chain.size(); ++i) {
        const project::EffectSpec& effect = chain[i];
        if (effect.plugin) continue;
        const bool convolution = effect.kind == kConvolution;
        for (const auto& [name, value] : effect.params)
            if (!(convolution && name == kRoom)) slots.names[i].insert(name);
    }
}

}  // namespace

std::string current_rig_name(const std::optional<std::string>& given, const project::EffectChain& chain) {
    if (given) {
        const std::string_view cut = base::truncate_scalars(base::trim_white_space(*given), kRigNameScalars);
        if (!cut.empty()) return std::string(cut);
    }
    for (FactoryRig& rig : factory_rigs()) {
        if (rig.effects.size() != chain.size()) continue;
        bool kinds = true;
        for (std::size_t i = 0; i < chain.size() && kinds; ++i) kinds = rig.effects[i].kind == chain[i].kind;
        if (kinds) return std::move(rig.name);
    }
    return "Rig";
}

base::Result<std::optional<project::SectionRig>> resolve_section_rig(const project::Arrangement& arrangement,
                                                                     std::uint32_t space, const std::string& track,
                                                                     const std::optional<RigIn>& rig) {
    const project::AudioTrack* audio_track = nullptr;
    for (const project::AudioTrack& t : arrangement.audio_tracks)
        if (t.id == track) {
            audio_track = &t;
            break;
        }
    if (audio_track == nullptr) return base::fail(base::fill("No audio track {}.", track));
    bool found = false;
    for (const project::Section& s : arrangement.sections) found = found || s.space == space;
    if (!found) return base::fail("There is no section there.");
    if (!rig) return std::optional<project::SectionRig>();

    if (const auto* current = std::get_if<CurrentRig>(&*rig)) {
        if (audio_track->effects.empty())
            return base::fail(base::fill("{} has no rig yet: add pedals in Devices, or pick one of the rigs.",
                                         audio_track->name));
        return std::optional<project::SectionRig>(project::SectionRig{
            track, current_rig_name(current->name, audio_track->effects), audio_track->effects});
    }
    const std::string& asked = std::get<PresetRig>(*rig).name;
    std::optional<project::EffectChain> effects = factory_rig(asked);
    if (!effects) return base::fail(base::fill("There is no rig called {}.", asked));
    std::string name = asked;
    const std::string_view trimmed = base::trim_white_space(asked);
    for (FactoryRig& factory : factory_rigs())
        if (base::equal_ignoring_ascii_case(factory.name, trimmed)) {
            name = std::move(factory.name);
            break;
        }
    return std::optional<project::SectionRig>(project::SectionRig{track, std::move(name), std::move(*effects)});
}

bool same_pedals(const project::EffectChain& a, const project::EffectChain& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const project::EffectSpec& x = a[i];
        const project::EffectSpec& y = b[i];
        if (x.kind != y.kind || x.plugin != y.plugin || x.sidechain != y.sidechain || x.file != y.file) return false;
        if (x.kind == kConvolution && !same_room(x, y)) return false;
    }
    return true;
}

RigPlan build_rig_timeline(const project::AudioTrack& track, std::span<const project::Section> sections,
                           std::span<const SectionMark> marks, std::span<const EffectInfo> catalogue) {
    bool any = false;
    for (const project::Section& s : sections) any = any || rig_for(s, track.id) != nullptr;
    if (!any) return {};

    RigPlan plan;
    const project::EffectChain& own = track.effects;
    // The rig in effect at each section, and whether it is a live one.
    std::vector<const project::SectionRig*> in_effect(sections.size(), nullptr);
    std::vector<bool> live(sections.size(), false);
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const project::SectionRig* own_rig = rig_for(sections[k], track.id);
        const project::SectionRig* before = k > 0 ? in_effect[k - 1] : nullptr;
        const project::SectionRig* candidate = own_rig != nullptr ? own_rig : before;
        if (candidate == nullptr) continue;
        const bool same = same_pedals(own, candidate->effects);
        if (same || !has_plugin(candidate->effects)) {
            in_effect[k] = candidate;
            live[k] = same;
            continue;
        }
        in_effect[k] = before;
        live[k] = k > 0 && live[k - 1];
        if (own_rig != nullptr)
            plan.messages.push_back(base::fill(
                "{}: the rig \"{}\" at {} has a plug-in and other pedals than the track's, so it can't be switched to "
                "while playing. Keep the same pedals in the same order and switch them on and off.",
                track.name, own_rig->name, sections[k].name));
    }

    LiveSlots slots;
    slots.names.resize(own.size());
    slots.entries.reserve(own.size());
    for (const project::EffectSpec& e : own)
        slots.entries.push_back(e.plugin ? nullptr : find_effect_info(catalogue, e.kind));
    add_names(slots, own);
    const project::SectionRig* last_added = nullptr;
    for (std::size_t k = 0; k < sections.size(); ++k)
        if (live[k] && in_effect[k] != last_added) {
            add_names(slots, in_effect[k]->effects);
            last_added = in_effect[k];
        }

    plan.start = live_state(own, slots);
    for (const SectionMark& mark : marks) {
        RigState state;
        const std::size_t k = mark.section.value_or(sections.size());
        if (k < sections.size() && in_effect[k] != nullptr) {
            const project::EffectChain& chain = in_effect[k]->effects;
            if (live[k]) {
                state = live_state(chain, slots);
            } else {
                std::size_t index = 0;
                while (index < plan.chains.size() && !(plan.chains[index] == chain)) ++index;
                if (index == plan.chains.size()) plan.chains.push_back(chain);
                state.chain = index;
                state.bypass = bypass_bytes(chain);
            }
        } else {
            state = live_state(own, slots);
        }
        const RigState& last = plan.switches.empty() ? plan.start : plan.switches.back().state;
        if (!rig_state_equal(state, last)) plan.switches.push_back({std::move(state), mark.at});
    }
    return plan;
}

std::vector<project::SectionRig> slot_section_rigs(std::span<const project::AudioTrack> tracks,
                                                   std::span<const project::Section> sections,
                                                   std::span<const project::SectionRig> slot_rigs,
                                                   std::optional<std::size_t> containing) {
    std::vector<project::SectionRig> out;
    out.reserve(tracks.size());
    for (const project::AudioTrack& track : tracks) {
        const project::SectionRig* rig = nullptr;
        for (const project::SectionRig& r : slot_rigs)
            if (r.track == track.id) {
                rig = &r;
                break;
            }
        if (rig == nullptr && containing && *containing < sections.size())
            for (std::size_t k = *containing + 1; k-- > 0 && rig == nullptr;) rig = rig_for(sections[k], track.id);
        if (rig != nullptr) out.push_back(*rig);
        else out.push_back(project::SectionRig{track.id, "", track.effects});
    }
    return out;
}

namespace {

class SectionRigPlanner final : public RigPlanner {
public:
    RigPlan plan_section_rigs(const project::AudioTrack& track, std::span<const project::Section> sections,
                              std::span<const SectionMark> marks) override {
        return build_rig_timeline(track, sections, marks, catalogue_);
    }

private:
    const std::vector<EffectInfo> catalogue_ = builtin_effect_catalog();
};

}  // namespace

std::shared_ptr<RigPlanner> section_rig_planner() { return std::make_shared<SectionRigPlanner>(); }

}  // namespace ortle::desktop
