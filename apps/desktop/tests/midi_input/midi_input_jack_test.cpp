// The MIDI keyboard through a real engine: the audio side runs on a JACK server on the dummy
// backend, the keyboard is the fake port layer (its messages delivered from a thread of its own
// into the real input callback and ring), and the engine's live input player stamps what is
// played. A chord played in step mode comes back as `midi-step` and is written into the tab; a
// performance recorded against the rolling transport becomes a MIDI clip whose notes lie where
// they were played, and the song's MIDI export (read with mido) holds them there; a note recorded
// into the tab track lands on the space it was played at.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "jack_program.hpp"
#include "midi_input/midi_input_state.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "program/program.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::midi_input_jack_test {
namespace {

using testing::eventually;
using testing::play;

constexpr double kSpacesPerSecond = 8.0;  // sixteenths at 120 beats a minute

// The song position in spaces while the transport plays (past any count-in), else none.
std::optional<double> rolling_position(Audio& audio) {
    const auto p = play_along_position(audio);
    if (!p || !p->playing) return std::nullopt;
    return p->seconds * kSpacesPerSecond;
}

double position_after(Audio& audio, double at_least) {
    double seen = -1;
    EXPECT_TRUE(eventually([&] {
        const auto p = rolling_position(audio);
        seen = p.value_or(-1);
        return seen >= at_least;
    })) << "the transport did not roll";
    return seen;
}

TEST(MidiInputOnJack, StepEntryAndARecordingThroughTheEngine) {
    auto program = testing::jack_program_for_test("midi-input-jack", "USB Keys");
    if (!program) return;
    App& app = program->app;
    Audio& audio = program->audio;
    auto& events = program->events;
    auto& ports = program->ports;
    auto& temp = program->temp;
    auto call = [&](std::string_view name, std::string_view args) { return program->call(name, args); };

    core::testing::SongBuilder builder;
    builder.bars(64, 16).tempo(120).guitar();
    project::Project project;
    project.tracks.resize(1);
    project.tracks[0].id = "t-1";
    project.arrangement.midi_tracks.resize(1);
    project.arrangement.midi_tracks[0].id = "m-1";
    project.arrangement.midi_tracks[0].name = "Keys";
    Docs& docs = *app.states().find<Docs>();
    (void)install_document(
        docs, new_document_state(core::edit_session_from_song(builder.build()), {}, {}, std::move(project)), {});

    ASSERT_TRUE(call("midi_input_set", R"({"port":"Keys","track":0})").ok);

    // Step entry: the engine marks the note as a step note, the thread sends the chord.
    ASSERT_TRUE(call("midi_step_mode", R"({"on":true})").ok);
    play(*ports, {0x90, 64, 100});
    play(*ports, {0x80, 64, 0});
    ASSERT_TRUE(eventually([&] { return !events.named("midi-step").empty(); }));
    EXPECT_EQ(events.named("midi-step").at(0).payload, R"({"keys":[64],"velocities":[100]})");
    ASSERT_TRUE(call("midi_step_write", R"({"track":0,"space":0,"keys":[64],"velocities":[100],"step":1})").ok);
    {
        auto guard = docs.lock();
        EXPECT_EQ(core::decode_cell((*guard)->song().tracks[0].notes, 0, 5), core::NoteValue(core::NoteValue::Fret{0}));
    }
    ASSERT_TRUE(call("midi_step_mode", R"({"on":false})").ok);

    // A recording into the MIDI track against the rolling transport.
    ASSERT_TRUE(call("midi_record_start", R"({"midiTrack":"m-1"})").ok);
    ASSERT_TRUE(call("transport_play", R"({"fromSpace":0})").ok);
    const double before_on = position_after(audio, 4.0);
    play(*ports, {0x90, 60, 90});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double after_on = position_after(audio, before_on);
    const double before_off = position_after(audio, after_on + 2.0);
    play(*ports, {0x80, 60, 0});
    play(*ports, {0xB0, 7, 80});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double after_off = position_after(audio, before_off);
    ASSERT_TRUE(call("transport_stop", "{}").ok);
    ASSERT_TRUE(eventually([&] { return !rolling_position(audio); }));

    const Outcome stopped = call("midi_record_stop", R"({"grid":1,"remap":null,"overdub":false,"quantize":1})");
    ASSERT_TRUE(stopped.ok) << stopped.json;
    EXPECT_NE(stopped.json.find(R"("notes":1,"skipped":0,"clip":"mc-1")"), std::string::npos) << stopped.json;
    project::MidiClip clip;
    {
        auto guard = docs.lock();
        clip = (*guard)->project.arrangement.midi_tracks.at(0).clips.at(0);
    }
    ASSERT_EQ(clip.notes.size(), 1u);
    const double start = clip.start + clip.notes[0].at;
    const double end = start + clip.notes[0].length;
    EXPECT_EQ(start, std::round(start)) << "quantised to whole spaces";
    EXPECT_GE(start, std::round(before_on) - 1);
    EXPECT_LE(start, std::round(after_on) + 1);
    // The length is as played; the start moved by the rounding, at most half a space.
    EXPECT_GE(end, before_off - 1.5);
    EXPECT_LE(end, after_off + 1.5);
    EXPECT_EQ(clip.notes[0].key, 60);
    EXPECT_EQ(clip.notes[0].velocity, 90);
    ASSERT_EQ(clip.cc.size(), 1u);
    EXPECT_EQ(clip.cc[0].controller, 7);

    // A recording into the live tab track: the note lands on the space where it was played.
    ASSERT_TRUE(call("midi_record_start", R"({"midiTrack":null})").ok);
    ASSERT_TRUE(call("transport_play", R"({"fromSpace":0})").ok);
    const double before_tab = position_after(audio, 4.0);
    play(*ports, {0x90, 67, 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double after_tab = position_after(audio, before_tab);
    ASSERT_TRUE(call("transport_stop", "{}").ok);
    const Outcome into_tab = call("midi_record_stop", R"({"grid":1,"remap":null,"overdub":false,"quantize":null})");
    ASSERT_TRUE(into_tab.ok) << into_tab.json;
    EXPECT_NE(into_tab.json.find(R"("notes":1,"skipped":0,"clip":null)"), std::string::npos) << into_tab.json;
    {
        auto guard = docs.lock();
        const core::SongTrack& guitar = (*guard)->song().tracks[0];
        std::vector<std::uint64_t> spaces;
        for (std::uint64_t space = 1; space < guitar.space_count; ++space)
            if (core::decode_cell(guitar.notes, space, 5) == core::NoteValue(core::NoteValue::Fret{3})) spaces.push_back(space);
        ASSERT_EQ(spaces.size(), 1u) << "67 at fret 3 of the high string, once";
        EXPECT_GE(double(spaces[0]), std::round(before_tab) - 1);
        EXPECT_LE(double(spaces[0]), std::round(after_tab) + 1);
    }

    // The export holds the note where the clip has it.
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "no python3 with mido";
    const std::filesystem::path file = temp.path / "take.mid";
    ASSERT_TRUE(call("export_midi", "{\"path\":\"" + file.string() + "\"}").ok);
    const std::filesystem::path script = temp.path / "notes.py";
    testing::write_text_file(script, R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
space = f.ticks_per_beat / 4
for track in f.tracks:
    t = 0
    held = {}
    for m in track:
        t += m.time
        if m.type == 'note_on' and m.velocity > 0:
            held[m.note] = (t, m.velocity)
        elif m.type in ('note_off', 'note_on') and m.note in held:
            s, v = held.pop(m.note)
            print(m.note, v, s / space, (t - s) / space)
)");
    const auto printed = base::testing::program_output(*python, {script, file});
    ASSERT_TRUE(printed);
    std::istringstream lines(*printed);
    int key = 0, velocity = 0;
    double at = 0, length = 0;
    bool found = false;
    while (lines >> key >> velocity >> at >> length)
        if (key == 60) {
            found = true;
            EXPECT_EQ(velocity, 90);
            EXPECT_NEAR(at, start, 0.01);
            EXPECT_NEAR(length, clip.notes[0].length, 0.02);
        }
    EXPECT_TRUE(found) << *printed;
    program->pool.shut_down();
}

}  // namespace
}  // namespace ortle::desktop::midi_input_jack_test
