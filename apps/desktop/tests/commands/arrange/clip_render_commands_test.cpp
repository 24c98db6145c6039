// Clip renders through the dispatcher and the rendering edit: joins rebuilt with sox (trim,
// reverse, quarter-sine fades, gain, padding, mix), transpositions measured with numpy, warps
// with aubio's onsets, their file names, and renders dropped (their files deleted) when the track
// changed while they ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "commands/arrange/clip_edit_commands.hpp"
#include "commands/arrange/clip_renders.hpp"
#include "commands/arrange/join_clips.hpp"
#include "commands/arrange/render_frame.hpp"
#include "dsp_oracles.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/json/json.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace clip_render_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace fs = std::filesystem;

// The length, rate and channels are recorded as given and no file is looked at, so a take can be
// described whose file is missing or differs from its record. Some tests below rely on that.
project::Take take(std::string id, std::string file, double length, std::uint32_t rate, std::uint16_t channels = 1) {
    project::Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = length;
    t.sample_rate = rate;
    t.channels = channels;
    return t;
}

// Start and length are seconds in the song, offset is seconds into the take. Gain, fades,
// reversing and muting keep their defaults, and a test that needs them sets them on the result.
project::AudioClip clip(std::string id, std::string take_id, double start, double length, double offset = 0) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take_id);
    c.start = start;
    c.length = length;
    c.offset = offset;
    return c;
}

// Returns null when the track has no such clip. The pointer leads into t.clips, so the track must
// be kept in a local for as long as the pointer is used.
const project::AudioClip* find_clip(const project::AudioTrack& t, const std::string& id) {
    for (const auto& c : t.clips)
        if (c.id == id) return &c;
    return nullptr;
}

// With the error code passed in, a folder that cannot be opened gives an empty set where it would
// otherwise throw. The set also makes comparisons independent of the order in which the system
// lists the files.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
}

// A rig whose document holds track a-1 named `name` with the takes and clips given, and a media
// folder holding the takes' files made by `make` ("-r", rate, "-c", channels, then sox effects).
struct RenderRig {
    MixerRig rig;
    fs::path media;
    // Empty when sox is not installed. make() dereferences it without asking, so a test that makes
    // files has to check it and skip first.
    std::optional<fs::path> sox = base::testing::find_program("sox");

    // Has to run before make(), which writes into the media folder found here. The default song
    // has 8 bars at 120 BPM, which is 16 s and longer than the clips used below.
    void open(std::string name, std::vector<project::Take> takes, std::vector<project::AudioClip> clips,
              core::Song song = core::testing::SongBuilder().bars(8, 16).guitar().tempo(120).build()) {
        project::Project p = mixer_project();
        auto& a = p.arrangement.audio_tracks[0];
        a.name = std::move(name);
        a.takes = std::move(takes);
        a.clips = std::move(clips);
        rig.open(std::move(song), p);
        auto guard = rig.docs().lock();
        media = rig.docs().engine().media_folder(**guard);
        fs::create_directories(media);
    }
    // The first four entries must be the rate and channel options, since the list is split after
    // them by position. The ASSERT leaves only this function when sox fails; the calling test
    // carries on.
    void make(const std::string& file, std::vector<fs::path> synth) {
        // sox -n <format> <out> <effects>: the rate and channels come first among `synth`.
        std::vector<fs::path> ordered{"-n"};
        // sox applies format options to the file name that follows them and takes effects after
        // the output file. So "-r 44100 -c 1 synth 3 ..." becomes "-n -r 44100 -c 1 -e
        // floating-point -b 32 one.wav synth 3 ...".
        ordered.insert(ordered.end(), synth.begin(), synth.begin() + 4);  // -r R -c C
        ordered.insert(ordered.end(), {"-e", "floating-point", "-b", "32", media / file});
        ordered.insert(ordered.end(), synth.begin() + 4, synth.end());
        ASSERT_EQ(base::testing::run_program(*sox, ordered), 0) << file;
    }
    // Returns a copy, which does not follow later commands; a test has to call this again after
    // each change it wants to see.
    project::AudioTrack track() { return rig.project().arrangement.audio_tracks[0]; }
};

// A file that cannot be read is recorded as a failure, and an empty TakeAudio is returned so that
// the caller can still run on to its own checks.
audio::TakeAudio read(const fs::path& path) {
    auto audio = audio::read_take_audio(path.string());
    EXPECT_TRUE(audio) << (audio ? "" : audio.error());
    return audio ? *audio : audio::TakeAudio{};
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (const float v : x) sum += double(v) * double(v);
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

TEST(ClipRenders, JoinMatchesSoxsRebuild) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // The pair covers what a join must render: clip-1 takes 0.25 to 1.25 s of a mono 44100 Hz file
    // with gain and fades, clip-2 takes 0.5 to 1.25 s of a stereo 48000 Hz file played backwards.
    project::AudioClip first = clip("clip-1", "take-1", 0, 1.0, 0.25);
    first.gain_db = -6;
    first.fade_in = 0.1;
    first.fade_out = 0.2;
    project::AudioClip second = clip("clip-2", "take-2", 1.0, 0.75, 0.5);
    second.reversed = true;
    second.fade_in = 0.05;
    second.fade_out = 0.1;
    // A muted clip adds no sound but still counts towards the span. It runs from 1.75 to 2.0 s, so
    // the joined clip is 2.0 s long although the last sound ends at 1.75 s.
    project::AudioClip muted = clip("clip-3", "take-2", 1.75, 0.25, 2.0);
    muted.muted = true;
    // Starts exactly at 2.0 s, where the span ends, so touching the join must not count as lying
    // inside it.
    const project::AudioClip neighbour = clip("clip-4", "take-1", 2.0, 0.5, 1.0);
    t.open("Gtr: Lead", {take("take-1", "one.wav", 3, 44100), take("take-2", "two.wav", 3, 48000, 2)},
           {first, second, muted, neighbour});
    t.make("one.wav", {"-r", "44100", "-c", "1", "synth", "3", "sine", "440", "vol", "0.5"});
    // Each channel gets its own tone, so channels that were swapped or mixed together would show
    // up in the comparison with sox.
    t.make("two.wav", {"-r", "48000", "-c", "2", "synth", "3", "sine", "330", "sine", "550", "vol", "0.4"});

    const Outcome out = t.rig.call("join_clips", R"({"track":"a-1","clips":["clip-1","clip-2","clip-3"]})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::AudioTrack after = t.track();
    ASSERT_EQ(after.takes.size(), 3u);
    const project::Take& joined = after.takes[2];
    // The colon in the track's name becomes an underscore in the file name.
    EXPECT_EQ(joined.file, "Gtr_ Lead.wav");
    EXPECT_EQ(joined.sample_rate, 48000u) << "the highest rate of the takes";
    EXPECT_TRUE(std::holds_alternative<project::BouncedTake>(joined.source));
    EXPECT_EQ(after.clips.size(), 2u);
    const project::AudioClip& made = after.clips[0];
    EXPECT_EQ(made.take, joined.id);
    EXPECT_EQ(made.start, 0.0);
    EXPECT_DOUBLE_EQ(made.length, 2.0);
    // Fades and gain are already part of the rendered audio. Had the new clip kept them, they
    // would be applied a second time on playback.
    EXPECT_EQ(made.fade_in, 0.0);
    EXPECT_EQ(made.fade_out, 0.0);
    EXPECT_EQ(made.gain_db, 0.0f);
    EXPECT_EQ(after.clips[1], neighbour) << "the clip where the span ends is left as it was";
    EXPECT_EQ(t.rig.undo_steps(), 1u);
    const auto soxi = soxi_report(t.media / joined.file);
    ASSERT_TRUE(soxi);
    EXPECT_EQ(soxi->channels, "2");
    EXPECT_EQ(soxi->rate, "48000");

    // sox's rebuild: each sounding clip trimmed, reversed, faded, turned down and padded to its start.
    const auto s = [](double frames) { return std::to_string(std::llround(frames)) + "s"; };
    // The rate change comes first so that the frame counts after it are at 48000 Hz: the trim
    // skips 0.25 * 48000 = 12000 frames and keeps 48000. The gain of -6 dB is a factor of about
    // 0.501, and "channels 2" copies the mono sound to both sides.
    ASSERT_EQ(base::testing::run_program(*t.sox, {t.media / "one.wav", t.media / "r1.wav", "rate", "-v", "48000", "trim",
                                                  s(0.25 * 48000), s(48000), "fade", "q", "0.1", "1", "0.2", "vol",
                                                  std::to_string(std::pow(10.0, -6.0 / 20.0)), "channels", "2"}),
              0);
    // Trimming before reversing counts the 0.5 s offset on the recording as it was made. Fading
    // after reversing puts the fades at the ends as they are heard. The pad of 1 s moves the clip
    // to its place in the song.
    ASSERT_EQ(base::testing::run_program(*t.sox, {t.media / "two.wav", t.media / "r2.wav", "trim", s(0.5 * 48000), s(36000),
                                                  "reverse", "fade", "q", "0.05", "0.75", "0.1", "pad", "1"}),
              0);
    // When mixing, sox divides each input by the number of inputs unless it is given a volume; the
    // two "-v 1" keep both clips at full level.
    ASSERT_EQ(base::testing::run_program(*t.sox, {"-m", "-v", "1", t.media / "r1.wav", "-v", "1", t.media / "r2.wav", "-e",
                                                  "floating-point", "-b", "32", t.media / "ref.wav"}),
              0);
    const audio::TakeAudio ours = read(t.media / joined.file);
    const audio::TakeAudio ref = read(t.media / "ref.wav");
    ASSERT_EQ(ref.channels, 2);
    const std::size_t n = std::min(ours.samples.size(), ref.samples.size());
    // 1.75 s at 48000 Hz is 84000 frames, with two samples to each. The join itself runs on to 2.0
    // s, so its last quarter second, under the muted clip, is not part of the comparison.
    ASSERT_EQ(n, 2u * 84000u) << "sox's mix ends with the last sounding clip";
    std::vector<float> difference(n), reference(ref.samples.begin(), ref.samples.begin() + std::ptrdiff_t(n));
    for (std::size_t i = 0; i < n; ++i) difference[i] = ours.samples[i] - ref.samples[i];
    // -60 dB means that the difference has less than a thousandth of the reference's RMS level.
    // This leaves room for small differences between the two resamplers but not for a shifted,
    // unfaded or unreversed clip.
    EXPECT_LT(20.0 * std::log10(rms(difference) / rms(reference)), -60.0);
}

TEST(ClipRenders, EqualChannelsMakeAMonoJoin) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    t.open("Bass", {take("take-1", "one.wav", 2, 4000)}, {clip("clip-1", "take-1", 0.5, 1.0)});
    t.make("one.wav", {"-r", "4000", "-c", "1", "synth", "2", "sine", "200"});
    ASSERT_TRUE(t.rig.call("join_clips", R"({"track":"a-1","clips":["clip-1"]})").ok);
    const project::AudioTrack after = t.track();
    const project::Take& joined = after.takes.back();
    // The only take runs at 4000 Hz, below the lowest rate a join may have, so the floor decides
    // here and not the highest rate among the takes.
    EXPECT_EQ(joined.sample_rate, kLowestJoinRate);
    // The new take begins in the song where the joined clip began, at 0.5 s, not at the song's
    // start.
    EXPECT_EQ(joined.start, 0.5);
    const auto soxi = soxi_report(t.media / joined.file);
    ASSERT_TRUE(soxi);
    EXPECT_EQ(soxi->channels, "1");
}

TEST(ClipRenders, JoinRefusals) {
    RenderRig t;
    // sox is not needed, as no audio is made: one.wav exists only as a name in the take. clip-2
    // sits at 1.5 to 2.5 s, between clip-1 and clip-3, and clip-4 names a take the track does not
    // have.
    t.open("Bass", {take("take-1", "one.wav", 10, 48000)},
           {clip("clip-1", "take-1", 0, 1), clip("clip-2", "take-1", 1.5, 1), clip("clip-3", "take-1", 3, 1),
            clip("clip-4", "take-9", 5, 1)});
    const struct {
        const char* args;
        const char* sentence;
    } cases[] = {
        {R"({"track":"a-1","clips":[]})", "Choose the clips to join."},
        {R"({"track":"a-1","clips":["clip-1","clip-8"]})", "No clip clip-8 on Bass."},
        {R"({"track":"a-1","clips":["clip-1","clip-3"]})", "Another clip lies between those: choose it too, or move it."},
        {R"({"track":"a-1","clips":["clip-4"]})", "The recording of clip clip-4 is missing."},
        {R"({"track":"a-1","clips":["clip-1"]})", ""},  // no file: the reader's sentence
        {R"({"track":"a-6","clips":["clip-1"]})", "No audio track a-6."},
    };
    for (const auto& c : cases) {
        const Outcome out = t.rig.call("join_clips", c.args);
        EXPECT_FALSE(out.ok) << c.args;
        // An empty sentence marks the case where only the refusal counts, as its words come from
        // reading the file and are not fixed here.
        if (*c.sentence) {
            EXPECT_EQ(out.json, "\"" + std::string(c.sentence) + "\"") << c.args;
        }
    }
    EXPECT_EQ(t.rig.undo_steps(), 0u);
    // open() has created the folder, so an empty listing means that no refusal left a partly
    // written file behind.
    EXPECT_EQ(names_in(t.media), std::set<std::string>{});
}

TEST(ClipRenders, RendersDroppedWhenTheTrackChangedMeanwhile) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    t.open("Bass", {take("take-1", "one.wav", 4, 48000)},
           {clip("clip-1", "take-1", 0, 1), clip("clip-2", "take-1", 2, 1, 2)});
    t.make("one.wav", {"-r", "48000", "-c", "1", "synth", "4", "sine", "300"});
    // Wraps one join as a step for render_edit, passing on its error and dropping its result. The
    // id is captured by copy because the step is kept and run after this call has returned, when
    // the caller's temporary string may be gone.
    const auto join_step = [](const std::string& id) -> RenderStep {
        return [id](project::Arrangement& a, const fs::path& media) -> base::Result<void> {
            auto joined = join_clips_op(a, "a-1", {id}, media);
            if (!joined) return base::fail(joined.error());
            return {};
        };
    };
    const auto changed = render_edit(t.rig.docs(), "a-1", join_step("clip-1"), [&] {
        // The edit made during the render moves clip-2 while clip-1 is being joined. A change to a
        // clip the render does not use is thus enough to have it dropped.
        ASSERT_TRUE(t.rig.call("nudge_clips", R"({"track":"a-1","clips":["clip-2"],"seconds":0.5})").ok);
    });
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "That track changed while it was being rendered, so the render was dropped. Try again.");
    EXPECT_EQ(names_in(t.media), std::set<std::string>{"one.wav"}) << "the render's file is gone";
    EXPECT_EQ(t.track().takes.size(), 1u);

    // Of two overlapping renders the second to commit fails and loses its file.
    const auto second = render_edit(t.rig.docs(), "a-1", join_step("clip-1"), [&] {
        ASSERT_TRUE(t.rig.call("join_clips", R"({"track":"a-1","clips":["clip-2"]})").ok);
    });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "That track changed while it was being rendered, so the render was dropped. Try again.");
    // The outer render had already written Bass.wav when the inner join looked for a name, so the
    // inner one took "(2)". The outer one then failed and its Bass.wav was deleted, leaving the
    // numbered file alone.
    EXPECT_EQ(names_in(t.media), (std::set<std::string>{"one.wav", "Bass (2).wav"}));
    EXPECT_EQ(t.track().takes.size(), 2u);

    // Here the track is erased straight from the document, under its lock and without a command.
    // The render then has no track to commit to, which gives a sentence of its own.
    const auto removed = render_edit(t.rig.docs(), "a-1", join_step("clip-1"), [&] {
        auto guard = t.rig.docs().lock();
        (*guard)->project.arrangement.audio_tracks.erase((*guard)->project.arrangement.audio_tracks.begin());
    });
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "That track was removed while it was being rendered.");
    // Only the dropped render's own file goes. The recordings of the removed track stay in the
    // folder.
    EXPECT_EQ(names_in(t.media), (std::set<std::string>{"one.wav", "Bass (2).wav"}));
}

// The strongest frequency numpy finds in the file's first channel.
std::optional<double> peak_frequency(const fs::path& wav, const fs::path& scratch) {
    const audio::TakeAudio audio = read(wav);
    std::vector<float> first;
    // Samples are interleaved, so stepping by the channel count from index 0 picks out the first
    // channel.
    for (std::size_t i = 0; i < audio.samples.size(); i += audio.channels) first.push_back(audio.samples[i]);
    if (!audio::testing::write_floats(scratch, first)) return std::nullopt;
    const auto out = audio::testing::player_check_output("click_peaks.py", {std::to_string(audio.sample_rate), scratch});
    if (!out) return std::nullopt;
    return std::stod(*out);
}

TEST(ClipRenders, TransposeAndBack) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    t.open("Bass", {take("take-1", "tone.wav", 2, 48000)}, {clip("clip-1", "take-1", 1, 1, 0.5)});
    t.make("tone.wav", {"-r", "48000", "-c", "1", "synth", "2", "sine", "440", "vol", "0.5"});

    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":3})").ok);
    // Semitones are counted from the original recording, not from what the clip plays now: +3
    // followed by +5 gives +5, not +8.
    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":5})").ok);
    project::AudioTrack after = t.track();
    // The original, the +3 and the +5 take. The +3 take stays on the track although the clip has
    // stopped using it.
    ASSERT_EQ(after.takes.size(), 3u);
    const project::Take& five = after.takes[2];
    EXPECT_EQ(five.file, "Bass transposed +5.wav");
    ASSERT_TRUE(five.transposed);
    EXPECT_EQ(five.transposed->take, "take-1") << "rendered from the original, not the +3 take";
    EXPECT_EQ(five.transposed->semitones, 5.0);
    // The new file holds just the clip's own stretch, so the clip reads it from 0. The old offset
    // of 0.5 s is kept with the take, and it is what lets a transposition of 0 put the clip back
    // where it was.
    EXPECT_DOUBLE_EQ(five.transposed->offset, 0.5);
    EXPECT_EQ(find_clip(after, "clip-1")->take, five.id);
    EXPECT_EQ(find_clip(after, "clip-1")->offset, 0.0);
    const auto soxi = soxi_report(t.media / five.file);
    ASSERT_TRUE(soxi);
    EXPECT_EQ(soxi->samples, "48000") << "the clip's length is kept";
    if (const auto f = peak_frequency(t.media / five.file, t.media / "five.f32")) {
        // Five semitones above 440 Hz is 440 * 2^(5/12), about 587.33 Hz. The tolerance of 0.5 %
        // is some 2.9 Hz, while one semitone off would be more than 30 Hz.
        EXPECT_NEAR(*f, 440.0 * std::pow(2.0, 5.0 / 12.0), 587.33 * 0.005);
    } else {
        ADD_FAILURE() << "numpy did not answer";
    }
    // The scratch file lies in the media folder and would otherwise appear in the listing taken
    // next.
    fs::remove(t.media / "five.f32");

    // 0 returns the clip to its original without a file.
    const auto files = names_in(t.media);
    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":0})").ok);
    after = t.track();
    EXPECT_EQ(find_clip(after, "clip-1")->take, "take-1");
    EXPECT_DOUBLE_EQ(find_clip(after, "clip-1")->offset, 0.5);
    // Going back removes nothing either: all three takes and their files remain.
    EXPECT_EQ(after.takes.size(), 3u);
    EXPECT_EQ(names_in(t.media), files);
    const std::size_t steps = t.rig.undo_steps();
    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":0})").ok);
    EXPECT_EQ(t.rig.undo_steps(), steps) << "already on its original: nothing changed";

    for (const auto& [args, sentence] : std::vector<std::pair<std::string, std::string>>{
             {R"({"track":"a-1","clip":"clip-1","semitones":24.0001})", "Transpose goes up to two octaves either way."},
             {R"({"track":"a-1","clip":"clip-7","semitones":2})", "No clip clip-7."},
             {R"({"track":"a-1","clip":"clip-1","semitones":"3"})",
              "invalid args `semitones` for command `transpose_clip`: invalid type: string \"3\", expected f64"}}) {
        EXPECT_EQ(t.rig.call("transpose_clip", args), refused_outcome(sentence)) << args;
    }
}

TEST(ClipRenders, TransposedNamesTakeTheNextFreeNumber) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // The take is recorded with the default of one channel, while the file made on the next line
    // has two.
    t.open("Gtr/Lead: 1", {take("take-1", "tone.wav", 1, 8000)}, {clip("clip-1", "take-1", 0, 0.5)});
    t.make("tone.wav", {"-r", "8000", "-c", "2", "synth", "1", "sine", "300", "sine", "500"});
    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":0.5})").ok);
    ASSERT_TRUE(t.rig.call("transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":0.5})").ok);
    // The slash and the colon become underscores and the decimal point a comma. Asking for the
    // same shift twice renders again under the next number; the first file is neither reused nor
    // overwritten.
    EXPECT_EQ(names_in(t.media), (std::set<std::string>{"tone.wav", "Gtr_Lead_ 1 transposed +0,5.wav",
                                                        "Gtr_Lead_ 1 transposed +0,5 (2).wav"}));
    // Two channels, although the source take's record says one: the count comes from the audio
    // that was read.
    EXPECT_EQ(t.track().takes.back().channels, 2u);
    EXPECT_EQ(soxi_report(t.media / "Gtr_Lead_ 1 transposed +0,5 (2).wav")->channels, "2");
}

TEST(ClipRenders, WarpPutsTheClicksOnTheSongsBeats) {
    RenderRig t;
    const auto aubio = base::testing::find_program("aubio");
    if (!t.sox || !aubio) GTEST_SKIP() << "sox or aubio is not installed";
    // A click every 0.6 s (100 BPM), the first 0.1 s into the take, the clip from 1.0 s with that
    // click on the song's beat at 1.1 s; the song runs at 120 BPM.
    t.open("Bass", {take("take-1", "clicks.wav", 3.0, 48000)}, {clip("clip-1", "take-1", 1.0, 3.0)});
    // One round is 0.1 s of silence, a click of 0.02 s and 0.48 s of silence, 0.6 s in all.
    // "repeat 4" plays it four more times, so there are five clicks in 3.0 s.
    t.make("clicks.wav", {"-r", "48000", "-c", "1", "synth", "0.02", "sine", "1000", "fade", "q", "0", "0.02", "0.018",
                          "pad", "0.1", "0.48", "repeat", "4"});
    // No audio device is needed: without an engine the song's own tempo map serves.
    const Outcome out = t.rig.call("warp_clip", R"({"track":"a-1","clip":"clip-1","bpm":100,"firstBeat":1.1})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::AudioTrack after = t.track();
    const project::Take& warped = after.takes.back();
    EXPECT_EQ(warped.file, "Bass warped from 100 BPM.wav");
    const project::AudioClip& c = *find_clip(after, "clip-1");
    EXPECT_EQ(c.take, warped.id);
    // Going from 100 to 120 BPM shortens everything by 100 / 120. The 0.1 s before the click
    // shrinks to about 0.083 s, so the clip must start at about 1.017 s for the click to stay at
    // 1.1 s. Its length goes from 3.0 to 2.5 s.
    EXPECT_NEAR(c.start, 1.1 - 0.1 * 100.0 / 120.0, 1e-9) << "the beat given stays where it was";
    EXPECT_NEAR(c.length, 3.0 * 100.0 / 120.0, 1e-9);
    const auto soxi = soxi_report(t.media / warped.file);
    ASSERT_TRUE(soxi);
    EXPECT_NEAR(std::stod(soxi->samples) / 48000.0, 3.0 * 100.0 / 120.0, 1.0 / 48000.0);

    const auto onsets = base::testing::program_output(*aubio, {"onset", "-i", t.media / warped.file});
    ASSERT_TRUE(onsets);
    std::istringstream lines(*onsets);
    std::vector<double> found;
    for (double x; lines >> x;) found.push_back(x);
    ASSERT_EQ(found.size(), 5u) << *onsets;
    EXPECT_NEAR(found[0], 0.1 * 100.0 / 120.0, 0.01);
    // Clicks 0.6 s apart come out at 0.6 * 100 / 120 = 0.5 s, one beat at 120 BPM. Checking each
    // gap, and not only the total length, shows that the stretch is even.
    for (std::size_t k = 1; k < found.size(); ++k) EXPECT_NEAR(found[k] - found[k - 1], 0.5, 0.01) << k;

    // With the engine running, its timeline serves.
    t.rig.run_engine();
    ASSERT_TRUE(t.rig.call("warp_clip", R"({"track":"a-1","clip":"clip-1","bpm":92.5,"firstBeat":1.0})").ok);
    EXPECT_EQ(t.track().takes.back().file, "Bass warped from 92,5 BPM.wav");
    for (const auto& [args, sentence] : std::vector<std::pair<std::string, std::string>>{
             {R"({"track":"a-1","clip":"clip-1","bpm":19.99,"firstBeat":1})",
              "Give the clip's tempo (20 to 400 BPM) and where a beat falls."},
             {R"({"track":"a-1","clip":"clip-9","bpm":120,"firstBeat":1})", "No clip clip-9."},
             {R"({"track":"a-4","clip":"clip-1","bpm":120,"firstBeat":1})", "No audio track a-4."}}) {
        EXPECT_EQ(t.rig.call("warp_clip", args), refused_outcome(sentence)) << args;
    }
}

// The tempo clip_tempo finds and the beat it names, handed to warp_clip as the page hands them:
// a clip whose first click sits on its start keeps its start, and its clicks fall on the song's
// beats (a first beat named a beat late would stretch the audio before it and move the clip).
TEST(ClipRenders, ClipTempoThenWarpKeepsAClipThatStartsOnAClick) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // A click every second (60 BPM), the first on the take's first sample; the clip plays it from
    // 1.0 s in a song at 120 BPM.
    t.open("Bass", {take("take-1", "clicks.wav", 8.0, 48000)}, {clip("clip-1", "take-1", 1.0, 7.5)});
    // A click of 0.02 s and 0.98 s of silence make one second. Played once and repeated seven
    // times, that fills the take's 8 s with no silence before the first click.
    t.make("clicks.wav", {"-r", "48000", "-c", "1", "synth", "0.02", "sine", "1000", "fade", "q", "0", "0.02", "0.018",
                          "pad", "0", "0.98", "repeat", "7"});
    const Outcome tempo = t.rig.call("clip_tempo", R"({"track":"a-1","clip":"clip-1"})");
    ASSERT_TRUE(tempo.ok) << tempo.json;
    const auto estimate = json::parse_text(tempo.json);
    ASSERT_TRUE(estimate);
    const double bpm = desktop::testing::number_at(*estimate, "bpm");
    const double first_beat = desktop::testing::number_at(*estimate, "firstBeat");
    EXPECT_NEAR(bpm, 60.0, 0.5);
    // The beat is given in song time, so the click on the take's first sample is at 1.0 s, where
    // the clip starts, and not at 0. warp_clip expects its firstBeat in the same terms.
    EXPECT_NEAR(first_beat, 1.0, 0.02);
    const Outcome warped = t.rig.call("warp_clip", R"({"track":"a-1","clip":"clip-1","bpm":)" + std::to_string(bpm) +
                                                       R"(,"firstBeat":)" + std::to_string(first_beat) + "}");
    ASSERT_TRUE(warped.ok) << warped.json;
    const project::AudioTrack after = t.track();
    const project::AudioClip& c = *find_clip(after, "clip-1");
    EXPECT_NEAR(c.start, 1.0, 0.02);
    // At 60 BPM the clip halves to 7.5 * 60 / 120 = 3.75 s. The estimated tempo is used in the
    // sum, so a small error in the estimate does not count against the warp.
    EXPECT_NEAR(c.length, 7.5 * bpm / 120.0, 0.05);
}

// A render refused by the clip check after its file was written takes the file away again.
TEST(ClipRenders, ARenderRefusedByTheClipCheckLeavesNoFile) {
    RenderRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // Two pairs of clips that already overlap: a change that leaves a pair fails the check.
    t.open("Bass", {take("take-1", "tone.wav", 5, 8000)},
           {clip("clip-1", "take-1", 0, 1), clip("clip-2", "take-1", 0.5, 1), clip("clip-3", "take-1", 3, 1),
            clip("clip-4", "take-1", 3.5, 1)});
    t.make("tone.wav", {"-r", "8000", "-c", "1", "synth", "5", "sine", "300"});
    // Transposing clip-1 leaves both pairs overlapping, so both are named, one after the other.
    // Joining clip-1 and clip-2 resolves the first pair and leaves only the second to complain
    // about. A refusal changes nothing, so both cases start from the same clips.
    for (const auto& [command, args, sentence] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"transpose_clip", R"({"track":"a-1","clip":"clip-1","semitones":2})",
              "a-1: clips clip-1 and clip-2 overlap a-1: clips clip-3 and clip-4 overlap"},
             {"join_clips", R"({"track":"a-1","clips":["clip-1","clip-2"]})", "a-1: clips clip-3 and clip-4 overlap"}}) {
        EXPECT_EQ(t.rig.call(command, args), refused_outcome(sentence)) << command;
        EXPECT_EQ(names_in(t.media), std::set<std::string>{"tone.wav"}) << command;
    }
}

TEST(ClipRenders, FileNames) {
    // Amounts carry their sign and are written out in full, so 1e-7 becomes +0,0000001 and not an
    // exponent. The last argument is the number of the name: 1 adds nothing, 3 adds " (3)".
    const struct {
        double amount;
        const char* transposed;
    } shifts[] = {{3, "Bass transposed +3.wav"}, {-12, "Bass transposed -12.wav"}, {0.5, "Bass transposed +0,5.wav"},
                  {-0.1, "Bass transposed -0,1.wav"}, {1e-7, "Bass transposed +0,0000001.wav"}};
    for (const auto& c : shifts) EXPECT_EQ(transposed_file_name("Bass", c.amount, 1), c.transposed) << c.amount;
    EXPECT_EQ(transposed_file_name("Gtr/Lead: 1", 0.5, 3), "Gtr_Lead_ 1 transposed +0,5 (3).wav");
    // Tempi are rounded to two decimals and lose their trailing zeros, so 99.999 becomes 100 and
    // 100.10 becomes 100,1. 87.125 and 87.375 have exact binary values and are true ties; they go
    // to the even digit, 87,12 and 87,38.
    const struct {
        double bpm;
        const char* warped;
    } tempi[] = {{120, "Bass warped from 120 BPM.wav"},   {92.5, "Bass warped from 92,5 BPM.wav"},
                 {87.333, "Bass warped from 87,33 BPM.wav"}, {99.999, "Bass warped from 100 BPM.wav"},
                 {87.125, "Bass warped from 87,12 BPM.wav"}, {87.375, "Bass warped from 87,38 BPM.wav"},
                 {100.10, "Bass warped from 100,1 BPM.wav"}};
    for (const auto& c : tempi) EXPECT_EQ(warped_file_name("Bass", c.bpm, 1), c.warped) << c.bpm;
    EXPECT_EQ(warped_file_name("Bass", 120, 2), "Bass warped from 120 BPM (2).wav");
}

}  // namespace

}  // namespace clip_render_commands_test
