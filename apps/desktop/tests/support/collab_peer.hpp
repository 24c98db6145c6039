#pragma once
// One participant of the collaboration command tests, and the helpers that pass changes between
// participants the way the Hub would: each participant has its own program state with a
// document, the collaboration, document, history and edit commands, a fake clock and the
// plug-in slots `Slots` the test chooses.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "commands/collab/collab_commands.hpp"
#include "commands/document/document_commands.hpp"
#include "commands/document/history_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "fake_clock.hpp"
#include "hub/hub_state.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "recording_audio.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::testing {

template <class Slots>
struct CollabPeer {
    RecordingEmitter emitter;
    App app{emitter};
    RecordingAudio audio;
    Slots slots;
    RecordingCrashContext crash;
    Docs& docs;
    base::testing::FakeClock clock{1'000'000'000'000};
    CommandSet commands{app};
    TaskPool pool{2, 2, "test"};
    Dispatcher dispatcher{commands, pool};

    CollabPeer() : docs(app.states().manage<Docs>(DocumentEngine::Parts{audio, slots, crash, {}, kUnsavedAudio})) {
        send_document_events(app, docs);
        docs.engine().set_clock(clock);
        app.states().manage<Hub>();
        register_document_commands(commands);
        register_history_commands(commands);
        register_edit_commands(commands);
        register_collab_commands(app, commands);
    }
    ~CollabPeer() { pool.shut_down(); }
    CollabPeer(const CollabPeer&) = delete;
    CollabPeer& operator=(const CollabPeer&) = delete;

    // Opens `song` with `project` as the participant's document.
    void install(core::Song song, project::Project project, std::optional<std::string> path = {}) {
        OpenDocument record = new_document_state(core::edit_session_from_song(std::move(song)), std::move(path), {},
                                                 std::move(project));
        (void)install_document(docs, std::move(record), {});
    }
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto parsed = json::parse_text(args);
        EXPECT_TRUE(parsed) << args;
        return call_and_wait(dispatcher, name, std::move(*parsed));
    }
    template <class F>
    decltype(auto) with(F&& f) {
        auto guard = docs.lock();
        return f(**guard);
    }
    collab::SharedSession& session() {
        return with([](OpenDocument& d) -> collab::SharedSession& { return *shared_session_of(d); });
    }
    std::size_t changed_events() const { return emitter.named("document-changed").size(); }
    // Opens two guitars over four bars of 16 spaces, a set-up for each ("t-1" and "t-2").
    void open_two_guitars() {
        project::Project project;
        project.tracks = {project::TrackSetup{.id = "t-1"}, project::TrackSetup{.id = "t-2"}};
        install(core::testing::guitar_song(2, 4), std::move(project));
    }
    core::Song song() {
        return with([](OpenDocument& d) { return d.song(); });
    }
};

// The answer's JSON, after checking that the call succeeded.
inline json::Value parsed(const Outcome& out) {
    EXPECT_TRUE(out.ok) << out.json;
    auto v = json::parse_text(out.json);
    return v ? *v : json::Value();
}

// A command's arguments as compact JSON text.
inline std::string args_of(std::initializer_list<std::pair<std::string, json::Value>> members) {
    json::Object o;
    for (const auto& [k, v] : members) o.insert(k, v);
    return json::write_compact(json::Value(std::move(o)));
}

// A opens its default song and attaches it to a new session as participant "a" at sequence
// number 0; whether the attach succeeded.
template <class Peer>
bool open_attached(Peer& a) {
    a.open();
    return a.call("collab_attach", R"({"me":"a","seq":0,"nextN":0})").ok;
}

// A's whole queue sequenced from `seq` on, each change acknowledged to A and received by the
// others; the last sequence number.
template <class Peer>
std::uint64_t deliver_all(Peer& a, const std::vector<Peer*>& others, std::uint64_t seq) {
    for (;;) {
        json::Value change = parsed(a.call("collab_outgoing"));
        if (change.is_null()) return seq;
        ++seq;
        const std::uint64_t n = *change.get("id")->get("n")->as_u64();
        const Outcome acked = a.call("collab_acked", args_of({{"n", n}, {"seq", seq}}));
        EXPECT_TRUE(acked.ok) << acked.json;
        for (Peer* b : others) {
            const Outcome got = b->call("collab_receive", args_of({{"seq", seq}, {"change", change}}));
            EXPECT_TRUE(got.ok) << got.json;
        }
    }
}

// B joins as `me` from A's confirmed state, with no changes after the snapshot; the answer.
template <class Peer>
Outcome join_from(Peer& b, Peer& a, const std::string& me = "b", std::uint64_t next_n = 0) {
    const json::Value snap = parsed(a.call("collab_snapshot"));
    return b.call("collab_join",
                  args_of({{"me", me}, {"nextN", next_n}, {"snapshotSeq", *snap.get("seq")},
                           {"snapshot", json::Object{{"song", *snap.get("song")}, {"project", *snap.get("project")}}},
                           {"changes", json::Array{}}}));
}

}  // namespace ortle::desktop::testing
