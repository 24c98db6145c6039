#pragma once
// What a project file that opens must give, shared by the target that fuzzes the file's bytes and
// the one that fuzzes the entries inside a valid archive: the upkeep and checks run, its
// project.json reads back, and the desktop builds the open document from it (ids cleaned up,
// engine forms, status) and installs it with no engine. A file that does not open gives a
// sentence.
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::fuzz {

namespace detail {

// The open document made of what was opened: every effect id of a chain present and unique, every
// plug-in reference with a key (one it had, or a new valid one used nowhere else), and no two
// references with one key (each names one hosted instance).
inline void check_document(const ortle::core::Song& song, const ortle::project::Project& opened) {
    using namespace ortle;
    using namespace ortle::desktop;
    std::multiset<std::string> had;
    for (const project::PluginRef* ref : project::plugin_refs(opened))
        if (ref->state) had.insert(*ref->state);
    OpenDocument d = new_document_state(core::edit_session_from_song(song), "/songs/fuzz.tnv", {}, opened);
    auto check_chain = [](const project::EffectChain& chain) {
        std::unordered_set<std::string> ids;
        for (const project::EffectSpec& e : chain)
            if (e.id.empty() || !ids.insert(e.id).second) std::abort();
    };
    for (const auto& s : d.project.tracks) check_chain(s.effects);
    for (const auto& t : d.project.arrangement.audio_tracks) check_chain(t.effects);
    for (const auto& b : d.project.arrangement.buses) check_chain(b.effects);
    for (const auto& t : d.project.arrangement.midi_tracks) check_chain(t.effects);
    check_chain(d.project.arrangement.master.effects);
    std::set<std::string> given;
    for (const project::PluginRef* ref : project::plugin_refs(d.project)) {
        if (!ref->state) std::abort();
        const auto kept = had.find(*ref->state);
        if (kept != had.end()) {
            had.erase(kept);
            continue;
        }
        if (!project::is_valid_state_name(*ref->state) || !given.insert(*ref->state).second) std::abort();
    }
    std::unordered_set<std::string> keys;
    for (const project::PluginRef* ref : project::plugin_refs(d.project))
        if (!keys.insert(*ref->state).second) std::abort();
    (void)build_status(d);
    (void)automation_lists(d.project, d.song().tracks.size());

    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs(DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"});
    const DocumentView view = install_document(docs, std::move(d), {true, false});
    if (view.status.can_undo) std::abort();
    (void)serialize_view_result(view);
    (void)undo(docs);
}

}  // namespace detail

// Opens the project file at `path` and checks what it gives.
inline void check_project_file(const std::string& path) {
    using namespace ortle::project;
    auto opened = open_project(path);
    if (!opened) {
        if (project_error_text(opened.error()).empty()) std::abort();
        return;
    }
    Project& project = opened->project;
    if (project.tracks.size() != opened->song.tracks.size()) std::abort();
    detail::check_document(opened->song, project);
    (void)check_clips(project.arrangement);
    (void)find_routing_loop(project.arrangement);
    (void)referenced_files(project);
    const auto ids = track_setup_ids(project);
    (void)sync_lanes(project.arrangement, ids);
    std::vector<std::string> reversed(ids.rbegin(), ids.rend());
    reorder_lanes(project.arrangement, ids, reversed);
    prune_plugin_states(project);
    ensure_unique_ids(project);
    // Written again, the settings read back (unless a number was not finite, written as null).
    const std::string text = write_project_json(project);
    (void)read_project_json(text);
}

}  // namespace ortle::fuzz
