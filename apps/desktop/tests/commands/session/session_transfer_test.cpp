// The session's launch recording and the moves between slots, the timeline and the disk, through
// the dispatcher on a real Audio state with a scripted engine: replies, one undo step that takes
// the arrangement back exactly, refusals that change nothing (and leave no copied sample behind),
// the sample's copy read by soxi and numpy, and a dropped MIDI clip read back from the exported
// MIDI file by mido.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/session_player.hpp"
#include "commands/session/slot_recordings.hpp"
#include "document_commands.hpp"
#include "file_bytes.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace session_transfer_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
namespace fs = std::filesystem;
namespace bt = ortle::base::testing;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string quoted(const std::string& text) { return json::write_compact(json::Value(text)); }
std::string sentence(const std::string& text) { return quoted(text); }

// Eight bars at 120 BPM (a space is 0.125 s, a beat 0.5 s) for mixer_project's three tab tracks.
core::Song song() {
    core::testing::SongBuilder b;
    b.bars(8, 16).guitar().guitar().track(core::InstrumentKind::Drums{}).tempo(120);
    return b.build();
}

project::SlotClip slot_clip(std::uint32_t row, double length, project::SlotContent content) {
    project::SlotClip c = project::new_slot_clip("Clip", length, std::move(content));
    c.id = "sc-" + std::to_string(row + 1);
    c.row = row;
    return c;
}

// mixer_project with a take of 100 s on a-1 and a clip of it, a MIDI clip on m-1, and slot clips:
// m-1 row 0 (4 spaces, notes at 0 and 2), a-1 row 0 (8 spaces of the take), t-1 row 0 (tab).
project::Project transfer_project() {
    project::Project p = mixer_project();
    project::Take take;
    take.id = "take-1";
    take.file = "take.wav";
    take.length = 100;
    take.sample_rate = 48000;
    project::AudioTrack& a = p.arrangement.audio_tracks[0];
    a.takes = {take};
    project::AudioClip clip;
    clip.id = "clip-1";
    clip.take = "take-1";
    clip.start = 0.5;
    clip.length = 3;
    clip.fade_in = 0.2;
    a.clips = {clip};
    project::MidiClip mc;
    mc.id = "mc-1";
    mc.start = 0;
    mc.length = 64;
    mc.notes = {{1, 1, 50, 90}};
    p.arrangement.midi_tracks[0].clips = {mc};
    p.arrangement.session.tracks = {
        project::TrackSlots{"m-1", {slot_clip(0, 4, project::MidiContent{{{0, 1, 60, 100}, {2, 1, 64, 100}}, {}})}, {}},
        project::TrackSlots{"a-1", {slot_clip(0, 8, project::AudioContent{"take-1", 0, 0, {}})}, {}},
        project::TrackSlots{"t-1", {slot_clip(0, 16, project::TabContent{0, 16})}, {}}};
    return p;
}

struct Transfer {
    Transfer() {
        rig.open(song(), transfer_project());
        {
            auto guard = rig.docs().lock();
            media = rig.docs().engine().media_folder(**guard);
        }
        rig.run_engine();
    }
    Outcome call(std::string_view name, const std::string& args) { return rig.call(name, args); }
    project::Arrangement arrangement() { return rig.project().arrangement; }
    // The call changes the arrangement in one undo step, and undo takes it back exactly.
    void changes_once(std::string_view name, const std::string& args, const std::function<void(const project::Arrangement&)>& check) {
        const project::Arrangement before = arrangement();
        const std::size_t steps = rig.undo_steps();
        const Outcome out = call(name, args);
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_EQ(rig.undo_steps(), steps + 1);
        check(arrangement());
        ASSERT_TRUE(call("undo", "{}").ok);
        EXPECT_EQ(arrangement(), before) << name;
    }
    // The call is refused with the sentence and changes nothing.
    void refused(std::string_view name, const std::string& args, const std::string& reply) {
        const project::Arrangement before = arrangement();
        const std::size_t steps = rig.undo_steps();
        const Outcome out = call(name, args);
        EXPECT_FALSE(out.ok) << name << " " << args;
        EXPECT_EQ(out.json, sentence(reply)) << name << " " << args;
        EXPECT_EQ(arrangement(), before);
        EXPECT_EQ(rig.undo_steps(), steps);
    }
    std::vector<fs::path> media_files() {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(media, ec)) out.push_back(e.path().filename());
        return out;
    }

    MixerRig rig;
    fs::path media;
};

const project::SlotClip* slot_at(const project::Arrangement& a, std::string_view track, std::uint32_t row) {
    return project::session_slot(a.session, track, row);
}

}  // namespace

// Until the audio side holds a song timeline the copies refuse before the document is looked at
// (here no song is open either), and the recording switch has nothing to write.
TEST(SessionTransfer, WithoutASongTimeline) {
    MixerRig rig;
    ASSERT_EQ(song_timeline_handle(rig.audio), nullptr);
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"import_slot_audio", R"({"track":"a-1","row":1,"path":"/x.wav"})"},
             {"slot_to_arrangement", R"({"track":"m-1","row":0,"at":0})"},
             {"arrangement_clip_to_slot", R"({"track":"a-1","clip":"clip-1","row":1})"}})
        EXPECT_EQ(rig.call(name, args), (Outcome{false, sentence("Audio is still starting.")})) << name;
    EXPECT_EQ(rig.call("record_launches", R"({"on":true})"), (Outcome{true, "null"}));
    EXPECT_EQ(rig.call("record_launches", R"({"on":false})"), (Outcome{true, "null"}));
}

TEST(SessionTransfer, SlotToArrangement) {
    Transfer t;
    // Four spaces of m-1's slot clip at space 8: what lay there is cut around it.
    t.changes_once("slot_to_arrangement", R"({"track":"m-1","row":0,"at":8})", [](const project::Arrangement& a) {
        const auto& clips = a.midi_tracks[0].clips;
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[0].id, "mc-1");
        EXPECT_EQ(clips[0].length, 8);
        EXPECT_EQ(clips[1].id, "mc-3");
        EXPECT_EQ(clips[1].start, 8);
        EXPECT_EQ(clips[1].notes.size(), 2u);
        EXPECT_EQ(clips[2].id, "mc-2");
        EXPECT_EQ(clips[2].start, 12);
        EXPECT_TRUE(a.session.launch_log.empty());
    });
    // The audio slot clip at space 2 (0.25 s): 1 s of the take; clip-1 keeps its head.
    t.changes_once("slot_to_arrangement", R"({"track":"a-1","row":0,"at":2})", [](const project::Arrangement& a) {
        const auto& clips = a.audio_tracks[0].clips;
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0].id, "clip-2");
        EXPECT_EQ(clips[0].start, 0.25);
        EXPECT_EQ(clips[0].length, 1);
        EXPECT_EQ(clips[1].id, "clip-1");
        EXPECT_EQ(clips[1].start, 1.25);
        EXPECT_EQ(clips[1].length, 2.25);
    });
    // Tab content changes nothing and answers the view.
    const project::Arrangement before = t.arrangement();
    EXPECT_TRUE(t.call("slot_to_arrangement", R"({"track":"t-1","row":0,"at":0})").ok);
    EXPECT_EQ(t.arrangement(), before);
    t.refused("slot_to_arrangement", R"({"track":"m-1","row":5,"at":0})", "That slot is empty.");

    // The exported MIDI file holds the dropped notes at the drop position.
    const auto python = bt::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    ASSERT_TRUE(t.call("slot_to_arrangement", R"({"track":"m-1","row":0,"at":8})").ok);
    const fs::path mid = t.rig.temp.path / "dropped.mid";
    ASSERT_TRUE(t.call("export_midi", R"({"path":)" + quoted(mid.string()) + "}").ok);
    const fs::path script = t.rig.temp.path / "notes.py";
    std::ofstream(script) << R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print(f.ticks_per_beat)
for track in f.tracks:
    t = 0
    for m in track:
        t += m.time
        if m.type == 'note_on' and m.velocity > 0 and m.note in (60, 64):
            print(m.note, t)
)";
    const auto printed = bt::program_output(*python, {script, mid});
    ASSERT_TRUE(printed);
    std::istringstream lines(*printed);
    int per_beat = 0;
    lines >> per_beat;
    ASSERT_GT(per_beat, 0) << *printed;
    std::vector<std::pair<int, long>> heard;
    for (int key; lines >> key;) {
        long at = 0;
        lines >> at;
        heard.emplace_back(key, at);
    }
    // Spaces 8 and 10, four spaces a beat.
    ASSERT_EQ(heard.size(), 2u) << *printed;
    EXPECT_EQ(heard[0], (std::pair<int, long>{60, 2L * per_beat}));
    EXPECT_EQ(heard[1], (std::pair<int, long>{64, 10L * per_beat / 4}));
}

TEST(SessionTransfer, ArrangementClipToSlot) {
    Transfer t;
    t.changes_once("arrangement_clip_to_slot", R"({"track":"a-1","clip":"clip-1","row":3})",
                   [](const project::Arrangement& a) {
                       const project::SlotClip* s = slot_at(a, "a-1", 3);
                       ASSERT_NE(s, nullptr);
                       EXPECT_EQ(s->length, 24);  // 3 s at 120 BPM
                       EXPECT_EQ(s->content, (project::SlotContent{project::AudioContent{"take-1", 0, 0, 120.0}}));
                       EXPECT_EQ(a.audio_tracks[0].clips.size(), 1u);
                   });
    t.changes_once("arrangement_clip_to_slot", R"({"track":"m-1","clip":"mc-1","row":1})",
                   [](const project::Arrangement& a) {
                       const project::SlotClip* s = slot_at(a, "m-1", 1);
                       ASSERT_NE(s, nullptr);
                       EXPECT_EQ(s->name, "Keys");
                       EXPECT_EQ(s->length, 64);
                   });
    t.refused("arrangement_clip_to_slot", R"({"track":"m-1","clip":"mc-1","row":0})",
              "Scene 1 already has a clip on that track.");
    t.refused("arrangement_clip_to_slot", R"({"track":"a-1","clip":"clip-9","row":1})", "No such clip.");
    t.refused("arrangement_clip_to_slot", R"({"track":"t-1","clip":"clip-1","row":1})",
              "Only audio and MIDI clips go into slots (a tab track's slots are its sections).");
}

TEST(SessionTransfer, ImportSlotAudio) {
    Transfer t;
    // 1.25 s (2.5 beats) of a rising ramp at 44.1 kHz, 32-bit float.
    std::vector<float> samples(55125);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
    const fs::path source = t.rig.temp.path / "Ramp.wav";
    ASSERT_TRUE(bt::write_file_bytes(source, audio::wav_bytes(44100, 1, samples)));

    const std::string args = R"({"track":"a-1","row":2,"path":)" + quoted(source.string()) + "}";
    std::string copy;
    t.changes_once("import_slot_audio", args, [&](const project::Arrangement& a) {
        const project::AudioTrack& track = a.audio_tracks[0];
        ASSERT_EQ(track.takes.size(), 2u);
        EXPECT_EQ(track.clips.size(), 1u);  // the import's own clip is taken away again
        const project::SlotClip* s = slot_at(a, "a-1", 2);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "Ramp");
        EXPECT_EQ(s->length, 12);  // 2.5 beats round away from zero to 3
        EXPECT_EQ(s->content, (project::SlotContent{project::AudioContent{track.takes[1].id, 0, 0, std::nullopt}}));
        copy = track.takes[1].file;
    });
    ASSERT_FALSE(copy.empty());
    ASSERT_TRUE(fs::exists(t.media / copy));  // the file stays for redo

    // The copy is a 32-bit float WAV of the source's samples.
    if (auto soxi = soxi_report(t.media / copy)) {
        EXPECT_EQ(soxi->channels, "1");
        EXPECT_EQ(soxi->rate, "44100");
        EXPECT_EQ(soxi->bits, "32");
        EXPECT_EQ(soxi->samples, "55125");
    }
    if (const auto python = bt::python_with_modules("numpy")) {
        const fs::path script = t.rig.temp.path / "same.py";
        std::ofstream(script) << R"(import sys, numpy as np
def samples(path):
    b = open(path, 'rb').read()
    i = 12
    while i + 8 <= len(b):
        size = int.from_bytes(b[i + 4:i + 8], 'little')
        if b[i:i + 4] == b'data':
            return np.frombuffer(b[i + 8:i + 8 + size], dtype='<f4')
        i += 8 + size + (size & 1)
a, b = samples(sys.argv[1]), samples(sys.argv[2])
print(len(a), len(b), float(np.max(np.abs(a - b))) if len(a) == len(b) else -1)
)";
        const auto printed = bt::program_output(*python, {script, source, t.media / copy});
        ASSERT_TRUE(printed);
        EXPECT_EQ(*printed, "55125 55125 0.0\n");
    }

    // A relative path that names nothing from the working folder is looked for in the media folder.
    fs::copy_file(source, t.media / "relative ramp.wav");
    t.changes_once("import_slot_audio", R"({"track":"a-1","row":4,"path":"relative ramp.wav"})",
                   [](const project::Arrangement& a) {
                       const project::SlotClip* s = slot_at(a, "a-1", 4);
                       ASSERT_NE(s, nullptr);
                       EXPECT_EQ(s->name, "relative ramp");
                   });

    // Refusals leave no copy behind in the media folder.
    const std::vector<fs::path> files = t.media_files();
    t.refused("import_slot_audio", R"({"track":"a-1","row":0,"path":)" + quoted(source.string()) + "}",
              "Scene 1 already has a clip on that track.");
    t.refused("import_slot_audio", R"({"track":"m-1","row":1,"path":)" + quoted(source.string()) + "}",
              "Samples go into an audio track's slots.");
    const fs::path junk = t.rig.temp.path / "junk.wav";
    std::ofstream(junk) << "not a wave file";
    const Outcome unreadable = t.call("import_slot_audio", R"({"track":"a-1","row":1,"path":)" + quoted(junk.string()) + "}");
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(t.media_files(), files);
}

TEST(SessionTransfer, RecordLaunches) {
    Transfer t;
    const project::Arrangement before = t.arrangement();
    EXPECT_EQ(t.call("record_launches", R"({"on":false})"), (Outcome{true, "null"}));  // nothing recorded
    EXPECT_EQ(t.call("record_launches", R"({"on":true})"), (Outcome{true, "null"}));
    EXPECT_EQ(t.call("record_launches", R"({"on":false})"), (Outcome{true, "null"}));  // nothing logged
    EXPECT_EQ(t.rig.undo_steps(), 0u);

    // What the session player logged: m-1 row 0 for a bar, a-1 row 0 from 1 s, then every track stopped.
    const auto log = [&](std::vector<LaunchLogEntry> entries) {
        ASSERT_EQ(t.call("record_launches", R"({"on":true})"), (Outcome{true, "null"}));
        auto core = t.rig.audio.core.lock();
        core->session_players.launch_log = std::move(entries);
    };
    log({{"m-1", 0, 0, kNaN}, {"a-1", 0, 1920, 1.0}, {"m-1", std::nullopt, 3840, kNaN}, {"", std::nullopt, 5760, kNaN}});
    t.changes_once("record_launches", R"({"on":false})", [](const project::Arrangement& a) {
        ASSERT_EQ(a.session.launch_log.size(), 3u);
        EXPECT_EQ(a.session.launch_log[1], (project::LaunchRecord{"a-1", 0, 1.0}));
        EXPECT_EQ(a.session.launch_log[2], (project::LaunchRecord{"m-1", std::nullopt, 2.0}));
        const auto& midi = a.midi_tracks[0].clips;
        ASSERT_EQ(midi.size(), 2u);
        EXPECT_EQ(midi[0].id, "mc-2");  // four passes of the 4-space clip over spaces 0–16
        EXPECT_EQ(midi[0].length, 16);
        EXPECT_EQ(midi[0].notes.size(), 8u);
        EXPECT_EQ(midi[1].id, "mc-1");
        EXPECT_EQ(midi[1].start, 16);
        const auto& audio = a.audio_tracks[0].clips;
        // clip-1's head, two 1-s passes from 1 s to 3 s, clip-1's tail under the first new id.
        ASSERT_EQ(audio.size(), 4u);
        const char* ids[] = {"clip-1", "clip-3", "clip-4", "clip-2"};
        const double starts[] = {0.5, 1, 2, 3};
        const double lengths[] = {0.5, 1, 1, 0.5};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(audio[i].id, ids[i]);
            EXPECT_EQ(audio[i].start, starts[i]);
            EXPECT_EQ(audio[i].length, lengths[i]);
        }
    });
    EXPECT_EQ(t.arrangement(), before);

    // Log records alone are a change of their own.
    log({{"t-1", 0, 0, kNaN}});
    t.changes_once("record_launches", R"({"on":false})", [&](const project::Arrangement& a) {
        EXPECT_EQ(a.session.launch_log.size(), 1u);
        EXPECT_EQ(a.midi_tracks, before.midi_tracks);
        EXPECT_EQ(a.audio_tracks, before.audio_tracks);
    });
}

TEST(SessionTransfer, TakeRecordingsWriteTheirLaunches) {
    Transfer t;
    const std::shared_ptr<const audio::TimelinePair> timeline = song_timeline_handle(t.rig.audio);
    ASSERT_NE(timeline, nullptr);
    project::Arrangement a = t.arrangement();
    launcher_session_hooks().record_into_slots(a, {{"m-1", 0, 960, kNaN}}, 1920, *timeline);
    ASSERT_EQ(a.session.launch_log.size(), 1u);
    EXPECT_EQ(a.session.launch_log[0].at, 0.5);
    ASSERT_EQ(a.midi_tracks[0].clips.size(), 3u);
    EXPECT_EQ(a.midi_tracks[0].clips[1].start, 4);
    EXPECT_EQ(a.midi_tracks[0].clips[1].length, 4);
}

}  // namespace session_transfer_test
