// Where the time of one `edit` command goes, stage by stage, on the songs the tab editor's page
// benchmarks open (six guitar tracks with a note in every space but a rest every eighth, made by
// the MusicXML import as ui/bench/visible_page.py makes them: 30, 300 and 2,000 bars) and on the
// 16 × 2,000-bar benchmark song: reading and converting the op list, the undo snapshot, the edit
// itself with the check that it changed the song, the project's follow-up, recording the step,
// the push to the audio side after an edit of one track (the no-engine side, the desktop's audio
// state building the engine's timeline without a device, and with its engine on the simulated
// device), the document view in the answer's pieces, the answer's one join where the shell hands
// it on, and the stamp and payload of `document-changed`. Then the whole command with its answer
// in pieces, a fret typed on one track. Each stage whose way changed when the history began to
// share tracks, the answers to keep each track's written view and the audio side each track's
// timeline share runs both ways in the same run: "Whole" is the way before (a copy of the whole
// song per step, the comparison of whole songs, the timeline built whole, the view built and
// written whole), kept here step for step as it ran.
//
// Last, the command as the page calls it: through the program's dispatcher with its argument
// decoding, on the program's own audio side (no device) and with the reply joined into the bytes
// the shell hands to WebKit, a fret typed and an edit that changes nothing; and the time a typed
// fret waits for its answer beside the time until the push the edit sends after it is done.
//
// The song argument: 0, 1, 2 the page's songs of 30, 300 and 2,000 bars; 3 the benchmark song.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "app/events.hpp"
#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "bridge/message.hpp"
#include "bridge/view_reply.hpp"
#include "commands/edit/edit_commands.hpp"
#include "dispatch/invocation.hpp"
#include "dispatch/repeated_arguments.hpp"
#include "dispatch/task.hpp"
#include "large_song.hpp"
#include "open_document.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "program/program.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/songfiles/song_imports.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr int kTuning[6] = {40, 45, 50, 55, 59, 64};
constexpr const char* kSteps[12] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
constexpr int kAlters[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};

std::string pitch(int midi) {
    const int pc = midi % 12;
    std::string out = "<pitch><step>" + std::string(kSteps[pc]) + "</step>";
    if (kAlters[pc]) out += "<alter>1</alter>";
    return out + "<octave>" + std::to_string(midi / 12 - 1) + "</octave></pitch>";
}

// The page benchmark's score: six tab parts of sixteenth notes, a rest every eighth space.
std::string page_score(int bars) {
    constexpr int kTracks = 6;
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><score-partwise version="4.0"><part-list>)";
    for (int t = 0; t < kTracks; ++t)
        out += "<score-part id=\"P" + std::to_string(t + 1) + "\"><part-name>Guitar " + std::to_string(t + 1) +
               "</part-name></score-part>";
    out += "</part-list>";
    std::string tuning;
    for (int i = 0; i < 6; ++i) {
        const int m = kTuning[i];
        tuning += "<staff-tuning line=\"" + std::to_string(i + 1) + "\"><tuning-step>" + kSteps[m % 12] + "</tuning-step>";
        if (kAlters[m % 12]) tuning += "<tuning-alter>1</tuning-alter>";
        tuning += "<tuning-octave>" + std::to_string(m / 12 - 1) + "</tuning-octave></staff-tuning>";
    }
    for (int t = 0; t < kTracks; ++t) {
        out += "<part id=\"P" + std::to_string(t + 1) + "\">";
        for (int b = 0; b < bars; ++b) {
            out += "<measure number=\"" + std::to_string(b + 1) + "\">";
            if (b == 0)
                out += "<attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                       "<clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines>" +
                       tuning +
                       "</staff-details></attributes><direction placement=\"above\"><direction-type><metronome>"
                       "<beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome></direction-type>"
                       "<sound tempo=\"120\"/></direction>";
            for (int s = 0; s < 16; ++s) {
                const int space = b * 16 + s;
                if (s % 8 == 7) {
                    out += "<note><rest/><duration>1</duration><type>16th</type></note>";
                    continue;
                }
                const int string = (space + t) % 6;
                const int fret = (space * 7 + t * 3) % 15;
                out += "<note>" + pitch(kTuning[string] + fret) +
                       "<duration>1</duration><type>16th</type><notations><technical><string>" +
                       std::to_string(6 - string) + "</string><fret>" + std::to_string(fret) +
                       "</fret></technical></notations></note>";
            }
            out += "</measure>";
        }
        out += "</part>";
    }
    return out + "</score-partwise>";
}

// The song a page benchmark opens: imported, then saved and opened as a song file (which keeps
// the song alone).
core::Song page_song(int bars) {
    static std::map<int, core::Song> made;
    if (auto it = made.find(bars); it != made.end()) return it->second;
    const std::string xml = page_score(bars);
    auto imported = project::import_document_bytes(
        core::ImportFormat::MusicXml, std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), "bench");
    if (!imported) {
        std::fprintf(stderr, "import: %s\n", imported.error().c_str());
        std::abort();
    }
    return made.emplace(bars, std::move(imported->song)).first->second;
}

core::Song song_for(std::int64_t which) {
    switch (which) {
        case 0: return page_song(30);
        case 1: return page_song(300);
        case 2: return page_song(2000);
        default: return bench::large_song();
    }
}

// The benchmark song's project: set-ups with lyrics and sections (as bench_edit_command has).
project::Project project_for(std::int64_t which, std::size_t tracks) {
    project::Project project;
    if (which < 3) return project;
    project.tracks.resize(tracks);
    project.tracks[0].lyrics = {{64, "la"}, {128, "li"}};
    project.arrangement.sections = {{"A", 0, {}, {}}, {"B", 512, {}, {}}};
    return project;
}

const char* song_label(std::int64_t which) {
    static const char* labels[] = {"page 6x30", "page 6x300", "page 6x2000", "bench 16x2000"};
    return labels[which];
}

// The open document on one side of the audio: none, the desktop's audio state without a device,
// or the desktop's audio state with its engine running on the simulated device.
struct Simulated {};

template <class Side>
struct SideOf {
    Side audio;
};
template <>
struct SideOf<Audio> {
    Audio audio{with_take_lanes({})};
};
template <>
struct SideOf<Simulated> {
    SideOf() {
        audio::DeviceEnvironment environment;
        environment.output = audio::engine_output_factory(&audio::render_graph);
        environment.simulated = audio::SimulatedDevice{.block_frames = 256, .sample_rate = 48000, .input_channels = 2};
        auto engine = audio::engine_start(nullptr, {}, audio::device_thread_body(std::move(environment)));
        if (!engine) {
            std::fprintf(stderr, "simulated device: %s\n", engine.error().c_str());
            std::abort();
        }
        (void)start_engine(audio, std::shared_ptr<audio::Engine>(std::move(*engine)));
    }
    ~SideOf() { audio.core.lock()->engine.reset(); }
    Audio audio{with_take_lanes({})};
};

template <class Side>
struct Open : SideOf<Side> {
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs{DocumentEngine::Parts{this->audio, slots, crash, {}, "/unsaved"}};

    explicit Open(std::int64_t which) {
        core::Song song = song_for(which);
        const std::size_t tracks = song.tracks.size();
        install_document(docs, new_document_state(core::edit_session_from_song(std::move(song)), "/songs/bench.kve", {},
                                                  project_for(which, tracks)),
                         {});
    }
};

// Lets the audio side forget what it kept of the last timeline, so that the next push builds it
// whole.
void forget_kept_timeline(NoEngineAudio&) {}
void forget_kept_timeline(Audio& audio) { audio.core.lock()->kept_timeline = KeptTimeline{}; }

// The text the page sends for fret `fret` at space 100 of track 3, string 2.
std::string set_note_text(int fret) {
    return R"([{"op":"setNote","track":3,"space":100,"string":2,"value":{"fret":)" + std::to_string(fret) + "}}]";
}

std::vector<core::Edit> converted(const std::string& text, const core::Song& song) {
    auto ops = core::editjson::read_edit_json_list_text(text);
    if (!ops) std::abort();
    std::vector<core::Edit> edits;
    for (auto& op : *ops) {
        auto c = core::editjson::edit_json_to_core(std::move(op), song);
        if (!c) std::abort();
        for (auto& e : *c) edits.push_back(std::move(e));
    }
    return edits;
}

// Fills the history as fifty typed frets do.
void fill_history(Docs& docs) {
    for (int i = 0; i < 50; ++i) {
        auto ops = core::editjson::read_edit_json_list_text(set_note_text(i % 2 ? 5 : 7));
        if (!ops || !apply_edit_json(docs, std::move(*ops))) std::abort();
    }
}

void label(benchmark::State& state) { state.SetLabel(song_label(state.range(0))); }

// Track 3's fret at space 100 written straight into the song, alternating, with its new revision:
// the document after one edit of one track.
void change_track_3(OpenDocument& d, int i) {
    d.session.song.tracks[3].notes[100 * core::kSpaceBytes + 2] = static_cast<std::uint8_t>(core::kCellFret | (i & 1 ? 5 : 7));
    renew_track(d, 3);
}

void BM_StageConvert(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    const std::string text = set_note_text(5);
    for (auto _ : state) benchmark::DoNotOptimize(converted(text, (*guard)->song()));
    label(state);
}

// The undo snapshot after an edit of one track: the head, the tracks shared, the edited one copied.
void BM_StageSnapshot(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_track_3(d, i++);
        state.ResumeTiming();
        UndoSnapshot s = snapshot_of(d);
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        { UndoSnapshot dropped = std::move(s); }
        state.ResumeTiming();
    }
    label(state);
}

void BM_StageSnapshotWhole(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    const OpenDocument& d = **guard;
    for (auto _ : state) {
        core::Song copy = d.song();
        std::vector<project::TrackSetup> setups = d.project.tracks;
        project::Arrangement arrangement = d.project.arrangement;
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(setups);
        benchmark::DoNotOptimize(arrangement);
        state.PauseTiming();
        { core::Song dropped = std::move(copy); }
        state.ResumeTiming();
    }
    label(state);
}

// The edit applied to the song and the check that it changed anything: the revisions of the
// tracks it touched brought in line (its one track compared with its copy) and the head compared.
void BM_StageApply(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    const std::vector<core::Edit> edits[2] = {converted(set_note_text(5), d.song()), converted(set_note_text(7), d.song())};
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const UndoSnapshot before = snapshot_of(d);
        state.ResumeTiming();
        const std::vector<core::Edit>& list = edits[i++ & 1];
        if (!core::apply_edit_to_song(d.session.song, list[0])) std::abort();
        reconcile_tracks(d, before, list);
        benchmark::DoNotOptimize(same_song_head(d, before.snap_song) && d.track_revisions == before.snap_tracks);
    }
    label(state);
}

void BM_StageApplyWhole(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    const std::vector<core::Edit> edits[2] = {converted(set_note_text(5), d.song()), converted(set_note_text(7), d.song())};
    const core::Song before = d.song();
    int i = 0;
    for (auto _ : state) {
        if (!core::apply_edit_to_song(d.session.song, edits[i++ & 1][0])) std::abort();
        benchmark::DoNotOptimize(d.song() == before);
    }
    renew_all_tracks(d);
    label(state);
}

void BM_StageFollow(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    const std::vector<core::Edit> edits = converted(set_note_text(5), d.song());
    const UndoSnapshot before = snapshot_of(d);
    const std::vector<std::string> ids = project::track_setup_ids(d.project);
    for (auto _ : state) follow_edits(d, before, ids, edits);
    label(state);
}

// Recording the step on a full history (the snapshot taken outside the timing).
void BM_StageRecordStep(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    fill_history(o.docs);
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_track_3(d, i++);
        UndoSnapshot s = snapshot_of(d);
        state.ResumeTiming();
        record_edit_step(d, false, std::move(s));
    }
    label(state);
}

// The push after an edit of one track; with `Whole`, nothing of the last timeline is kept, as
// every push built it before.
template <class Side, bool Whole>
void engine_push(benchmark::State& state) {
    Open<Side> o(state.range(0));
    auto guard = o.docs.lock();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_track_3(**guard, i++);
        if constexpr (Whole) forget_kept_timeline(o.audio);
        state.ResumeTiming();
        sync_song_to_engine(**guard, o.docs.engine());
    }
    label(state);
}

template <class Side>
void BM_StageEnginePush(benchmark::State& state) {
    engine_push<Side, false>(state);
}

template <class Side>
void BM_StageEnginePushWhole(benchmark::State& state) {
    engine_push<Side, true>(state);
}

// The view after an edit of one track, built (that track's text written, the others kept) and
// written as the answer's pieces.
void BM_StageView(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    OpenDocument& d = **guard;
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_track_3(d, i++);
        state.ResumeTiming();
        json::PiecedText pieces = view_pieces(document_view(d, {}));
        bytes = pieces.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    label(state);
}

// The answer's one join into contiguous bytes, where the shell hands it to WebKit (and the
// command driver writes it out).
void BM_StageJoin(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    const json::PiecedText pieces = view_pieces(*current_view(o.docs));
    for (auto _ : state) benchmark::DoNotOptimize(bridge::ok_reply(pieces));
    state.counters["reply_MB"] = static_cast<double>(pieces.size()) / 1e6;
    label(state);
}

// The view built whole, and a built view written whole.
void BM_StageViewBuildWhole(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    const OpenDocument& d = **guard;
    for (auto _ : state) benchmark::DoNotOptimize(song_view(d.path, d.song(), track_setup_infos(d.project.tracks, {}), d.warnings));
    label(state);
}

void BM_StageViewWriteWhole(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    const OpenDocument& d = **guard;
    const SongView view = song_view(d.path, d.song(), track_setup_infos(d.project.tracks, {}), d.warnings);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = song_view_compact(view);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    label(state);
}

// The stamp's fields taken before and after the body, and the event's payload with the stamp.
void BM_StageEvent(benchmark::State& state) {
    Open<NoEngineAudio> o(state.range(0));
    auto guard = o.docs.lock();
    const OpenDocument& d = **guard;
    for (auto _ : state) {
        const StampFields before = stamp_fields(d);
        benchmark::DoNotOptimize(stamp_fields(d) != before);
        std::string payload = json::write_compact(DocumentChanged{d.doc_id, document_stamp(d), false});
        benchmark::DoNotOptimize(payload);
    }
    label(state);
}

// The whole command with its reply as it goes to the answer's sink (in pieces): a fret typed on
// track 4, alternating two values, each its own step, on a full history.
template <class Side>
void BM_EditCommand(benchmark::State& state) {
    Open<Side> o(state.range(0));
    fill_history(o.docs);
    const std::string texts[2] = {set_note_text(5), set_note_text(7)};
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto ops = core::editjson::read_edit_json_list_text(texts[i++ & 1]);
        auto view = apply_edit_json(o.docs, std::move(*ops));
        if (!view) std::abort();
        json::PiecedText pieces = view_pieces(*view);
        bytes = pieces.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = bench::peak_mb();
    label(state);
}

// The command as it ran before, step for step: the whole song, set-ups and arrangement copied
// for the step, the edit, the whole songs compared, the project's follow-up, the step kept on a
// stack of 50 whole copies, the push, and the view built and written whole.
template <class Side>
void BM_EditCommandWhole(benchmark::State& state) {
    Open<Side> o(state.range(0));
    const std::string texts[2] = {set_note_text(5), set_note_text(7)};
    std::deque<UndoSnapshot> stack;
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto guard = o.docs.lock();
        OpenDocument& d = **guard;
        const std::string before_stamp = document_stamp(d);
        const std::vector<core::Edit> edits = converted(texts[i++ & 1], d.song());
        UndoSnapshot snapshot{d.song(), 0, {}, d.project.tracks, d.project.arrangement, d.change};
        const std::vector<std::string> ids = project::track_setup_ids(d.project);
        for (const core::Edit& e : edits)
            if (!core::apply_edit_to_song(d.session.song, e)) std::abort();
        if (d.song() == snapshot.snap_song) std::abort();
        ++d.session.revision;
        follow_edits(d, snapshot, ids, edits);
        if (stack.size() >= kMaxHistory) stack.pop_front();
        stack.push_back(std::move(snapshot));
        advance_change(d);
        renew_track(d, 3);
        forget_kept_timeline(o.audio);
        sync_song_to_engine(d, o.docs.engine());
        std::string text = whole_view_text(d, {});
        bytes = text.size();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(before_stamp != document_stamp(d));
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = bench::peak_mb();
    label(state);
}

class Silent final : public EventEmitter {
public:
    void emit(std::string_view, std::string) override {}
};

class Inline final : public TaskRuntime {
public:
    void spawn(Task task) override { task(); }
    void spawn_blocking(Task task) override { task(); }
};

// The shell's answer channel without the window: the reply written into the one text handed on,
// whole, or (with `held`) leaving out the texts of the view a page holds, as the page's call
// lists them: those of the reply before (its head, tracks and the tracks' parts).
class Joining final : public AnswerSink {
public:
    Joining(std::size_t& bytes, std::vector<std::uint64_t>* held,
            std::chrono::steady_clock::time_point* answered_at = nullptr)
        : bytes_(bytes), held_(held), answered_at_(answered_at) {}
    void succeed(std::string json_text) override { keep(bridge::ok_reply(json_text)); }
    void succeed_pieces(json::PiecedText json_text) override { keep(bridge::ok_reply(json_text)); }
    void succeed_hinted(json::PiecedText json_text, HintsOf hints) override {
        std::string text;
        bridge::write_view_reply(text, json_text, *hints, held_ ? *held_ : std::vector<std::uint64_t>{});
        if (held_) {
            held_->clear();
            held_->push_back(hints->keys.head.serial);
            for (const auto& key : hints->keys.tracks) {
                held_->push_back(key.serial);
                for (const auto& part : key.parts) held_->push_back(part.serial);
            }
            *held_ = bridge::sorted_keys(std::move(*held_));
        }
        keep(std::move(text));
    }
    void fail(std::string) override { std::abort(); }

private:
    void keep(std::string text) {
        bytes_ = text.size();
        benchmark::DoNotOptimize(text);
        if (answered_at_ != nullptr) *answered_at_ = std::chrono::steady_clock::now();
    }
    std::size_t& bytes_;
    std::vector<std::uint64_t>* held_;
    std::chrono::steady_clock::time_point* answered_at_;
};

// The program's command side with the song open, its async commands run inline.
struct Dispatched {
    Silent emitter;
    Inline runtime;
    Program program{emitter, runtime};

    explicit Dispatched(std::int64_t which) {
        Docs* docs = program.app().states().find<Docs>();
        if (docs == nullptr) std::abort();
        core::Song song = song_for(which);
        const std::size_t tracks = song.tracks.size();
        install_document(*docs, new_document_state(core::edit_session_from_song(std::move(song)), "/songs/bench.kve", {},
                                                   project_for(which, tracks)),
                         {});
    }
    // The page's holdings when the replies leave them out, else null.
    std::vector<std::uint64_t>* held = nullptr;

    // The call answered, and (with `answered_at`) when its answer was handed on; the inline
    // runtime returns once the call's task is done, the push it owes after the answer included.
    std::size_t call(const Payload& payload, std::chrono::steady_clock::time_point* answered_at = nullptr) {
        std::size_t bytes = 0;
        Invocation invocation{"edit", payload, "main", Reply(std::make_unique<Joining>(bytes, held, answered_at))};
        if (!dispatch_checked(program.dispatcher(), std::move(invocation), {})) std::abort();
        return bytes;
    }
};

Payload edit_payload(const std::string& edits) {
    auto parsed = json::parse_text(R"({"edits":)" + edits + "}");
    if (!parsed) std::abort();
    return *parsed;
}

// The edit command through the dispatcher, a fret typed (alternating, each its own step, on a
// full history) or, with `empty`, an edit of no operations; with `holding`, each reply leaves out
// what the reply before carried, as the page's calls ask.
void dispatched_edit(benchmark::State& state, bool empty, bool holding = false) {
    Dispatched d(state.range(0));
    std::vector<std::uint64_t> held;
    if (holding) d.held = &held;
    const Payload payloads[2] = {edit_payload(empty ? "[]" : set_note_text(5)), edit_payload(empty ? "[]" : set_note_text(7))};
    for (int i = 0; i < 50; ++i) (void)d.call(payloads[i & 1]);
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = d.call(payloads[i++ & 1]);
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = bench::peak_mb();
    label(state);
}

// A fret typed through the dispatcher with the page's holdings, on the program's audio side: the
// time until the answer is handed on ("answer_ms", what the key waits for) and, as the
// iteration's time, until the call's task is done, the engine push after the answer included.
void BM_EditAnswerThenPush(benchmark::State& state) {
    Dispatched d(state.range(0));
    std::vector<std::uint64_t> held;
    d.held = &held;
    const Payload payloads[2] = {edit_payload(set_note_text(5)), edit_payload(set_note_text(7))};
    for (int i = 0; i < 50; ++i) (void)d.call(payloads[i & 1]);
    int i = 0;
    double answer_seconds = 0;
    std::chrono::steady_clock::time_point answered_at;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(d.call(payloads[i++ & 1], &answered_at));
        answer_seconds += std::chrono::duration<double>(answered_at - start).count();
    }
    state.counters["answer_ms"] = benchmark::Counter(answer_seconds * 1e3, benchmark::Counter::kAvgIterations);
    label(state);
}

void BM_EditDispatched(benchmark::State& state) { dispatched_edit(state, false); }
void BM_EmptyEditDispatched(benchmark::State& state) { dispatched_edit(state, true); }
void BM_EditDispatchedHolding(benchmark::State& state) { dispatched_edit(state, false, true); }

#define SONGS ->DenseRange(0, 3)->ArgName("song")->Unit(benchmark::kMillisecond)
BENCHMARK(BM_StageConvert) SONGS;
BENCHMARK(BM_StageSnapshot) SONGS;
BENCHMARK(BM_StageSnapshotWhole) SONGS;
BENCHMARK(BM_StageApply) SONGS;
BENCHMARK(BM_StageApplyWhole) SONGS;
BENCHMARK(BM_StageFollow) SONGS;
BENCHMARK(BM_StageRecordStep) SONGS;
BENCHMARK_TEMPLATE(BM_StageEnginePush, NoEngineAudio) SONGS;
BENCHMARK_TEMPLATE(BM_StageEnginePush, Audio) SONGS;
BENCHMARK_TEMPLATE(BM_StageEnginePush, Simulated) SONGS;
BENCHMARK_TEMPLATE(BM_StageEnginePushWhole, Audio) SONGS;
BENCHMARK_TEMPLATE(BM_StageEnginePushWhole, Simulated) SONGS;
BENCHMARK(BM_StageView) SONGS;
BENCHMARK(BM_StageJoin) SONGS;
BENCHMARK(BM_StageViewBuildWhole) SONGS;
BENCHMARK(BM_StageViewWriteWhole) SONGS;
BENCHMARK(BM_StageEvent) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommand, NoEngineAudio) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommandWhole, NoEngineAudio) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommand, Audio) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommandWhole, Audio) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommand, Simulated) SONGS;
BENCHMARK_TEMPLATE(BM_EditCommandWhole, Simulated) SONGS;
BENCHMARK(BM_EditDispatched) SONGS;
BENCHMARK(BM_EmptyEditDispatched) SONGS;
BENCHMARK(BM_EditDispatchedHolding) SONGS;
BENCHMARK(BM_EditAnswerThenPush)->Arg(1)->Arg(2)->ArgName("song")->Unit(benchmark::kMillisecond);

}  // namespace
