// Recording into session slots: the record_slot command's checks and the buffers it hands the
// engine, the commit of a finished recording (the WAV read back by soxi, sndfile-info and numpy,
// the take, the slot clip, the MIDI notes), the session tick with its `session-recorded` events
// and one undo step per recording, and the session part of the transport event.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/session_player.hpp"
#include "audio/slot_recording.hpp"
#include "commands/session/slot_recordings.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "slot_builders.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace slot_recording_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace cmd = audio::cmd;
namespace fs = std::filesystem;

// The command outcome carries its refusal as a JSON string, so the expected sentence goes through
// the same compact writer. Inner quotes, as in the refusal that names the track "Take", are
// escaped alike on both sides.
std::string text(std::string_view sentence) { return json::write_compact(json::Value(std::string(sentence))); }

// The RecordSlot sub-commands the fake engine was sent.
std::vector<cmd::RecordSlot> recordings_sent(audio::testing::FakeEngine& engine) {
    // Commands of other kinds taken from the engine in the same call are left out of the result.
    // The matches are moved, so the buffers they carry can still be examined through the returned
    // vector.
    std::vector<cmd::RecordSlot> out;
    for (audio::EngineCommand& c : engine.take_commands())
        if (auto* s = std::get_if<cmd::SessionCommand>(&c.payload))
            if (auto* r = std::get_if<cmd::RecordSlot>(&s->command)) out.push_back(std::move(*r));
    return out;
}

// mixer_project with a take "take-9" on a-1 and a clip of it in a-1's row 0.
project::Project with_clip_on_a1_row0() {
    project::Project p = mixer_project();
    project::Take take;
    // The number matters to the session tick checks below: the next take there is expected to be
    // "take-10", one past this id, and not "take-2", which counting the takes would give.
    take.id = "take-9";
    take.file = "old.wav";
    take.length = 1;
    take.sample_rate = 48000;
    p.arrangement.audio_tracks[0].takes = {take};
    put(p, "a-1", slot(0, project::AudioContent{"take-9", 0, 0, std::nullopt}));
    return p;
}

}  // namespace

// Each check in its order with its sentence, nothing sent on a refusal.
TEST(RecordSlot, ChecksInOrder) {
    struct Case {
        const char* name;
        // A function and not a value, so that a case builds its own project when it runs.
        std::function<project::Project()> project;
        // Runs on the locked audio state once the engine is up and before the command. Left empty,
        // the state stays as the rig made it.
        std::function<void(AudioCore&)> given;
        std::string args;
        std::string refusal;  // empty: sent
    };
    const auto armed = [](AudioCore& c) { c.armed = {"a-1"}; };
    // The speed is captured by value because the returned lambda outlives this call.
    const auto armed_at = [](double speed) {
        return [speed](AudioCore& c) {
            c.armed = {"a-1"};
            c.transport.speed = speed;
        };
    };
    // Several rows break more than one rule at once, and the sentence that comes back shows which
    // check runs first. The occupied slot is also at 75 % speed and still gets the slot's
    // sentence; the unarmed track at 75 % is told to arm, not to change the speed. The row at
    // 1.0000005 shows that the speed check has a tolerance, as it gets as far as the missing
    // input.
    const std::vector<Case> cases = {
        {"an occupied slot, before anything else", with_clip_on_a1_row0, armed_at(0.75),
         R"({"track":"a-1","row":0})", "That slot already has a clip: record into an empty one."},
        {"no such track", mixer_project, {}, R"({"track":"x-9","row":0})", "That track doesn't exist."},
        {"a tab track", mixer_project, {}, R"({"track":"t-2","row":1})",
         "Tab tracks' slots are their sections; record into an audio or MIDI track."},
        {"a MIDI track without live input", mixer_project, {}, R"({"track":"m-1","row":0})",
         "Play this MIDI track from your MIDI input (arm it) to record into its slots."},
        {"a MIDI track while the input plays another", mixer_project, [](AudioCore& c) { c.live_input_track = 0; },
         R"({"track":"m-1","row":0})", "Play this MIDI track from your MIDI input (arm it) to record into its slots."},
        {"an audio track not armed, also off 100 %", mixer_project, [](AudioCore& c) { c.transport.speed = 0.75; },
         R"({"track":"a-1","row":0})", "Arm \"Take\" to record into its slots."},
        {"armed at 75 %", mixer_project, armed_at(0.75), R"({"track":"a-1","row":0})",
         "Recording runs at 100% speed only (the practice speed is 75%): set the speed back to 100% to record."},
        {"armed at 150 %", mixer_project, armed_at(1.5), R"({"track":"a-1","row":0})",
         "Recording runs at 100% speed only (the practice speed is 150%): set the speed back to 100% to record."},
        {"armed at 1.0000005 passes the speed check", mixer_project, armed_at(1.0000005), R"({"track":"a-1","row":0})",
         "Choose an input for \"Take\" first."},
        {"armed without an input", mixer_project, armed, R"({"track":"a-1","row":3})",
         "Choose an input for \"Take\" first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRig rig;
        rig.open(small_song(), c.project());
        audio::testing::FakeEngine& fake = rig.run_engine();
        (void)fake.take_commands();
        // The lock is a temporary that ends with this statement, so the audio state is free again
        // when the command runs on the next line.
        if (c.given) c.given(*rig.audio.core.lock());
        const Outcome out = rig.call("record_slot", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, text(c.refusal));
        // A refusal must leave the engine untouched. The commands from opening the song and
        // starting the engine were taken out above, so whatever is found here would come from this
        // call.
        EXPECT_TRUE(recordings_sent(fake).empty());
    }
}

// What an accepted recording sends: the row, the input kind and channel (or the MIDI track's
// number), and buffers with all their room made beforehand.
TEST(RecordSlot, SendsTheBuffers) {
    MixerRig rig;
    project::Project p = mixer_project();
    // The 1 given here is what comes back as `second` in the sent command.
    p.arrangement.audio_tracks[0].input = project::AudioInput{std::nullopt, 1};
    rig.open(small_song(), std::move(p));
    audio::testing::FakeEngine& fake = rig.run_engine();
    (void)fake.take_commands();
    {
        // The braces end the lock before the two calls below.
        auto core = rig.audio.core.lock();
        core->armed = {"a-1"};
        core->live_input_track = 3;  // m-1 comes after the three tab tracks
    }
    // The audio track needs both the arming and the input set above, while the MIDI track needs
    // only to be the live input's track. Neither call depends on the other's state.
    ASSERT_TRUE(rig.call("record_slot", R"({"track":"a-1","row":5})").ok);
    ASSERT_TRUE(rig.call("record_slot", R"({"track":"m-1","row":2})").ok);
    std::vector<cmd::RecordSlot> sent = recordings_sent(fake);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value, 5u);
    EXPECT_EQ(sent[0].track.bits, cmd::TrackRef::audio(0).bits);
    EXPECT_EQ(sent[0].first, 1);
    EXPECT_EQ(sent[0].second, 1);
    ASSERT_TRUE(sent[0].notes);
    const audio::RecordingBuffer& audio_buffers = *sent[0].notes;
    const std::uint32_t rate = fake.engine->sample_rate;
    // Empty but with capacity: the vector can grow up to that size without allocating while the
    // recording runs.
    EXPECT_TRUE(audio_buffers.samples.empty());
    // The room is 120 seconds at the engine's rate plus the latency lead-in, so the lead-in does
    // not eat into the two minutes.
    EXPECT_GE(audio_buffers.samples.capacity(), audio_buffers.latency_frames + 120 * std::uint64_t{rate});
    // Room is made only for the kind being recorded: no notes for an audio track, and further down
    // no samples for a MIDI track.
    EXPECT_EQ(audio_buffers.notes.capacity(), 0u);

    EXPECT_EQ(sent[1].value, 2u);
    // MIDI tracks are numbered on from the tab tracks and share their kind of reference, so m-1
    // after three tab tracks is tab(3).
    EXPECT_EQ(sent[1].track.bits, cmd::TrackRef::tab(3).bits);
    EXPECT_EQ(sent[1].first, 0);
    EXPECT_EQ(sent[1].second, 3);
    ASSERT_TRUE(sent[1].notes);
    EXPECT_EQ(sent[1].notes->notes.capacity(), kSlotRecordingEvents);
    EXPECT_EQ(sent[1].notes->samples.capacity(), 0u);
    // Starting a recording does not change the document. The undo step comes when the finished
    // recording is committed.
    EXPECT_EQ(rig.undo_steps(), 0u);
}

// The live input is set to m-1 so that the track's own checks pass and the missing engine is what
// stops the command. Without that line the answer would be the sentence about arming the MIDI
// track.
TEST(RecordSlot, WithoutAnEngine) {
    MixerRig rig;
    rig.open(small_song(), mixer_project());
    rig.audio.core.lock()->live_input_track = 3;
    const Outcome out = rig.call("record_slot", R"({"track":"m-1","row":0})");
    EXPECT_EQ(out.json, text("Audio is still starting."));
}

// Latency in seconds becomes whole frames of lead-in, and that lead-in is added to the 120 seconds
// of room. Negative and NaN latencies count as none.
TEST(RecordSlot, BufferRoom) {
    struct Case {
        double latency;
        std::uint32_t rate;
        std::uint64_t latency_frames;
    };
    // The rate of 1024 is a power of two, so 1.5 / 1024 and 2.5 / 1024 multiply back to exactly
    // 1.5 and 2.5 frames. They are true ties: 2.5 gives 3, where rounding half to even would give
    // 2.
    const Case cases[] = {
        {0.01, 48000, 480},
        {0.0, 44100, 0},
        {1.5 / 1024, 1024, 2},  // half away from zero
        {2.5 / 1024, 1024, 3},
        {-0.5, 48000, 0},
        {1e12, 48000, 96000},  // a damaged settings file: taken as 2 s
        {std::nan(""), 48000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        auto buffers = recording_buffers(true, c.latency, c.rate);
        ASSERT_TRUE(buffers) << buffers.error();
        EXPECT_EQ((*buffers)->latency_frames, c.latency_frames);
        // An exact match, so the room must be reserved in one go; growth by push_back would
        // usually end at some other capacity.
        EXPECT_EQ((*buffers)->samples.capacity(), c.latency_frames + 120 * std::uint64_t{c.rate});
        EXPECT_EQ((*buffers)->frames, 0u);
        EXPECT_FALSE((*buffers)->length_fixed);
    }
    // 0.01 s at 48000 is 480 frames, and 120 s is 5760000, which makes 5760480.
    EXPECT_EQ((*recording_buffers(true, 0.01, 48000))->samples.capacity(), 5760480u);
    auto midi = recording_buffers(false, 0.5, 48000);
    ASSERT_TRUE(midi);
    EXPECT_EQ((*midi)->notes.capacity(), 16384u);
    // The latency of 0.5 s is ignored for MIDI; the same value would give an audio recording 24000
    // frames of lead-in.
    EXPECT_EQ((*midi)->latency_frames, 0u);
    // The conversion by itself saturates at the largest 64-bit value instead of overflowing. The
    // limit of 2 s seen in the table is applied by recording_buffers, not here.
    EXPECT_EQ(latency_frames(1e300, 48000), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(speed_percent(0.75), "75");
    // 12.5 % shows as 13, so a half is rounded up here too.
    EXPECT_EQ(speed_percent(0.125), "13");
    EXPECT_EQ(speed_percent(1.5), "150");
}

namespace {

// A finished audio recording of `frames` frames after `latency` frames of lead-in: sample k
// holds k / 1000 (exact in 32-bit floats for these counts).
SlotRecording audio_recording(std::string track, std::uint32_t row, std::uint64_t frames, std::uint64_t latency = 0) {
    SlotRecording r;
    r.track = std::move(track);
    r.row = row;
    // 3840 ticks are four quarter notes of 960 ticks, one 4/4 bar.
    r.length = 3840;
    r.ticks = 3840;
    // The lead-in is stored in front of the recorded frames, and start_frame tells where the
    // recording proper begins. Since a sample is its index divided by 1024, a power of two, it is
    // exact in a float, and a reader can tell from the first value whether the lead-in was
    // skipped: after 37 frames it is 37 / 1024.
    for (std::uint64_t k = 0; k < latency + frames; ++k) r.samples.push_back(float(k) / 1024.0f);
    r.start_frame = latency;
    r.frames = frames;
    return r;
}

// The name is a parameter because the WAV's file name is built from it.
project::Arrangement arrangement_with(std::string audio_name) {
    project::Project p = mixer_project();
    p.arrangement.audio_tracks[0].name = std::move(audio_name);
    return p.arrangement;
}

}  // namespace

// The file names of three recordings into one slot, and what each commit puts into the
// arrangement: a take per recording (the old clip's take stays), one slot clip.
TEST(CommitSessionRecording, FileNamesTakesAndTheClip) {
    base::testing::TempFolder temp("slot-commit");
    // Neither folder exists yet, so the first commit has to create both levels.
    const fs::path media = temp.path / "deep" / "media";
    project::Arrangement w = arrangement_with("Lead Gtr/1");
    // The slash becomes an underscore, row 0 counts as clip 1, and a name already taken on disk
    // gets " (2)", then " (3)". An earlier recording is not overwritten, which matters because its
    // take still points at the file.
    for (const char* expected : {"Lead Gtr_1 clip 1.wav", "Lead Gtr_1 clip 1 (2).wav", "Lead Gtr_1 clip 1 (3).wav"}) {
        SCOPED_TRACE(expected);
        CommitTrace trace;
        ASSERT_TRUE(commit_session_recording(w, media, audio_recording("a-1", 0, 4800, 100), 48000, &trace));
        EXPECT_EQ(trace.file, std::optional<std::string>(expected));
        EXPECT_TRUE(fs::exists(media / expected));
        const project::Take& take = w.audio_tracks[0].takes.back();
        EXPECT_EQ(take.file, expected);
    }
    const project::AudioTrack& track = w.audio_tracks[0];
    // Three takes for one slot: a new recording replaces the clip, but the takes of the earlier
    // ones stay in the list.
    ASSERT_EQ(track.takes.size(), 3u);
    EXPECT_EQ(track.takes[0].id, "take-1");
    EXPECT_EQ(track.takes[2].id, "take-3");
    const project::Take& take = track.takes[2];
    // 4800 frames at 48000 are 0.1 s. Had the 100 frames of lead-in been counted, it would be
    // about 0.102 s.
    EXPECT_DOUBLE_EQ(take.length, 0.1);
    EXPECT_EQ(take.sample_rate, 48000u);
    EXPECT_EQ(take.channels, 1);
    EXPECT_TRUE(std::holds_alternative<project::RecordedTake>(take.source));
    // Just the size is compared, since the text depends on when the commit runs.
    EXPECT_EQ(take.created.size(), 20u);
    const project::SlotClip* clip = project::session_slot(w.session, "a-1", 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, "Clip 1");
    // The clip's length is in sixteenths, 240 ticks each: 3840 / 240 = 16.
    EXPECT_EQ(clip->length, 16);
    EXPECT_TRUE(clip->looping);
    EXPECT_EQ(clip->launch_mode, project::LaunchMode::Trigger);
    EXPECT_EQ(clip->practice, project::SlotPractice{});
    const auto* content = std::get_if<project::AudioContent>(&clip->content);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->take, "take-3");
    // 3840 ticks over 0.1 s: 4 quarter notes in 0.1 s.
    ASSERT_TRUE(content->bpm);
    EXPECT_DOUBLE_EQ(*content->bpm, 2400.0);
    EXPECT_EQ(track.takes[0].file, "Lead Gtr_1 clip 1.wav");
}

// The WAV as other programs read it: mono 32-bit float at the engine rate, the recorded frames
// from the recording's own first frame.
TEST(CommitSessionRecording, TheWavReadBack) {
    base::testing::TempFolder temp("slot-wav");
    project::Arrangement w = arrangement_with("Bass");
    // Row 2 gives "clip 3" in the name. The lead-in of 37 frames must not show up in any of the
    // readings below.
    const SlotRecording r = audio_recording("a-1", 2, 4410, 37);
    CommitTrace trace;
    ASSERT_TRUE(commit_session_recording(w, temp.path, r, 44100, &trace));
    ASSERT_TRUE(trace.file);
    EXPECT_EQ(*trace.file, "Bass clip 3.wav");
    const fs::path wav = temp.path / *trace.file;
    // Without a report from soxi this block is passed over and the other readers still run.
    if (auto soxi = soxi_report(wav)) {
        EXPECT_EQ(soxi->channels, "1");
        EXPECT_EQ(soxi->rate, "44100");
        EXPECT_EQ(soxi->bits, "32");
        EXPECT_EQ(soxi->encoding, "Floating Point PCM");
        // 4410 and not 4447, so the lead-in was left out of the file.
        EXPECT_EQ(soxi->samples, "4410");
    }
    if (fs::exists("/usr/bin/sndfile-info")) {
        const auto info = base::testing::program_output("/usr/bin/sndfile-info", {wav});
        ASSERT_TRUE(info);
        EXPECT_NE(info->find("Sample Rate : 44100"), std::string::npos) << *info;
        EXPECT_NE(info->find("Channels    : 1"), std::string::npos) << *info;
        EXPECT_NE(info->find("Frames      : 4410"), std::string::npos) << *info;
    }
    // This comes last because GTEST_SKIP leaves the test at once; placed earlier it would drop the
    // soxi and sndfile-info checks as well.
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    const fs::path script = temp.path / "check.py";
    // The stream is a temporary, so the script is flushed and closed before Python opens it. Bytes
    // 20 and 21 of a WAV hold the format tag, where 3 means floating point. Everything from byte
    // 58 on is read as samples, so a header of another length, or a chunk after the data, makes
    // the check fail. The comparison is exact, with no rounding allowance.
    std::ofstream(script) << "import sys, numpy\n"
                             "b = open(sys.argv[1], 'rb').read()\n"
                             "assert b[20:22] == (3).to_bytes(2, 'little')\n"
                             "s = numpy.frombuffer(b[58:], dtype='<f4')\n"
                             "e = numpy.arange(37, 37 + 4410, dtype=numpy.float32) / numpy.float32(1024)\n"
                             "print('same' if len(s) == 4410 and numpy.array_equal(s, e) else 'differ')\n";
    const auto answer = base::testing::program_output(*python, {script, wav});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "same\n");
}

TEST(CommitSessionRecording, Refusals) {
    base::testing::TempFolder temp("slot-refusals");
    // A plain file standing where a parent folder would be needed: creating "media" beneath it
    // fails with "Not a directory", whatever the user's permissions.
    std::ofstream(temp.path / "a-file") << "x";
    struct Case {
        const char* name;
        SlotRecording recording;
        fs::path media;
        std::string sentence;
    };
    SlotRecording past = audio_recording("a-1", 0, 100, 0);
    // 100 samples with a start at 200: the frames lie outside the buffer, so the commit must
    // refuse before it reads them.
    past.start_frame = 200;
    // The buffer is not empty, as it holds 50 samples of lead-in. It is the frame count of zero
    // that makes this a recording of nothing.
    SlotRecording none = audio_recording("a-1", 0, 0, 50);
    // An empty sentence marks the row that is refused late. For the others the refusal comes
    // before a file is written, so the trace must name none.
    const std::vector<Case> cases = {
        {"a tab track", audio_recording("t-1", 0, 100), temp.path, "Only audio and MIDI tracks record clips."},
        {"no such track", audio_recording("x-1", 0, 100), temp.path, "Only audio and MIDI tracks record clips."},
        {"the start past the samples", past, temp.path, "Nothing was recorded."},
        {"no frames", none, temp.path, "Nothing was recorded."},
        {"a folder that cannot be made", audio_recording("a-1", 0, 100), temp.path / "a-file" / "media",
         "Could not create " + (temp.path / "a-file" / "media").string() + ": Not a directory (os error 20)"},
        {"a row past the cap", audio_recording("a-1", 100000, 100), temp.path / "cap", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Arrangement w = arrangement_with("Take");
        const project::Arrangement before = w;
        CommitTrace trace;
        auto done = commit_session_recording(w, c.media, c.recording, 48000, &trace);
        ASSERT_FALSE(done);
        if (!c.sentence.empty()) {
            EXPECT_EQ(done.error(), c.sentence);
            EXPECT_FALSE(trace.file);
        } else {
            // The slot's refusal comes after the file was written: the file stays.
            EXPECT_TRUE(trace.file && fs::exists(c.media / *trace.file));
        }
    }
}

// A track name the file system would refuse whole is cut to 100 characters, whole characters.
TEST(CommitSessionRecording, LongNamesAreCut) {
    // Each of the 150 letters takes two bytes in UTF-8, 300 bytes in all. The cut at 100
    // characters leaves 200 bytes; a cut at 100 bytes would leave 50 letters.
    std::string name;
    for (int i = 0; i < 150; ++i) name += "\xC3\xA9";  // é
    const std::string stem = slot_file_stem(name);
    EXPECT_EQ(stem.size(), 200u);
    // Slash, colon and the euro sign turn into underscores, while the space and the hyphen stay.
    // The three bytes of the euro sign give one underscore, so replacement works on characters,
    // not bytes. The accented letters above are kept as they are.
    EXPECT_EQ(slot_file_stem("a/b:c d-e\xE2\x82\xAC"), "a_b_c d-e_");
    EXPECT_EQ(slot_file_stem(std::string(300, 'x')), std::string(100, 'x'));
    base::testing::TempFolder temp("slot-long");
    std::vector<float> samples(10, 0.5f);
    // 400 letters are more than common file systems accept in one name, so the write succeeds only
    // because the stem was cut first.
    auto file = write_slot_wav(temp.path, slot_file_stem(std::string(400, 'g')), 0, samples, 48000);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(fs::exists(temp.path / *file));
}

namespace {

RecordedMidi ev(double tick, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) { return {tick, status, d1, d2}; }

}  // namespace

// Turns raw MIDI events into notes and controller values in sixteenths, 240 ticks each. A note on
// (144) opens a note that the next note off (128) of the same key closes, or else the slot's end.
// Statuses 145, 129 and 224 are dropped, so just the first MIDI channel's notes and controllers
// are kept.
TEST(CommitSessionRecording, MidiNotes) {
    struct Case {
        const char* name;
        std::vector<RecordedMidi> events;
        std::vector<project::MidiNote> notes;
        std::vector<project::MidiCc> cc;
    };
    // The slot's length in sixteenths, so its end lies at tick 16 * 240 = 3840.
    const double L = 16;
    // Worked through: a note on at tick 240 with no note off starts at 1 and lasts 16 - 1 = 15.
    // Two notes on key 60 start at 0 and 240; the note off at 480 closes the earlier one with
    // length 2, the one at 960 the later with length (960 - 240) / 240 = 3. A note off at 5000 is
    // taken as 3840, so a note from 3600 runs from 15 for 1. A note of no length gets one tick,
    // 1/240.
    const std::vector<Case> cases = {
        {"a held note ends at the slot's end", {ev(240, 144, 60, 100)}, {{1, 15, 60, 100}}, {}},
        {"a note off at the note's start: one tick", {ev(480, 144, 60, 90), ev(480, 128, 60, 0)},
         {{2, 1.0 / 240, 60, 90}}, {}},
        {"velocity 0 ends a note", {ev(0, 144, 60, 90), ev(240, 144, 60, 0)}, {{0, 1, 60, 90}}, {}},
        {"velocities above 127 are 127", {ev(0, 144, 61, 200), ev(240, 128, 61, 0)}, {{0, 1, 61, 127}}, {}},
        {"at or past the end dropped", {ev(3840, 144, 60, 90), ev(3840, 176, 7, 100), ev(4000, 176, 7, 90)}, {}, {}},
        {"status 145 and others dropped", {ev(0, 145, 60, 90), ev(0, 224, 0, 64), ev(10, 129, 60, 0)}, {}, {}},
        {"controllers kept", {ev(120, 176, 64, 127)}, {}, {{0.5, 64, 127}}},
        {"a note off ends the first held note of its key",
         {ev(0, 144, 60, 80), ev(240, 144, 60, 90), ev(480, 128, 60, 0), ev(960, 128, 60, 0)},
         {{0, 2, 60, 80}, {1, 3, 60, 90}}, {}},
        {"a note off beyond the end closes at the end", {ev(3600, 144, 64, 50), ev(5000, 128, 64, 0)},
         {{15, 1, 64, 50}}, {}},
        {"sorted by start, then key", {ev(240, 144, 67, 1), ev(240, 144, 60, 1), ev(0, 144, 70, 1)},
         {{0, 16, 70, 1}, {1, 15, 60, 1}, {1, 15, 67, 1}}, {}},
        {"no events", {}, {}, {}},
        {"a note off without its note", {ev(0, 128, 60, 0)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const project::MidiContent content = recorded_midi_content(c.events, L);
        EXPECT_EQ(content.notes, c.notes);
        EXPECT_EQ(content.cc, c.cc);
    }
    // The commit on a MIDI track: a slot clip of those notes, no take, no file.
    base::testing::TempFolder temp("slot-midi");
    project::Arrangement w = arrangement_with("Take");
    SlotRecording r;
    r.track = "m-1";
    r.row = 4;
    // 1920 ticks are 8 sixteenths, so the held note below comes out 8 long. There are no samples
    // or frames, and for a MIDI track that is no refusal.
    r.length = 1920;
    r.events = {ev(0, 144, 60, 100)};
    // The trace may be left out.
    ASSERT_TRUE(commit_session_recording(w, temp.path, r, 48000));
    const project::SlotClip* clip = project::session_slot(w.session, "m-1", 4);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, "Clip 5");
    const auto* midi = std::get_if<project::MidiContent>(&clip->content);
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->notes, (std::vector<project::MidiNote>{{0, 8, 60, 100}}));
    EXPECT_TRUE(fs::is_empty(temp.path));
}

namespace {

// Hands the recording to the Audio state as the engine's drain would, then runs the tick.
void finish(MixerRig& rig, SlotRecording r, const fs::path& unsaved) {
    auto buffer = std::make_unique<audio::RecordingBuffer>();
    buffer->samples = std::move(r.samples);
    // The drained buffer names the same things differently: the recording's start is the buffer's
    // latency, and its frame count the buffer's fixed length.
    buffer->latency_frames = r.start_frame;
    buffer->length_frames = r.frames;
    for (const RecordedMidi& e : r.events) buffer->notes.push_back({e.tick, e.status, e.data1, e.data2});
    // The lock ends with this statement, before the tick that picks up the waiting recording.
    rig.audio.core.lock()->session_players.waiting_recordings.push_back(
        FinishedSlotRecording{r.track, std::move(buffer), r.length, r.row});
    session_tick(rig.app, unsaved);
}

}  // namespace

// One undo step per recording, `session-recorded` for each, undo taking take and clip back and
// leaving the file; a refusal keeps the audio and says where.
TEST(SessionTick, CommitsEachRecording) {
    MixerRig rig;
    rig.open(small_song(), with_clip_on_a1_row0());
    const fs::path unsaved = rig.temp.path / "unsaved";
    fs::path media;
    {
        // The folder is asked of the open document, as it is where the commit will write. The
        // braces release the document before the first tick.
        auto guard = rig.docs().lock();
        media = rig.docs().engine().media_folder(**guard);
    }
    session_tick(rig.app, unsaved);  // nothing finished: nothing happens
    EXPECT_TRUE(rig.events.named("session-recorded").empty());
    EXPECT_EQ(rig.undo_steps(), 0u);

    // The slot already holds the clip of take-9. The record_slot command would refuse that, but a
    // finished recording is committed all the same and replaces the clip.
    finish(rig, audio_recording("a-1", 0, 480, 10), unsaved);
    auto events = rig.events.named("session-recorded");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, R"({"track":"a-1","row":0,"cut":false})");
    // Take and clip arrive together in one step, so the single undo below removes both.
    EXPECT_EQ(rig.undo_steps(), 1u);
    project::Project p = rig.project();
    ASSERT_EQ(p.arrangement.audio_tracks[0].takes.size(), 2u) << "the old clip's take stays";
    EXPECT_EQ(p.arrangement.audio_tracks[0].takes[1].id, "take-10");
    const project::SlotClip* clip = project::session_slot(p.arrangement.session, "a-1", 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::get<project::AudioContent>(clip->content).take, "take-10");
    EXPECT_TRUE(fs::exists(media / "Take clip 1.wav"));

    ASSERT_TRUE(rig.call("undo").ok);
    p = rig.project();
    ASSERT_EQ(p.arrangement.audio_tracks[0].takes.size(), 1u);
    clip = project::session_slot(p.arrangement.session, "a-1", 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::get<project::AudioContent>(clip->content).take, "take-9") << "the earlier clip is back";
    EXPECT_TRUE(fs::exists(media / "Take clip 1.wav")) << "undo leaves the file";

    // A refused recording (its track gone) keeps its audio in the media folder.
    rig.events.clear();
    // Track a-7 is not in the project, so there is no track name to build the file name from and
    // the id is used instead. Row 1 again counts as clip 2.
    finish(rig, audio_recording("a-7", 1, 480), unsaved);
    events = rig.events.named("session-recorded");
    ASSERT_EQ(events.size(), 1u);
    const std::string kept = (media / "a-7 clip 2.wav").string();
    // The sentence is put through the JSON writer because it contains a path.
    EXPECT_EQ(events[0].payload, R"({"track":"a-7","row":1,"error":)" +
                                     text("Only audio and MIDI tracks record clips. The recording was kept as " + kept +
                                          ".") +
                                     "}");
    EXPECT_TRUE(fs::exists(kept));
    // The one step was undone above and the refused recording added none.
    EXPECT_EQ(rig.undo_steps(), 0u);
}

// With no song there is no media folder, so the audio is written to the folder passed to the tick,
// under the track's id. The event still goes out, with the reason and the place.
TEST(SessionTick, WithoutASongTheAudioGoesToTheUnsavedFolder) {
    MixerRig rig;
    const fs::path unsaved = rig.temp.path / "unsaved";
    finish(rig, audio_recording("a-1", 0, 480), unsaved);
    auto events = rig.events.named("session-recorded");
    ASSERT_EQ(events.size(), 1u);
    const std::string kept = (unsaved / "a-1 clip 1.wav").string();
    EXPECT_NE(events[0].payload.find("No song is open. The recording was kept as " + kept + "."), std::string::npos)
        << events[0].payload;
    EXPECT_TRUE(fs::exists(kept));
    // A MIDI recording has no audio to keep.
    rig.events.clear();
    // The row is not set and comes out as 0 in the event.
    SlotRecording midi;
    midi.track = "m-1";
    midi.length = 960;
    finish(rig, std::move(midi), unsaved);
    events = rig.events.named("session-recorded");
    ASSERT_EQ(events.size(), 1u);
    // With no samples to save, the sentence ends after the reason and names no file.
    EXPECT_EQ(events[0].payload, R"({"track":"m-1","row":0,"error":"No song is open."})");
}

namespace {

// A 4/4 song at 120 BPM: 960 ticks a quarter, half a second each.
const audio::Timeline& timeline_120() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // across cases.
    static const audio::TimelinePair pair = [] {
        core::testing::SongBuilder builder;
        builder.bars(8, 16).tempo(120).guitar();
        return audio::new_timeline(1, builder.build(), {}, {});
    }();
    return pair.main;
}

}  // namespace

// The status table has fixed rows: tab tracks first, MIDI tracks right after them, and audio
// tracks from row 64. With these ids row 1 is t-2, row 2 is m-1, and rows 64 and 65 are a-1 and
// a-2.
TEST(SessionPart, WhatEachTrackShows) {
    const SessionTrackIds ids{{"t-1", "t-2"}, {"m-1"}, {"a-1", "a-2"}};
    struct Case {
        const char* name;
        std::function<void(audio::SessionStatusTable&)> given;
        double position, speed;
        std::optional<std::string> json;  // none: null
    };
    using audio::write_session_track;
    // In the rows, -1 stands for none and a queued -2 for a stop. Progress is position over
    // length: 960 / 3840 = 0.25, held at 1.0 for 4000 / 3840. A launch at tick 3840 seen from 1920
    // is 1920 / 960 = 2 beats away, 1 second at 120 BPM. At half speed it is still 2 beats but 2
    // seconds. A point already passed gives 0, not a negative wait.
    const std::vector<Case> cases = {
        {"nothing: null", {}, 0, 1, std::nullopt},
        {"a playing clip", [](auto& t) { write_session_track(t, 1, 3, -1, 0, 960, 3840, audio::kStatusOffArrangement, -1, 2); },
         0, 1,
         R"({"active":true,"tempo":null,"tracks":[{"track":"t-2","playing":3,"progress":0.25,"queued":null,)"
         R"("offArrangement":true,"recording":null,"recordQueued":false,"pass":2}]})"},
        {"a queued launch: beats and seconds from the position",
         [](auto& t) { write_session_track(t, 2, -1, 4, 3840, 0, 0, 0, -1, 0); }, 1920, 1,
         R"({"active":true,"tempo":null,"tracks":[{"track":"m-1","playing":null,"progress":0.0,)"
         R"("queued":{"row":4,"beats":2.0,"seconds":1.0},"offArrangement":false,"recording":null,"recordQueued":false,"pass":0}]})"},
        {"at half speed the seconds double", [](auto& t) { write_session_track(t, 2, -1, 4, 3840, 0, 0, 0, -1, 0); },
         1920, 0.5,
         R"({"active":true,"tempo":null,"tracks":[{"track":"m-1","playing":null,"progress":0.0,)"
         R"("queued":{"row":4,"beats":2.0,"seconds":2.0},"offArrangement":false,"recording":null,"recordQueued":false,"pass":0}]})"},
        {"a queued stop whose point has passed",
         [](auto& t) { write_session_track(t, 64, 1, -2, 960, 4000, 3840, audio::kStatusOffArrangement, -1, 1); }, 1920,
         1,
         R"({"active":true,"tempo":null,"tracks":[{"track":"a-1","playing":1,"progress":1.0,)"
         R"("queued":{"row":null,"beats":0.0,"seconds":0.0},"offArrangement":true,"recording":null,"recordQueued":false,"pass":1}]})"},
        {"only a recording queued", [](auto& t) { write_session_track(t, 65, -1, -1, 0, 0, 0, audio::kStatusRecordPending, -1, 0); },
         0, 1,
         R"({"active":true,"tempo":null,"tracks":[{"track":"a-2","playing":null,"progress":0.0,"queued":null,)"
         R"("offArrangement":false,"recording":null,"recordQueued":true,"pass":0}]})"},
        {"recording, with the session at 75 % of 120 BPM",
         [](auto& t) {
             write_session_track(t, 64, -1, -1, 0, 0, 0, audio::kStatusOffArrangement, 6, 0);
             // Setting this value is what makes the tempo appear: 0.75 * 120 = 90. Left alone, the
             // tempo is null.
             t.session_value.store(0.75);
         },
         0, 1,
         R"({"active":true,"tempo":90.0,"tracks":[{"track":"a-1","playing":null,"progress":0.0,"queued":null,)"
         R"("offArrangement":true,"recording":6,"recordQueued":false,"pass":0}]})"},
        {"active with no track showing", [](auto& t) { t.off_arrangement_any.store(1); }, 0, 1,
         R"({"active":true,"tempo":null,"tracks":[]})"},
        {"a zero length shows no progress", [](auto& t) { write_session_track(t, 0, 2, -1, 0, 500, 0, 0, -1, 1); }, 0, 1,
         R"({"active":true,"tempo":null,"tracks":[{"track":"t-1","playing":2,"progress":0.0,"queued":null,)"
         R"("offArrangement":false,"recording":null,"recordQueued":false,"pass":1}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table per case, since rows written for one would otherwise show in the next.
        audio::SessionStatusTable table;
        if (c.given) c.given(table);
        const std::optional<SessionPlayState> state = session_play_state(ids, table, timeline_120(), c.position, c.speed);
        // Stops here when one side is null and the other is not, so that the expected text is not
        // read where there is none.
        ASSERT_EQ(state.has_value(), c.json.has_value());
        if (state) {
            EXPECT_EQ(json::write_compact(*state), *c.json);
        }
    }
}

// Tracks past the engine's rows have no entry; tracks show in tab, MIDI, audio order.
TEST(SessionPart, TrackOrderAndRowsPastTheEngine) {
    SessionTrackIds ids;
    // 70 tab tracks are more than the 64 rows in front of the audio tracks, so t-65 to t-70 have
    // no row of their own.
    for (int i = 0; i < 70; ++i) ids.tab.push_back("t-" + std::to_string(i + 1));
    ids.audio.push_back("a-1");
    audio::SessionStatusTable table;
    // Row 64 would be t-65 if the tab tracks were simply counted on; it must be read as a-1. It is
    // also written before row 5, so the order of the result does not come from the order of
    // writing.
    audio::write_session_track(table, 64, 1, -1, 0, 0, 10, 0, -1, 1);  // a-1
    audio::write_session_track(table, 5, 1, -1, 0, 0, 10, 0, -1, 1);   // t-6
    const auto state = session_play_state(ids, table, timeline_120(), 0, 1);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->tracks.size(), 2u);
    EXPECT_EQ(state->tracks[0].track, "t-6");
    EXPECT_EQ(state->tracks[1].track, "a-1");
}

}  // namespace slot_recording_test
