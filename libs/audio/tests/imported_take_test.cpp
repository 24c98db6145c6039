// WAV files imported as takes: the copy's name (number, stem, clashes), its 32-bit float form
// checked with soxi, the take and its clip over existing clips, and the refusals, after which no
// copy is left behind.

#include "ortle/audio/wav/imported_take.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_wav.hpp"

namespace ortle::audio {
namespace {

namespace bt = base::testing;
using testing::write_float_wav;
namespace fs = std::filesystem;

// One audio track "a-1" without clips. Ids count from one and file names from zero, so two takes
// are take-1 in old0.wav and take-2 in old1.wav. Those files are not created; the number of takes
// is what the import's numbering is tested against.
project::Arrangement with_takes(std::size_t takes) {
    project::Arrangement a;
    project::AudioTrack track;
    track.id = "a-1";
    track.name = "Gtr";
    for (std::size_t i = 0; i < takes; ++i) {
        project::Take t;
        t.id = "take-" + std::to_string(i + 1);
        t.file = "old" + std::to_string(i) + ".wav";
        t.length = 100.0;
        t.sample_rate = 48000;
        track.takes.push_back(t);
    }
    a.audio_tracks.push_back(track);
    return a;
}

TEST(ImportStem, NamesOfTheCopy) {
    // Only the last extension goes. A name that is just ".wav" has no extension to remove, a path
    // ending in a slash has no file name and falls back to "import", and a byte that is not valid
    // UTF-8 becomes U+FFFD, whose bytes are EF BF BD.
    const struct {
        fs::path chosen;
        std::string stem;
    } cases[] = {
        {"/music/riff.wav", "riff"},
        {"/music/riff.take.wav", "riff.take"},
        {"/music/.wav", ".wav"},
        {"/music/", "import"},
        {"/music/bad\xff.wav", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(import_stem(c.chosen), c.stem) << c.chosen;
}

TEST(ImportAudio, CopyTakeAndClip) {
    // The sox programs write the source and inspect the copy, so the result is not judged by the
    // library's own WAV code.
    const auto sox = bt::find_program("sox");
    const auto soxi = bt::find_program("soxi");
    if (!sox || !soxi) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder temp("import_audio");
    const fs::path media = temp.path / "Song Audio";
    const fs::path riff = temp.path / "riff.wav";
    // One second of 24-bit stereo at 44.1 kHz.
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", "-n", "-r", "44100", "-c", "2", "-b", "24", riff, "synth", "1", "sine",
                                     "440"}),
              0);
    // Two takes already exist, so the copy must be numbered 003 and the take must be take-3.
    project::Arrangement a = with_takes(2);
    project::AudioClip old;
    old.id = "clip-1";
    old.take = "take-1";
    old.length = 3.0;
    a.audio_tracks[0].clips.push_back(old);

    // The media folder does not exist yet, so the import has to create it. The start of -3 is
    // there to be clamped.
    auto name = import_audio_op(a, "a-1", riff, -3.0, media);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "003 riff.wav");
    // Each flag makes soxi print one property followed by a newline. The source's rate and
    // channels stay as they were, while its 24-bit samples become 32-bit float.
    for (const auto& [flag, want] : std::vector<std::pair<std::string, std::string>>{
             {"-t", "wav"}, {"-b", "32"}, {"-r", "44100"}, {"-c", "2"}, {"-e", "Floating Point PCM"}}) {
        const auto out = bt::program_output(*soxi, {flag, media / *name});
        ASSERT_TRUE(out) << flag;
        EXPECT_EQ(*out, want + "\n") << flag;
    }
    const auto seconds = bt::program_output(*sox, {"--i", "-D", media / *name});
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(std::stod(*seconds), 1.0, 1e-6);

    const project::AudioTrack& track = a.audio_tracks[0];
    const project::Take& take = track.takes.back();
    EXPECT_EQ(take.id, "take-3");
    EXPECT_EQ(take.file, "003 riff.wav");
    EXPECT_EQ(take.start, 0.0) << "a negative start is clamped";
    EXPECT_NEAR(take.length, 1.0, 1e-9);
    EXPECT_EQ(take.sample_rate, 44100u);
    EXPECT_EQ(take.channels, 2u);
    EXPECT_FALSE(take.ai);
    // The take remembers the path that was chosen, while its file field holds the copy's name
    // without a folder.
    EXPECT_EQ(take.source, project::TakeSource(project::ImportedTake{riff.string()}));
    // The old clip is cut out of [0, 1]: it now starts where the import ends.
    ASSERT_EQ(track.clips.size(), 2u);
    // The new clip comes first because the old one now starts later. The old clip keeps its id
    // through the cut.
    EXPECT_EQ(track.clips[0].take, "take-3");
    EXPECT_NEAR(track.clips[0].length, 1.0, 1e-9);
    EXPECT_EQ(track.clips[1].id, "clip-1");
    EXPECT_NEAR(track.clips[1].start, 1.0, 1e-9);

    // Again: the next number; with that name taken, the counter.
    write_float_wav(media / "005 riff.wav", 8000, 1, {0.5f});
    auto second = import_audio_op(a, "a-1", riff, 5.0, media);
    ASSERT_TRUE(second) << second.error();
    // This is the fourth take, so the existing "005 riff.wav" does not clash yet.
    EXPECT_EQ(*second, "004 riff.wav");
    // Now both "005 riff.wav" and "005 riff (2).wav" are taken, and the fifth take has to go on to
    // (3).
    write_float_wav(media / "005 riff (2).wav", 8000, 1, {0.5f});
    auto third = import_audio_op(a, "a-1", riff, 7.0, media);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(*third, "005 riff (3).wav");
    auto kept = read_take_audio((media / "005 riff.wav").string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->samples, std::vector<float>{0.5f}) << "a file of that name is never overwritten";
}

TEST(ImportAudio, NumbersGrowPastThreeDigits) {
    bt::TempFolder temp("import_audio");
    const fs::path riff = temp.path / "riff.wav";
    write_float_wav(riff, 8000, 1, std::vector<float>(800, 0.25f));
    // Three digits are a minimum width, not a limit: after 999 takes the number is 1000 and
    // nothing is cut off or wrapped.
    project::Arrangement a = with_takes(999);
    a.audio_tracks[0].clips.clear();
    auto name = import_audio_op(a, "a-1", riff, 0.0, temp.path / "media");
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "1000 riff.wav");
}

TEST(ImportAudio, RefusalsLeaveNoCopy) {
    bt::TempFolder temp("import_audio");
    const fs::path media = temp.path / "media";
    const fs::path riff = temp.path / "riff.wav";
    const fs::path empty = temp.path / "empty.wav";
    write_float_wav(riff, 8000, 1, std::vector<float>(800, 0.25f));
    write_float_wav(empty, 8000, 1, {});
    const fs::path blocked = temp.path / "file";
    // A regular file stands where a parent folder would be needed, so creating "file/media" fails
    // with error 20, whoever runs the test.
    std::ofstream(blocked) << "x";
    const fs::path missing = temp.path / "gone.wav";
    // The cases fail at different stages. The last one has a good source and folder and fails on
    // the track, so the copy already written must be removed again.
    const struct {
        const char* what;
        fs::path chosen;
        std::string track;
        fs::path media;
        std::string sentence;
    } cases[] = {
        {"no such file", missing, "a-1", media,
         "Could not read " + missing.string() + ": No such file or directory (os error 2)"},
        {"no samples", empty, "a-1", media, "That WAV file is empty."},
        {"a media folder that cannot be made", riff, "a-1", blocked / "media",
         "Could not create " + (blocked / "media").string() + ": Not a directory (os error 20)"},
        {"no such track, after the copy", riff, "a-9", media, "No audio track a-9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project::Arrangement a = with_takes(0);
        // A full copy, so that the comparison after the refusal would notice a change in any
        // compared part of the arrangement, not just in its takes.
        const project::Arrangement before = a;
        auto name = import_audio_op(a, c.track, c.chosen, 0.0, c.media);
        ASSERT_FALSE(name);
        EXPECT_EQ(name.error(), c.sentence);
        EXPECT_TRUE(a == before);
        // A refusal may come before the folder is made or after it. The folder itself may remain,
        // but it must be empty.
        if (fs::exists(media)) {
            EXPECT_TRUE(fs::is_empty(media));
        }
    }
}

}  // namespace
}  // namespace ortle::audio
