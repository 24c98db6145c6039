// Track bounces through the program's real states, rendered with Debian's FluidR3_GM: the take
// file checked by soxi, names with "(2)", one undo step, links and lanes of tab, MIDI and audio
// sources, muting the source, silence, cancelling, and the reply's seconds.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "commands/export/bounce_commands.hpp"
#include "export/export_cancel.hpp"
#include "fake_neighbours.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/json.hpp"
#include "recording_rig.hpp"
#include "scratch_platform.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::track_bounce_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint32_t kRate = 48000;

// Two bars at 120 BPM (4 s) of three tab tracks: "Gtr" and a blank name play, "Quiet" does not.
core::Song riff() {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar().guitar().guitar();
    for (std::uint32_t space = 0; space < 32; space += 4) builder.fret(0, space, 0, 3).fret(1, space + 2, 2, 5);
    core::Song song = builder.build();
    song.title = "Riff";
    return song;
}

// Set-ups t-1..t-3; MIDI track m-1 "Keys" playing one note; audio track a-1 "Vox" linked to t-1
// with a clip of an AI take; lanes t-1, a-1, t-2, t-3, m-1.
project::Project riff_project() {
    project::Project p;
    p.tracks.resize(3);
    const char* names[] = {"Gtr", "  ", "Quiet"};
    for (std::size_t i = 0; i < 3; ++i) {
        p.tracks[i].id = "t-" + std::to_string(i + 1);
        p.tracks[i].name = names[i];
    }
    project::MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    project::MidiClip clip;
    clip.id = "mc-1";
    clip.length = 16;
    clip.notes.push_back(project::MidiNote{0, 8, 60, 100});
    keys.clips.push_back(clip);
    p.arrangement.midi_tracks.push_back(keys);
    project::AudioTrack vox;
    vox.id = "a-1";
    vox.name = "Vox";
    vox.linked_track = "t-1";
    project::Take take;
    take.id = "take-1";
    take.file = "vox.wav";
    take.length = 1.0;
    take.sample_rate = kRate;
    take.ai = true;
    vox.takes.push_back(take);
    vox.clips.push_back(project::AudioClip{"clip-1", "take-1", 0.0, 0.0, 1.0});
    p.arrangement.audio_tracks.push_back(vox);
    using project::LaneKind;
    p.arrangement.lanes = {project::make_lane(LaneKind::Tab, "t-1"), project::make_lane(LaneKind::Audio, "a-1"),
                           project::make_lane(LaneKind::Tab, "t-2"), project::make_lane(LaneKind::Tab, "t-3"),
                           project::make_lane(LaneKind::Midi, "m-1")};
    return p;
}

// The audio track's lane plays a constant 0.5 for the whole song, four seconds, 375 blocks of
// 512 frames (the fake lanes stand in for the take loading).
std::shared_ptr<testing::FakeLanes> one_second_lanes() {
    auto lanes = std::make_shared<testing::FakeLanes>();
    lanes->adjust = [](AudioLanePlan& plan) {
        if (plan.lanes.empty()) return;
        plan.lanes[0].clips = {EngineLaneClip{std::make_shared<const std::vector<float>>(4 * kRate, 0.5f), 0.0, 4.0, 1}};
    };
    return lanes;
}

struct BounceRig {
    BounceRig() : rig(one_second_lanes()) {
        install_document(docs(), new_document_state(core::edit_session_from_song(riff()),
                                                    (rig.temp.path / "Riff.tnv").string(), {}, riff_project()),
                         {});
        auto font = audio::load_soundfont(kFont);
        EXPECT_TRUE(font) << font.error();
        if (font) rig.audio.core.lock()->soundfont = *font;
    }
    Docs& docs() { return *rig.app.states().find<Docs>(); }
    ExportCancel& cancel() { return *rig.app.states().find<ExportCancel>(); }
    Outcome bounce(const std::string& track, bool mute = false) {
        return rig.call("bounce_track", R"({"track":")" + track + R"(","muteSource":)" + (mute ? "true" : "false") + "}");
    }
    json::Value bounced(const std::string& track, bool mute = false) {
        const Outcome out = bounce(track, mute);
        EXPECT_TRUE(out.ok) << out.json;
        auto value = json::parse_text(out.json);
        return value ? std::move(*value) : json::Value{};
    }
    project::Project project() {
        auto guard = docs().lock();
        return (*guard)->project;
    }
    std::size_t undo_steps() {
        auto guard = docs().lock();
        return (*guard)->undo_stack.size();
    }
    fs::path media() {
        auto guard = docs().lock();
        return docs().engine().media_folder(**guard);
    }
    const project::AudioTrack* audio_track(const project::Project& p, const std::string& id) {
        for (const auto& t : p.arrangement.audio_tracks)
            if (t.id == id) return &t;
        return nullptr;
    }

    testing::RecordingRig rig;
};

std::vector<std::string> lane_ids(const project::Arrangement& a) {
    std::vector<std::string> ids;
    for (const auto& lane : a.lanes) ids.push_back(project::lane_id(lane));
    return ids;
}

TEST(TrackBounce, ATabTrackBecomesALinkedAudioTrackInOneUndoStep) {
    BounceRig s;
    const std::size_t steps = s.undo_steps();
    s.rig.events.clear();
    const Outcome out = s.bounce("t-2", true);
    ASSERT_TRUE(out.ok) << out.json;
    // The keys in their order.
    EXPECT_EQ(out.json.rfind(R"({"update":{)", 0), 0u);
    const std::string tail = out.json.substr(out.json.rfind(R"(},"track":)"));
    EXPECT_EQ(tail.rfind(R"(},"track":"a-2","seconds":)", 0), 0u) << tail;
    EXPECT_NE(tail.find(R"(,"notes":[)"), std::string::npos) << tail;
    EXPECT_FALSE(s.rig.events.named("document-changed").empty());
    const auto progress = s.rig.events.named("export-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().payload, R"({"part":0,"parts":1,"label":"Bounce","fraction":1.0})");

    const project::Project p = s.project();
    const project::AudioTrack* track = s.audio_track(p, "a-2");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->name, "Track 2 (bounced)");
    EXPECT_EQ(track->linked_track, "t-2");
    EXPECT_FALSE(p.tracks[1].mix.mute);  // a tab track is never muted by the bounce
    EXPECT_EQ(lane_ids(p.arrangement), (std::vector<std::string>{"t-1", "a-1", "t-2", "a-2", "t-3", "m-1"}));
    ASSERT_EQ(track->takes.size(), 1u);
    ASSERT_EQ(track->clips.size(), 1u);
    const project::Take& take = track->takes[0];
    EXPECT_EQ(take.file, "Track 2 _bounced_.wav");  // the safe name of "Track 2 (bounced)"
    EXPECT_FALSE(take.ai);
    EXPECT_EQ(track->clips[0].start, 0.0);
    EXPECT_EQ(track->clips[0].take, take.id);
    const json::Value reply = *json::parse_text(out.json);
    EXPECT_DOUBLE_EQ(testing::number_at(reply, "seconds"), take.length);
    EXPECT_GT(take.length, 4.0);  // the song, then what rings on
    if (auto soxi = testing::soxi_report(s.media() / take.file)) {
        EXPECT_EQ(soxi->channels, std::to_string(take.channels));
        EXPECT_EQ(soxi->rate, "48000");
        EXPECT_EQ(soxi->bits, "32");
        EXPECT_EQ(soxi->encoding, "Floating Point PCM");
        EXPECT_EQ(std::stod(soxi->samples), std::round(take.length * kRate));
    }
    EXPECT_EQ(s.undo_steps(), steps + 1);

    // A second bounce of the track writes "(2)" beside the first file.
    s.bounced("t-2");
    project::Project twice = s.project();
    const project::AudioTrack* again = s.audio_track(twice, "a-3");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->takes.at(0).file, "Track 2 _bounced_ (2).wav");

    // Undo takes the track, its take and its clip away together; redo brings them back.
    ASSERT_TRUE(s.rig.call("undo").ok);
    ASSERT_TRUE(s.rig.call("undo").ok);
    EXPECT_EQ(s.audio_track(twice = s.project(), "a-2"), nullptr);
    EXPECT_EQ(lane_ids(s.project().arrangement), (std::vector<std::string>{"t-1", "a-1", "t-2", "t-3", "m-1"}));
    ASSERT_TRUE(s.rig.call("redo").ok);
    const project::Project redone = s.project();
    const project::AudioTrack* back = s.audio_track(redone, "a-2");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->clips.size(), 1u);
    EXPECT_EQ(back->takes.at(0).file, "Track 2 _bounced_.wav");
}

TEST(TrackBounce, MidiAndAudioSources) {
    BounceRig s;
    // A MIDI track: no link, its lane last, muted on request.
    s.bounced("m-1", true);
    project::Project p = s.project();
    const project::AudioTrack* keys = s.audio_track(p, "a-2");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->name, "Keys (bounced)");
    EXPECT_FALSE(keys->linked_track.has_value());
    EXPECT_EQ(lane_ids(p.arrangement).back(), "a-2");
    EXPECT_TRUE(p.arrangement.midi_tracks[0].mix.mute);

    // An audio track: linked as its source is, the AI mark kept, the source muted; its four
    // seconds of audio give 384,000 samples at 48 kHz, `seconds` 4.
    const json::Value reply = s.bounced("a-1", true);
    EXPECT_EQ(testing::number_at(reply, "seconds"), 4.0);
    p = s.project();
    const project::AudioTrack* vox = s.audio_track(p, "a-3");
    ASSERT_NE(vox, nullptr);
    EXPECT_EQ(vox->name, "Vox (bounced)");
    EXPECT_EQ(vox->linked_track, "t-1");
    EXPECT_TRUE(vox->takes.at(0).ai);
    EXPECT_TRUE(s.audio_track(p, "a-1")->mix.mute);
    EXPECT_EQ(lane_ids(p.arrangement), (std::vector<std::string>{"t-1", "a-1", "a-3", "t-2", "t-3", "m-1", "a-2"}));
    if (auto soxi = testing::soxi_report(s.media() / vox->takes[0].file)) {
        EXPECT_EQ(soxi->channels, std::to_string(vox->takes[0].channels));
        EXPECT_EQ(soxi->samples, std::to_string(4 * kRate));  // frames
    }
}

// Sends a cancel with the first progress report of a bounce.
class CancellingEmitter final : public EventEmitter {
public:
    explicit CancellingEmitter(ExportCancel& cancel) : cancel_(cancel) {}
    void emit(std::string_view name, std::string) override {
        if (name == "export-progress") cancel_.cancel_all();
    }

private:
    ExportCancel& cancel_;
};

TEST(TrackBounce, RefusalsLeaveTheDocumentAsItWas) {
    BounceRig s;
    const project::Project before = s.project();
    const struct {
        std::string args;
        std::string sentence;
    } cases[] = {
        {R"({"track":"t-9"})", "No track t-9."},
        {R"({"track":"t-3"})", "Quiet is silent: nothing to bounce."},
        {R"({"muteSource":true})", "invalid args `track` for command `bounce_track`: command bounce_track missing required key track"},
        {R"({"track":"t-1","muteSource":1})", "invalid args `muteSource` for command `bounce_track`: invalid type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome out = s.rig.call("bounce_track", c.args);
        ASSERT_FALSE(out.ok) << out.json;
        auto sentence = json::read_text<std::string>(out.json);
        ASSERT_TRUE(sentence);
        EXPECT_EQ(sentence->rfind(c.sentence, 0), 0u) << *sentence;
    }
    EXPECT_EQ(s.project(), before);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(s.media() / "Quiet _bounced_.wav", ec));

    // A cancel with the first progress report answers the sentence and adds nothing.
    CancellingEmitter emitter(s.cancel());
    App side(emitter, testing::scratch_platform(s.rig.temp.path));
    auto cancelled = bounce_track(side, s.docs(), s.rig.audio, s.cancel(), "t-1", false);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Bounce cancelled.");
    EXPECT_EQ(s.project(), before);
    EXPECT_FALSE(fs::exists(s.media() / "Gtr _bounced_.wav", ec));
}

}  // namespace
}  // namespace ortle::desktop::track_bounce_test
