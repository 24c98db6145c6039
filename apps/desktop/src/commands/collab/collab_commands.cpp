/*
 * Keeps the open document and its shared session in step while the front end carries changes to
 * and from the Hub. A session starts either from the open song (collab_attach) or from a snapshot
 * plus later changes (collab_join). Local edits are recorded as pending changes and handed out by
 * collab_outgoing, then confirmed or refused by number; other authors' changes enter through
 * collab_receive. The session lives in the open document, so the bodies here reach it through the
 * document frame, and ops that could not be kept wait in its dropped list until they are taken.
 */
#include "commands/collab/collab_commands.hpp"

#include <cstdio>
#include <utility>

#include "app/document_names.hpp"
#include "collab/link.hpp"
#include "commands/collab/collab_bodies.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/collab/describe.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/editjson/describe.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/plugin_state_outcomes.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/net/minisign.hpp"

namespace ortle::desktop {

namespace {

// The first is a whole sentence; the next two are prefixes that end in a colon and a space because
// the cause is appended to them.
constexpr std::string_view kNotShared = "This song is not shared.";
constexpr std::string_view kUnreadableSong = "The shared song could not be read: ";
constexpr std::string_view kUnreadableChange = "A change from the Hub could not be read: ";

// The pointer is borrowed from the document and is valid only while that document keeps its
// session, so it must not leave the frame.
base::Result<collab::SharedSession*> shared(OpenDocument& d) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return base::fail(std::string(kNotShared));
    return session;
}

// Runs `work` on the open document's shared session inside the document frame.
template <class Work>
auto on_session(Docs& docs, Work&& work) {
    // The return type is spelled out because the lambda has two ways to return, a failure from
    // ORTLE_TAKE and the result of work. For the same reason work must itself return a Result.
    return with_open_document(docs, [&](OpenDocument& d) -> decltype(work(std::declval<collab::SharedSession&>())) {
        ORTLE_TAKE(session, shared(d));
        return work(*session);
    });
}

std::vector<std::string> describe_changes(const std::vector<json::Value>& changes) {
    std::vector<std::string> out;
    out.reserve(changes.size());
    for (const json::Value& change : changes) out.push_back(collab::describe_change(change));
    return out;
}

// The song of a snapshot: Base64, then a song file.
base::Result<core::Song> snapshot_song(const std::string& text) {
    // Both steps can fail on a damaged snapshot, and both report under the same prefix with their
    // own cause.
    base::Result<std::string> bytes = net::decode_base64_strict(text);
    if (!bytes) return base::fail(std::string(kUnreadableSong) + bytes.error());
    // The reader looks at the decoded bytes in place, so they must stay alive until it returns.
    auto read = core::read_kve_song(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!read) return base::fail(std::string(kUnreadableSong) + core::kve_read_error_message(read.error()));
    return std::move(read->song);
}

// The ops of the open document's session that never reached the Hub: those of the changes it
// numbered from `hub_next_n` on (the Hub has seen every lower number of this author), after
// the dropped ops not yet taken. A join replaces the session, and these are listed as missed.
std::vector<collab::Op> unsent_ops(Docs& docs, std::uint64_t hub_next_n) {
    std::vector<collab::Op> ops;
    auto guard = docs.lock();
    // No document, an unshared one or a poisoned lock gives an empty list instead of an error,
    // because a join is also valid when there is nothing to carry over.
    if (guard.poisoned() || !guard->has_value()) return ops;
    collab::SharedSession* session = shared_session_of(**guard);
    if (!session) return ops;
    // The dropped ops are copied, not taken, so the old session still has them if the join does
    // not go through.
    ops = session->dropped;
    // With hub_next_n at 5 and pending changes 3, 4, 5 and 6, only the ops of 5 and 6 are listed;
    // 3 and 4 have already reached the Hub.
    for (const collab::Change& change : session->pending)
        if (change.id.n >= hub_next_n) ops.insert(ops.end(), change.ops.begin(), change.ops.end());
    return ops;
}

}  // namespace

base::Result<collab::SharedStatus> collab_attach(Docs& docs, std::string me, std::uint64_t seq, std::uint64_t next_n) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<collab::SharedStatus> {
        json::Array tracks;
        tracks.reserve(d.song().tracks.size());
        for (std::size_t i = 0; i < d.song().tracks.size(); ++i) {
            // The project can hold fewer set-ups than the song has tracks; a track without one
            // gets a null set-up, so that the list still has one entry per track.
            json::Value setup = i < d.project.tracks.size() ? json::to_value(d.project.tracks[i]) : json::Value();
            // Ids count from 1, so the track at position 0 becomes "t-1".
            tracks.emplace_back(json::Object{{"id", json::Value("t-" + std::to_string(i + 1))}, {"setup", std::move(setup)}});
        }
        json::Value project = json::Object{{"tracks", std::move(tracks)}, {"plugins", json::Object{}}};
        collab::SharedSession session = collab::start_session(std::move(me), d.song(), std::move(project), seq);
        collab::raise_next_n(session, next_n);
        attach_session(d, std::move(session), docs.engine());
        // The local session was moved into the document on the step before, so the status has to
        // be read from the document's own copy.
        return status_of(*shared_session_of(d));
    });
}

// The joined song is built as a separate record and installed only when it is complete. A snapshot
// or change that fails on the way returns early, and the document that was open stays in place.
base::Result<DocumentView> collab_join(Docs& docs, std::string me, std::uint64_t next_n, std::uint64_t snapshot_seq,
                                       collab::SnapshotData snapshot, std::vector<collab::Sequenced> changes) {
    base::Result<core::Song> song = snapshot_song(snapshot.song);
    if (!song) return base::fail(std::move(song).error());
    DocumentEngine& engine = docs.engine();

    // This must come before the session is started, since the next step moves the song away.
    OpenDocument record = new_document_state(core::edit_session_from_song(*song), std::nullopt, {}, project::Project{});
    collab::SharedSession fresh = collab::start_session(me, std::move(*song), std::move(snapshot.project), snapshot_seq);
    collab::raise_next_n(fresh, next_n);
    attach_session(record, std::move(fresh), engine);
    // From here on the session is the one inside the record, so what follows changes the record
    // that will be installed.
    collab::SharedSession& session = *shared_session_of(record);
    take_shared_setups(record);
    follow_shared_arrangement(record, session, engine.media_folder(record));
    // The states after the arrangement, so that the slots of its chains count among the project's.
    (void)take_incoming_plugin_states(record);
    // The changes are applied on top of the snapshot in the order given, and the first that fails
    // ends the join.
    for (const collab::Sequenced& change : changes)
        if (base::Result<void> applied = apply_received_change(record, engine, change); !applied) return base::fail(applied.error());

    // This has to happen before the install, which replaces the old document and the session that
    // holds these ops.
    std::vector<collab::Op> missed = unsent_ops(docs, next_n);
    // The carried-over ops go ahead of those dropped while catching up, so collab_take_dropped
    // lists the older ones first.
    shared_session_of(record)->dropped.insert(shared_session_of(record)->dropped.begin(), missed.begin(), missed.end());
    (void)install_document(docs, std::move(record), InstallOptions{.apply_practice = true, .never_saved = true});
    // The record now belongs to Docs, so it is reached through the document frame again. The
    // never-saved mark is set before the view is built from the document.
    return with_open_document(docs, [&](OpenDocument& d) {
        d.saved_change = kNeverSavedChange;
        return document_view(d, docs.engine().catalogue());
    });
}

base::Result<DocumentView> collab_receive(Docs& docs, std::uint64_t seq, const json::Value& change) {
    // The change is read before the document is entered, so an unreadable one leaves the song and
    // the session untouched.
    base::Result<collab::Change> read = collab::read_change_json(change);
    if (!read) return base::fail(std::string(kUnreadableChange) + read.error());
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        DocumentEngine& engine = docs.engine();
        if (base::Result<void> applied = apply_received_change(d, engine, collab::Sequenced{seq, std::move(*read)});
            !applied)
            return base::fail(std::move(applied).error());
        PluginSlots& slots = engine.slots();
        // Null when the slots do not offer this interface. A failed hand-over is then treated like
        // any other failure, and the state is remembered for the slot.
        const auto* outcomes = dynamic_cast<const PluginStateOutcomes*>(&slots);
        // Each state that came with the change is offered to its plug-in once. Success needs
        // nothing more, a host failure restores what was there before, and any other failure keeps
        // the state for later.
        for (IncomingState& incoming : take_incoming_plugin_states(d)) {
            base::Result<void> sent = slots.set_plugin_state(incoming.key, incoming.state);
            if (sent) continue;
            if (outcomes && outcomes->host_failed_on_state(incoming.key)) {
                // A state that brought its plug-in's host down is neither kept for the slot nor
                // saved with the project, so that it is not handed to the plug-in again.
                std::fprintf(stderr, "Tunvale: shared plug-in state for %s not kept (%s)\n", incoming.key.c_str(),
                             sent.error().c_str());
                // Puts the project back as it was for this slot: the earlier state if there was
                // one, otherwise no entry at all.
                if (incoming.before) d.project.plugin_states[incoming.key] = std::move(*incoming.before);
                else d.project.plugin_states.erase(incoming.key);
                continue;
            }
            // The plug-in did not take the state, but its host survived, so the state stays with
            // the slot instead of being lost.
            slots.remember_plugin_state(incoming.key, std::move(incoming.state));
        }
        return push_song_to_engine(d, engine);
    });
}

base::Result<std::optional<collab::Change>> collab_outgoing(Docs& docs, PluginStateGate& gate) {
    // The plug-in states are gathered before the document frame is entered, and only when the gate
    // lets this call through; otherwise gathered stays empty and the states are skipped this time.
    std::optional<project::PluginStates> gathered;
    if (gate.pass(docs.engine().clock().now_ns())) gathered = docs.engine().slots().plugin_states();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::optional<collab::Change>> {
        // Set-ups, plug-in states and the arrangement are recorded before the next change is
        // chosen, so an edit made just before this call can already be part of what is sent.
        if (base::Result<void> recorded = record_track_setups(d); !recorded) return base::fail(recorded.error());
        if (gathered && shared_session_of(d))
            if (base::Result<void> recorded = record_plugin_states(d, *gathered); !recorded)
                return base::fail(recorded.error());
        if (base::Result<void> recorded = record_arrangement(d, docs.engine().media_folder(d)); !recorded)
            return base::fail(recorded.error());
        // On an unshared document this is where the command ends with kNotShared.
        ORTLE_TAKE(session, shared(d));
        return collab::next_outgoing(*session);
    });
}

base::Result<collab::SharedStatus> collab_status(Docs& docs) {
    return on_session(docs, [](collab::SharedSession& s) -> base::Result<collab::SharedStatus> { return status_of(s); });
}

// Runs `work` on the open document's shared session; when the session's local copy then no
// longer matches the document (always after a refusal, which takes a change out), the
// document follows it, which moves the stamp and so sends `document-changed`. The user's
// set-up and arrangement changes not yet recorded become pending changes first: following the
// session takes its set-ups over, and would otherwise put back what the user just typed.
template <class Work>
base::Result<collab::SharedStatus> on_session_followed(Docs& docs, bool always, Work&& work) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<collab::SharedStatus> {
        // The session is looked up first, so an unshared document fails before anything is
        // recorded.
        ORTLE_TAKE(session, shared(d));
        if (base::Result<void> recorded = record_track_setups(d); !recorded) return base::fail(recorded.error());
        if (base::Result<void> recorded = record_arrangement(d, docs.engine().media_folder(d)); !recorded)
            return base::fail(recorded.error());
        // Taken after the recording and before work runs, because work may add, remove or reorder
        // tracks in the session; follow_session needs the old order too.
        const std::vector<std::string> ids_before = shared_track_ids(session->local_project);
        // If work fails, the document is not made to follow, but the edits recorded above stay
        // pending.
        if (base::Result<void> done = work(*session); !done) return base::fail(done.error());
        // An acknowledgement that leaves song and track ids equal skips the follow, so the
        // document isn't rebuilt for nothing.
        if (always || session->local.song != d.song() || shared_track_ids(session->local_project) != ids_before)
            follow_session(d, docs.engine(), ids_before);
        return status_of(*session);
    });
}

base::Result<collab::SharedStatus> collab_acked(Docs& docs, std::uint64_t n, std::uint64_t seq) {
    // Passes false: a confirmed change is normally in the document already, so it follows only
    // when the comparison finds a difference.
    return on_session_followed(docs, false, [&](collab::SharedSession& s) { return collab::confirm_pending(s, n, seq); });
}

base::Result<collab::SharedStatus> collab_refused(Docs& docs, std::uint64_t n) {
    return on_session_followed(docs, true, [&](collab::SharedSession& s) { return collab::refuse_pending(s, n); });
}

base::Result<collab::SharedStatus> collab_next_n(Docs& docs, std::uint64_t n) {
    // Uses plain on_session, as changing the number touches neither the song nor the set-ups and
    // the document has nothing to follow.
    return on_session(docs, [&](collab::SharedSession& s) -> base::Result<collab::SharedStatus> {
        collab::set_next_n(s, n);
        return status_of(s);
    });
}

base::Result<collab::SharedSnapshot> collab_snapshot(Docs& docs) {
    return on_session(docs, [](collab::SharedSession& s) -> base::Result<collab::SharedSnapshot> {
        // The confirmed song is written, not the local one, so pending changes that the Hub has
        // not accepted stay out of the snapshot. The sequence number and project below belong to
        // that same confirmed state.
        base::Result<std::vector<std::uint8_t>> bytes = core::write_kve_song(s.confirmed.song);
        if (!bytes) return base::fail(std::move(bytes).error());
        // The song is a song file in Base64, the form snapshot_song reads on a join. The checksum
        // goes out as decimal text, not as a number.
        return collab::SharedSnapshot{s.seq, std::to_string(collab::session_checksum(s)), base64_text(*bytes),
                                      s.confirmed_project};
    });
}

base::Result<std::vector<std::string>> collab_take_dropped(Docs& docs) {
    return on_session(docs, [](collab::SharedSession& s) -> base::Result<std::vector<std::string>> {
        // Takes the list and leaves it empty, so each dropped op is reported once; a second call
        // returns nothing until more are dropped.
        std::vector<collab::Op> dropped = std::exchange(s.dropped, {});
        std::vector<std::string> texts;
        texts.reserve(dropped.size());
        for (const collab::Op& op : dropped) texts.push_back(core::editjson::describe_op(op));
        return texts;
    });
}

// Ends the sharing but leaves the song open. Unlike the other session commands it does not fail on
// an unshared document, since resetting an empty session changes nothing. Dropped ops not yet
// taken go with the session, so they must be collected first.
base::Result<void> collab_detach(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { d.shared_session.reset(); });
}

void register_collab_commands(App& app, CommandSet& commands) {
    // The gate must be managed here because collab_outgoing receives it as state.
    app.states().manage<PluginStateGate>();
    using U64 = std::uint64_t;
    // Works on the changes it is given alone, so it needs no open document.
    declare(commands, {"collab_describe", Sync, Family::Collaboration, Plain},
            make_handler([](std::vector<json::Value> changes) { return describe_changes(changes); },
                         arg<std::vector<json::Value>>("changes")));
    declare(commands, {"collab_take_dropped", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs) { return collab_take_dropped(docs); }, state<Docs>("docs")));
    // Declared as View and wrapped in view_answer because the body returns a document view;
    // collab_receive is the other command of this kind.
    declare(commands, {"collab_join", Sync, Family::Collaboration, View},
            make_handler(
                [](Docs& docs, std::string me, U64 next_n, U64 snapshot_seq, collab::SnapshotData snapshot,
                   std::vector<collab::Sequenced> changes) {
                    return view_answer(collab_join(docs, std::move(me), next_n, snapshot_seq,
                                                   std::move(snapshot), std::move(changes)));
                },
                state<Docs>("docs"), arg<std::string>("me"), arg<U64>("nextN"), arg<U64>("snapshotSeq"),
                arg<collab::SnapshotData>("snapshot"), arg<std::vector<collab::Sequenced>>("changes")));
    // The extractors fill the handler's parameters by position. Here seq comes before nextN, the
    // reverse of collab_join, and as both are 64-bit numbers a swap would compile without
    // complaint.
    declare(commands, {"collab_attach", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs, std::string me, U64 seq,
                            U64 next_n) { return collab_attach(docs, std::move(me), seq, next_n); },
                         state<Docs>("docs"), arg<std::string>("me"), arg<U64>("seq"), arg<U64>("nextN")));
    declare(commands, {"collab_detach", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs) { return collab_detach(docs); }, state<Docs>("docs")));
    declare(commands, {"collab_status", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs) { return collab_status(docs); }, state<Docs>("docs")));
    declare(commands, {"collab_snapshot", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs) { return collab_snapshot(docs); }, state<Docs>("docs")));
    declare(commands, {"collab_receive", Sync, Family::Collaboration, View},
            make_handler([](Docs& docs, U64 seq,
                            json::Value change) { return view_answer(collab_receive(docs, seq, change)); },
                         state<Docs>("docs"), arg<U64>("seq"), arg<json::Value>("change")));
    // The author's change number comes first and the Hub's sequence number second, in the order
    // confirm_pending takes them.
    declare(commands, {"collab_acked", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs, U64 n, U64 seq) { return collab_acked(docs, n, seq); },
                         state<Docs>("docs"), arg<U64>("n"), arg<U64>("seq")));
    declare(commands, {"collab_refused", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs, U64 n) { return collab_refused(docs, n); }, state<Docs>("docs"),
                         arg<U64>("n")));
    declare(commands, {"collab_next_n", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs, U64 n) { return collab_next_n(docs, n); }, state<Docs>("docs"),
                         arg<U64>("n")));
    declare(commands, {"collab_outgoing", Sync, Family::Collaboration, Plain},
            make_handler([](Docs& docs, PluginStateGate& gate) { return collab_outgoing(docs, gate); },
                         state<Docs>("docs"), state<PluginStateGate>("gate")));
    // The only command here declared Async and Blocking, which keeps its longer work off the path
    // of the synchronous ones. It also takes the app handle and the Hub.
    declare(commands, {"collab_sync_audio", Async, Family::Collaboration, Blocking},
            make_handler([](App& a, Hub& hub, Docs& docs,
                            std::string project_id) { return collab_sync_audio(a, hub, docs, project_id); },
                         app_handle(), state<Hub>("hub"), state<Docs>("docs"),
                         arg<std::string>("projectId")));
}

}  // namespace ortle::desktop
