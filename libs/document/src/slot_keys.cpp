#include "ortle/document/slot_keys.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/document/rows.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_error.hpp"

namespace ortle::document {

namespace {

constexpr std::size_t kMaxKey = 100;

project::PluginRef* plugin_source(project::SoundSource& source) {
    if (auto* p = std::get_if<project::Plugin>(&source)) return &p->plugin;
    return nullptr;
}

// One reference of the walk with the base its new key would be made from.
struct Holder {
    project::PluginRef* ref;
    std::string candidate;
};

// Every plug-in reference of the project in the order keys are given.
std::vector<Holder> holders_of(project::Project& p) {
    project::Arrangement& arr = p.arrangement;
    std::vector<Holder> holders;
    std::vector<std::pair<const std::string*, project::EffectChain*>> chains;
    static const std::string kMaster = "master";
    for (project::TrackSetup& s : p.tracks) {
        if (project::PluginRef* ref = plugin_source(s.source)) holders.push_back({ref, s.id + ".source"});
        chains.emplace_back(&s.id, &s.effects);
    }
    for (project::AudioTrack& t : arr.audio_tracks) chains.emplace_back(&t.id, &t.effects);
    for (project::MidiTrack& t : arr.midi_tracks) {
        if (project::PluginRef* ref = plugin_source(t.source)) holders.push_back({ref, t.id + ".source"});
        chains.emplace_back(&t.id, &t.effects);
    }
    chains.emplace_back(&kMaster, &arr.master.effects);
    for (project::Bus& b : arr.buses) chains.emplace_back(&b.id, &b.effects);
    for (auto& [owner, chain] : chains)
        for (project::EffectSpec& e : *chain)
            if (e.plugin) holders.push_back({&*e.plugin, *owner + "." + e.id});
    return holders;
}

class KeyMaker {
public:
    explicit KeyMaker(std::unordered_set<std::string> used) : used_(std::move(used)) {}

    // A unique valid key from the candidate.
    std::string make(std::string_view candidate) {
        std::string cleaned = file_safe_name(candidate);
        // A leading "." can never start a key, whatever is appended.
        if (!cleaned.empty() && cleaned.front() == '.') cleaned.front() = '_';
        if (take(cleaned)) return cleaned;
        // Numbered tries, the candidate cut to leave room for the number. Among (used keys + 1)
        // different tries one is free, so the search ends there.
        const std::size_t tries = used_.size() + 1;
        for (std::size_t k = 0; k < tries; ++k) {
            const std::string suffix = base::fill("-{}", k + 2);
            const std::size_t room = kMaxKey > suffix.size() ? kMaxKey - suffix.size() : 0;
            std::string key = cleaned.substr(0, std::min(cleaned.size(), room)) + suffix;
            if (take(key)) return key;
        }
        return {};  // not reached: one of the tries is free
    }

private:
    bool take(const std::string& key) {
        if (!project::is_valid_state_name(key) || used_.contains(key)) return false;
        used_.insert(key);
        return true;
    }

    std::unordered_set<std::string> used_;
};

}  // namespace

std::string slot_key_of(const project::PluginRef& plugin) {
    if (plugin.state) return *plugin.state;
    return base::fill("{}|{}|{}", plugin.format, plugin.path, plugin.cid);
}

std::set<std::string> project_plugin_keys(const project::Project& project) {
    std::set<std::string> keys;
    for (const project::PluginRef* ref : project::plugin_refs(project)) keys.insert(slot_key_of(*ref));
    return keys;
}

void assign_slot_keys(project::Project& project) {
    std::vector<Holder> holders = holders_of(project);
    // The first holder of each key keeps it; later holders of the same key are keyed anew.
    std::unordered_set<std::string> kept;
    std::vector<bool> renew(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        const std::optional<std::string>& state = holders[i].ref->state;
        renew[i] = !state || !kept.insert(*state).second;
    }
    KeyMaker keys(kept);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (!renew[i]) continue;
        project::PluginRef& ref = *holders[i].ref;
        std::string key = keys.make(holders[i].candidate);
        if (key.empty()) continue;
        if (ref.state) {
            // A copy of an instance: it starts from the state the original has stored.
            if (const auto stored = project.plugin_states.find(*ref.state); stored != project.plugin_states.end()) {
                std::vector<std::uint8_t> copy = stored->second;
                project.plugin_states[key] = std::move(copy);
            }
        }
        ref.state = std::move(key);
    }
}

}  // namespace ortle::document
