// The play-along game through a real engine on a JACK server on the dummy backend. A MIDI game:
// the fake port layer plays the keyboard, the engine stamps the notes it hears while the
// transport rolls, and the game's thread judges them against the chart, whose times agree with
// the song's MIDI export as mido reads it; a recording into a MIDI clip during the game brings
// note-offs and controller changes that are no played notes. An audio game: a JACK client of
// python's plays plucked notes into the program's input at the chart's times, and the game
// places the detector's onsets through the capture marks.

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "jack_program.hpp"
#include "midi_input/midi_input_state.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "play_along/play_along.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::play_along_jack_test {
namespace {

using testing::eventually;
using testing::play;

std::optional<double> song_seconds(Audio& audio) {
    const auto p = play_along_position(audio);
    if (!p || !p->playing) return std::nullopt;
    return p->seconds;
}

// Waits until the transport has played to `seconds`; returns the position then.
double reach(Audio& audio, double seconds) {
    double seen = -1;
    EXPECT_TRUE(eventually([&] {
        seen = song_seconds(audio).value_or(-1);
        return seen >= seconds;
    }, std::chrono::seconds(40))) << "the transport did not reach " << seconds << " s";
    return seen;
}

// The threads of this process with no name: the play-along thread is the only one.
int unnamed_threads() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (comm && name.empty()) ++count;
    }
    ::closedir(tasks);
    return count;
}

json::Value parsed(const Outcome& o) {
    auto v = json::parse_text(o.json);
    EXPECT_TRUE(v) << o.json;
    return v ? std::move(*v) : json::Value();
}

std::string text_at(const json::Value& v, std::string_view key) {
    const json::Value* m = v.get(key);
    return m && m->as_string() ? *m->as_string() : std::string("(none)");
}
double number_at(const json::Value& v, std::string_view key) {
    double out = std::nan("");
    if (const json::Value* m = v.get(key)) (void)m->number_as_f64(out);
    return out;
}

struct Kinds {
    int hits = 0, wrong = 0, misses = 0;
    std::vector<json::Value> all;
};
Kinds kinds_of(const testing::RecordingEmitter& events) {
    Kinds k;
    for (const auto& e : events.named("play-along")) {
        auto v = json::parse_text(e.payload);
        EXPECT_TRUE(v) << e.payload;
        if (!v) continue;
        const std::string kind = text_at(*v, "kind");
        if (kind == "hit") ++k.hits;
        if (kind == "wrong") ++k.wrong;
        if (kind == "miss") ++k.misses;
        k.all.push_back(std::move(*v));
    }
    return k;
}

// A guitar song at 120 beats a minute (8 spaces a second) with one note a second on the high
// string from 2 s on, frets 0, 2, 4, ... (keys 64, 66, 68, ...), a tab track set-up "t-1" and a
// MIDI track "m-1".
void open_song(Docs& docs, std::size_t notes) {
    core::testing::SongBuilder builder;
    builder.bars(16, 16).tempo(120).guitar();
    for (std::size_t i = 0; i < notes; ++i)
        builder.fret(0, static_cast<std::uint32_t>(16 + 8 * i), 5, static_cast<std::uint8_t>(2 * (i % 6)));
    project::Project project;
    project.tracks.resize(1);
    project.tracks[0].id = "t-1";
    project.arrangement.midi_tracks.resize(1);
    project.arrangement.midi_tracks[0].id = "m-1";
    project.arrangement.midi_tracks[0].name = "Keys";
    (void)install_document(
        docs, new_document_state(core::edit_session_from_song(builder.build()), {}, {}, std::move(project)), {});
}

std::vector<double> chart_times(const json::Value& chart) {
    std::vector<double> times;
    const json::Value* notes = chart.get("notes");
    if (notes && notes->as_array())
        for (const json::Value& note : *notes->as_array()) times.push_back(number_at(note, "t"));
    return times;
}

TEST(PlayAlongOnJack, AMidiGameJudgesWhatThePlayerPlays) {
    auto program = testing::jack_program_for_test("play-along-midi", "USB Keys");
    if (!program) return;
    App& app = program->app;
    Audio& audio = program->audio;
    auto& events = program->events;
    auto& ports = program->ports;
    auto call = [&](std::string_view name, std::string_view args) { return program->call(name, args); };
    PlayAlong& state = *app.states().find<PlayAlong>();

    EXPECT_EQ(call("play_along_chart", R"({"track":0,"difficulty":null})").json, "\"No song is open.\"");
    EXPECT_EQ(call("play_along_state", "{}").json, "null");
    const Outcome empty = call("play_along_stop", "{}");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.json, R"({"score":0,"streak":0,"bestStreak":0,"perfect":0,"good":0,"ok":0,"misses":0,)"
                          R"("wrong":0,"accuracy":0.0,"meanOffsetMs":0.0,"total":0,"hits":0,"early":0,"late":0,)"
                          R"("maxScore":0,"stars":0,"rank":"","difficulty":""})");

    Docs& docs = *app.states().find<Docs>();
    constexpr std::size_t kNotes = 11;
    open_song(docs, kNotes);
    // The engine takes the song's timeline in its own time.
    ASSERT_TRUE(eventually([&] { return call("play_along_chart", R"({"track":0,"difficulty":"hard"})").ok; }));
    const Outcome charted = call("play_along_chart", R"({"track":0,"difficulty":"hard"})");
    const json::Value chart = parsed(charted);
    ASSERT_TRUE(chart.get("lanes") && chart.get("lanes")->as_array());
    EXPECT_EQ(chart.get("lanes")->as_array()->size(), 6u);
    EXPECT_EQ(*chart.get("straight"), json::Value(false));
    EXPECT_EQ(text_at(chart, "difficulty"), "hard");
    const std::vector<double> times = chart_times(chart);
    ASSERT_EQ(times.size(), kNotes);
    EXPECT_EQ(call("play_along_chart", R"({"track":3,"difficulty":null})").json, "\"No track 4\"");
    EXPECT_EQ(call("play_along_start", R"({"track":0,"windows":null,"input":null,"difficulty":null})").json,
              "\"Choose a MIDI input first (Preferences > MIDI or the track's MIDI input).\"");

    // The chart's times are the note-ons of the song's MIDI export.
    if (const auto python = base::testing::python_with_modules("mido")) {
        const std::filesystem::path file = program->temp.path / "song.mid";
        ASSERT_TRUE(call("export_midi", "{\"path\":\"" + file.string() + "\"}").ok);
        const std::filesystem::path script = program->temp.path / "onsets.py";
        testing::write_text_file(script, R"(import sys, mido
t = 0.0
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        print(repr(t))
)");
        const auto printed = base::testing::program_output(*python, {script, file});
        ASSERT_TRUE(printed);
        std::istringstream lines(*printed);
        std::vector<double> exported;
        for (double t = 0; lines >> t;) exported.push_back(t);
        ASSERT_EQ(exported.size(), times.size()) << *printed;
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(exported[i], times[i], 1e-3) << i;
    }

    ASSERT_TRUE(call("midi_input_set", R"({"port":"Keys","track":0})").ok);
    ASSERT_TRUE(call("midi_step_mode", R"({"on":true})").ok);
    // Replacing a running game keeps one thread.
    for (int i = 0; i < 3; ++i) {
        // Wide windows: a loaded machine may deliver a note late.
        const Outcome started = call(
            "play_along_start",
            R"({"track":0,"windows":{"perfect":0.05,"good":0.1,"ok":0.3},"input":null,"difficulty":"hard"})");
        ASSERT_TRUE(started.ok) << started.json;
        EXPECT_EQ(chart_times(parsed(started)), times);
    }
    // A new thread names itself (here: no name) only once it runs.
    EXPECT_TRUE(eventually([] { return unnamed_threads() == 1; })) << unnamed_threads();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(unnamed_threads(), 1);
    EXPECT_NE(call("midi_input_state", "{}").json.find(R"("step":false)"), std::string::npos) << "the game took the input";
    auto listening = [&] {
        MidiInput& input = *app.states().find<MidiInput>();
        auto lock = input.lock();
        return input.core().selection && input.core().selection->input.flags->capture.load();
    };
    EXPECT_TRUE(listening());
    // A start that fails changes nothing.
    EXPECT_EQ(call("play_along_start", R"({"track":5,"windows":null,"input":null,"difficulty":"easy"})").json,
              "\"No track 6\"");
    EXPECT_EQ(number_at(parsed(call("play_along_state", "{}")), "total"), double(kNotes));
    EXPECT_EQ(text_at(parsed(call("play_along_state", "{}")), "difficulty"), "hard");
    EXPECT_TRUE(listening());

    // While the transport stands nothing is judged.
    play(*ports, {0x90, 64, 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(events.named("play-along").empty());

    ASSERT_TRUE(call("transport_play", R"({"fromSpace":0})").ok);
    auto key = [](std::size_t i) { return static_cast<std::uint8_t>(64 + 2 * (i % 6)); };
    (void)reach(audio, times[0]);
    play(*ports, {0x90, key(0), 100});
    (void)reach(audio, times[1]);
    play(*ports, {0x90, static_cast<std::uint8_t>(key(1) + 1), 100});  // a wrong key
    // A recording into the MIDI clip during the game: its note-offs and controller changes
    // reach the ring too, and are not played notes.
    (void)reach(audio, times[1] + 0.4);
    ASSERT_TRUE(call("midi_record_start", R"({"midiTrack":"m-1"})").ok);
    (void)reach(audio, times[2]);
    play(*ports, {0x90, key(2), 100});
    play(*ports, {0x80, key(2), 0});
    play(*ports, {0xB0, 7, 80});
    (void)reach(audio, times[3]);
    play(*ports, {0x90, key(3), 90});
    play(*ports, {0x80, key(3), 0});
    (void)reach(audio, times.back() + 0.5);
    ASSERT_TRUE(eventually([&] { return kinds_of(events).misses == int(kNotes) - 3; }))
        << kinds_of(events).misses << " misses";
    ASSERT_TRUE(call("transport_stop", "{}").ok);
    ASSERT_TRUE(eventually([&] { return !song_seconds(audio); }));

    const Kinds seen = kinds_of(events);
    EXPECT_EQ(seen.hits, 3);
    EXPECT_EQ(seen.wrong, 1);
    EXPECT_EQ(number_at(seen.all.at(0), "note"), double(0u));
    EXPECT_EQ(text_at(seen.all.at(0), "kind"), "hit");
    EXPECT_LT(std::abs(number_at(seen.all.at(0), "offsetMs")), 300.0);
    EXPECT_EQ(text_at(seen.all.at(1), "kind"), "wrong");

    // Stopped again: played notes are not judged.
    play(*ports, {0x90, key(4), 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(kinds_of(events).all.size(), seen.all.size());

    const json::Value summary = parsed(call("play_along_state", "{}"));
    EXPECT_EQ(number_at(summary, "hits"), double(3u));
    EXPECT_EQ(number_at(summary, "wrong"), double(1u));
    EXPECT_EQ(number_at(summary, "misses"), double(kNotes - 3));
    EXPECT_EQ(number_at(summary, "total"), double(kNotes));
    EXPECT_EQ(text_at(summary, "rank"), "D");
    EXPECT_EQ(text_at(summary, "difficulty"), "hard");
    const Outcome stopped = call("play_along_stop", "{}");
    EXPECT_EQ(parsed(stopped), summary);
    EXPECT_EQ(call("play_along_state", "{}").json, "null");
    EXPECT_TRUE(eventually([] { return unnamed_threads() == 0; })) << "the thread ends with the game";
    EXPECT_FALSE(listening());

    // The recording still received every entry.
    const Outcome recorded = call("midi_record_stop", R"({"grid":1,"remap":null,"overdub":false,"quantize":null})");
    ASSERT_TRUE(recorded.ok) << recorded.json;
    {
        auto guard = docs.lock();
        const project::MidiClip& clip = (*guard)->project.arrangement.midi_tracks.at(0).clips.at(0);
        ASSERT_EQ(clip.notes.size(), 2u);
        EXPECT_EQ(clip.notes[0].key, key(2));
        EXPECT_EQ(clip.notes[1].key, key(3));
        EXPECT_EQ(clip.cc.size(), 1u);
    }
    state.stop_threads();
    program->pool.shut_down();
}

// A JACK client that plays plucked notes into the program's first input: told "go" with the song
// time the test read, it plays each (song seconds, key) of its arguments that much later.
constexpr const char* kFeeder = R"(import sys, threading, numpy as np, jack
ready, args = sys.argv[1], sys.argv[2:]
notes = [(float(args[i]), int(args[i + 1])) for i in range(0, len(args), 2)]
client = jack.Client('pluck feeder', no_start_server=True)
out = client.outports.register('out')
rate = client.samplerate

def pluck(key):
    f = 440.0 * 2 ** ((key - 69) / 12)
    t = np.arange(int(0.7 * rate)) / rate
    v = sum(np.sin(2 * np.pi * f * h * t) / h for h in range(1, 5))
    # A decay to silence: a note that stopped short would click.
    fade = np.minimum(1.0, (t[-1] - t) / 0.2)
    return (0.4 * v * np.exp(-5 * t) * fade).astype(np.float32)

plan = []

@client.set_process_callback
def process(frames):
    buf = out.get_array()
    buf[:] = 0
    now = client.last_frame_time
    for start, wave in plan:
        a, b = max(now, start), min(now + frames, start + len(wave))
        if a < b:
            buf[a - now:b - now] += wave[a - start:b - start]

with client:
    client.connect(out, 'Tunvale input:in_1')
    open(ready, 'w').write('ok')
    line = sys.stdin.readline().split()
    at, base = float(line[1]), client.frame_time
    plan.extend((base + int(round((t - at) * rate)), pluck(k)) for t, k in notes)
    sys.stdin.readline()
)";

TEST(PlayAlongOnJack, AnAudioGameGradesPluckedNotesAtTheirPlaces) {
    const auto python = base::testing::python_with_modules("jack, numpy");
    if (!python) GTEST_SKIP() << "no python3 with jack and numpy";
    auto program = testing::jack_program_for_test("play-along-audio", "USB Keys");
    if (!program) return;
    App& app = program->app;
    Audio& audio = program->audio;
    auto& events = program->events;
    auto call = [&](std::string_view name, std::string_view args) { return program->call(name, args); };
    PlayAlong& state = *app.states().find<PlayAlong>();
    Docs& docs = *app.states().find<Docs>();
    constexpr std::size_t kNotes = 6;
    open_song(docs, kNotes);
    ASSERT_TRUE(eventually([&] { return call("play_along_chart", R"({"track":0,"difficulty":null})").ok; }));

    const Outcome started = call("play_along_start", R"({"track":0,"windows":null,"input":0,"difficulty":null})");
    ASSERT_TRUE(started.ok) << started.json;
    const std::vector<double> times = chart_times(parsed(started));
    ASSERT_EQ(times.size(), kNotes);
    // A new thread names itself (here: no name) only once it runs.
    EXPECT_TRUE(eventually([] { return unnamed_threads() == 1; })) << unnamed_threads();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(unnamed_threads(), 1);

    // Note 0 on time, note 1 150 ms late, note 2 with a key it does not have, note 3 on time;
    // 4 and 5 not played.
    const std::filesystem::path script = program->temp.path / "feeder.py";
    const std::filesystem::path ready = program->temp.path / "ready";
    testing::write_text_file(script, kFeeder);
    std::ostringstream command;
    command << *python << " " << script << " " << ready;
    command << " " << times[0] << " 64 " << times[1] + 0.15 << " 66 " << times[2] << " 61 " << times[3] << " 70";
    FILE* feeder = ::popen(command.str().c_str(), "w");
    ASSERT_NE(feeder, nullptr);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); })) << "the feeder did not connect";

    ASSERT_TRUE(call("transport_play", R"({"fromSpace":0})").ok);
    const double at = reach(audio, 0.5);
    std::fprintf(feeder, "go %.6f\n", at);
    std::fflush(feeder);
    (void)reach(audio, times.back() + 0.6);
    ASSERT_TRUE(eventually([&] { return kinds_of(events).misses >= 3; })) << kinds_of(events).misses;
    ASSERT_TRUE(call("transport_stop", "{}").ok);
    std::fprintf(feeder, "end\n");
    std::fflush(feeder);
    EXPECT_EQ(::pclose(feeder), 0);

    const Kinds seen = kinds_of(events);
    std::string listed;
    for (const json::Value& e : seen.all) listed += json::write_compact(e) + "\n";
    EXPECT_EQ(seen.hits, 2) << listed;
    EXPECT_EQ(seen.wrong, 2) << listed;
    EXPECT_EQ(seen.misses, 4) << listed;
    std::vector<double> hit_notes;
    for (const json::Value& e : seen.all)
        if (text_at(e, "kind") == "hit") {
            hit_notes.push_back(number_at(e, "note"));
            EXPECT_LT(std::abs(number_at(e, "offsetMs")), 120.0) << listed;
        }
    EXPECT_EQ(hit_notes, (std::vector<double>{0, 3})) << listed;

    const json::Value summary = parsed(call("play_along_stop", "{}"));
    EXPECT_EQ(number_at(summary, "hits"), 2.0);
    EXPECT_EQ(number_at(summary, "misses"), 4.0);
    EXPECT_EQ(text_at(summary, "difficulty"), "medium");
    EXPECT_EQ(text_at(summary, "rank"), "D");
    EXPECT_TRUE(eventually([] { return unnamed_threads() == 0; }));
    state.stop_threads();
    program->pool.shut_down();
}

}  // namespace
}  // namespace ortle::desktop::play_along_jack_test
