/*
 * Turns made-up recordings into take files and checks which stretches become takes, where they
 * start and which samples they hold. Block marks tie samples in the spool to output frames, and
 * clock marks tie output frames to song time, where NaN means the transport is not playing. Most
 * tests go through build, which writes a fixture, reads its marks back and finishes the take;
 * others call the layout, splitting and writing steps directly. Fixture samples follow from frame
 * and channel, so a shift by one frame shows up.
 */
#include "dsp_oracles.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_build.hpp"
#include "python_oracle.hpp"
#include "spool_fixture.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::SpoolFixture;
using testing::take_samples;
using testing::write_spool_fixture;

using testing::kNaN;

struct Built {
    std::vector<RecordedTake> takes;
    std::vector<std::string> names;  // the files in the output folder
};

// Runs the path from spool files to take files, with the spool and the output in separate folders
// under root, so each call needs a root of its own. A failure is thrown because gtest's ASSERT
// macros cannot be used in a function that returns a value. Listing the output folder throws if it
// is missing, so the folder has to exist even when there is no take.
Built build(const SpoolFixture& fixture, const fs::path& root, double latency = 0.0) {
    const SpoolEntry entry = write_spool_fixture(fixture, root / "spool");
    const auto blocks = read_blocks_sidecar(entry);
    const auto clocks = read_clock_sidecar(entry);
    auto takes = finish_take(entry, blocks, clocks, latency, root / "out");
    if (!takes) throw std::runtime_error(takes.error());
    Built built{std::move(*takes), {}};
    for (const auto& e : fs::directory_iterator(root / "out")) built.names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets the tests compare whole lists.
    std::sort(built.names.begin(), built.names.end());
    return built;
}

TEST(TakeBuild, LayoutFollowsTheBlocksTheMarksSayTheFileHolds) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> marks;
        std::uint64_t file_frames;
        // Each piece is the output frame it starts at, the frame in the file and the length. With
        // marks 0, 256, 768 the step of 512 is two blocks of 256, so one was dropped: file frames
        // 0 to 511 stay at 0, and the 256 from file frame 512 move to output frame 768.
        std::vector<SpoolPiece> pieces;
        // False when the marks contradict each other and the samples are read as one run. In 0,
        // 256, 600 the second step is 344, which is no multiple of 256.
        bool from_marks;
    };
    const Case cases[] = {
        {"no block dropped", {0, 256, 512}, 768, {{0, 0, 768}}, true},
        {"one block dropped", {0, 256, 768}, 768, {{0, 0, 512}, {768, 512, 256}}, true},
        {"first mark late, three dropped", {100, 356, 1380}, 768, {{100, 0, 512}, {1380, 512, 256}}, true},
        {"samples past the last mark", {0, 256, 512}, 900, {{0, 0, 900}}, true},
        {"marks past the samples", {0, 512, 1024, 1536}, 1000, {{0, 0, 1000}}, true},
        {"blocks of two lengths", {0, 256, 600}, 768, {{0, 0, 768}}, false},
        {"marks that do not rise", {0, 256, 256}, 768, {{0, 0, 768}}, false},
        {"one mark", {64}, 300, {{64, 0, 300}}, true},
        {"no samples", {0, 256}, 0, {}, true},
        {"a mark at the last frame index", {std::numeric_limits<std::uint64_t>::max()}, 300, {}, true},
        {"marks that fall back to it", {std::numeric_limits<std::uint64_t>::max(), 0}, 300, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<BlockMark> blocks;
        // The time wraps for the largest mark, which is well defined for unsigned numbers, and the
        // expected pieces hold only frames.
        for (std::uint64_t m : c.marks) blocks.push_back({m, m * 1000});
        const SpoolLayout layout = spool_layout(blocks, c.file_frames);
        EXPECT_EQ(layout.pieces, c.pieces) << c.what;
        EXPECT_EQ(layout.from_marks, c.from_marks) << c.what;
    }
}

TEST(TakeBuild, SpoolsThatGiveNoTake) {
    TempFolder dir("take_build");
    struct Case {
        const char* what;
        SpoolFixture fixture;
    };
    SpoolFixture still;  // the transport never played
    still.blocks = 400;
    // A full second of playing in a single block, so a lack of length is not what rules out a take
    // here.
    SpoolFixture one_mark;
    one_mark.blocks = 1;
    one_mark.block = 48000;
    one_mark.song = [](std::uint64_t o) { return static_cast<double>(o) / 48000; };
    SpoolFixture short_stretch;  // plays for less than 0.1 s
    short_stretch.blocks = 400;
    // 2560 frames at 48000 Hz are about 0.053 s, under the 4800 that a take needs.
    short_stretch.song = [](std::uint64_t o) { return o >= 2560 && o < 5120 ? static_cast<double>(o) / 48000 : kNaN; };
    const Case cases[] = {{"still transport", still}, {"one block mark", one_mark}, {"short stretch", short_stretch}};
    int n = 0;
    for (const Case& c : cases) {
        const Built built = build(c.fixture, dir.path / std::to_string(n++));
        EXPECT_TRUE(built.takes.empty()) << c.what;
        EXPECT_TRUE(built.names.empty()) << c.what;
    }
    // Without clock marks there is nothing to align to.
    SpoolFixture lost = still;
    // The song plays throughout, so only the marks withheld below can be the cause of the empty
    // results. Both calls succeed with no takes; neither reports an error.
    lost.song = [](std::uint64_t o) { return static_cast<double>(o) / 48000; };
    const SpoolEntry entry = write_spool_fixture(lost, dir.path / "lost");
    auto takes = finish_take(entry, read_blocks_sidecar(entry), {}, 0.0, dir.path / "lost-out");
    ASSERT_TRUE(takes);
    EXPECT_TRUE(takes->empty());
    // Without block marks neither.
    takes = finish_take(entry, {}, read_clock_sidecar(entry), 0.0, dir.path / "lost-out");
    ASSERT_TRUE(takes);
    EXPECT_TRUE(takes->empty());
}

TEST(TakeBuild, ALoopPlayedTwiceGivesOneTakePerPass) {
    TempFolder dir("take_build");
    // At 48000 Hz the transport starts after 0.1 s and the loop lasts 2 s.
    constexpr std::uint64_t kStart = 4800, kLoop = 96000;
    SpoolFixture loop;
    loop.channels = {1, 4};
    // Integer division gives 778 blocks, or 199168 frames. The third pass starts at 196800, so it
    // holds 2368 frames, fewer than 4800.
    loop.blocks = (kStart + 2 * kLoop + 2560) / 256;
    loop.song = SpoolFixture::looping(kStart, kLoop, 48000);
    // The frames where song time breaks off: the start and each return to the loop's beginning.
    loop.jumps = {kStart, kStart + kLoop, kStart + 2 * kLoop};
    // Half a frame of latency keeps every input frame clear of the marks' own frames.
    const Built built = build(loop, dir.path, 0.5 / 48000);
    // The third pass had just begun when the recording stopped: too short for a take.
    ASSERT_EQ(built.takes.size(), 2u);
    // Inputs are numbered from 1 in file names, so channels 1 and 4 appear as 2 and 5.
    EXPECT_EQ(built.names, (std::vector<std::string>{"take-1 pass 1 input 2.wav", "take-1 pass 1 input 5.wav",
                                                     "take-1 pass 2 input 2.wav", "take-1 pass 2 input 5.wav"}));
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const RecordedTake& take = built.takes[pass];
        EXPECT_EQ(take.frames, kLoop);
        EXPECT_NEAR(take.position, 0.5 / 48000, 1e-9);
        EXPECT_EQ(take.channels, (std::vector<std::uint16_t>{1, 4}));
        EXPECT_EQ(take.sample_rate, 48000u);
        EXPECT_EQ(take.dropouts, 0u);
        ASSERT_EQ(take.files.size(), 2u);
        EXPECT_EQ(take.files[1], dir.path / "out" / ("take-1 pass " + std::to_string(pass + 1) + " input 5.wav"));
        const auto samples = take_samples(take.files[1], 48000);
        ASSERT_TRUE(samples);
        ASSERT_EQ(samples->size(), kLoop);
        // With half a frame of latency, input frame 4800 matches output 4799.5, before the start,
        // so the first pass begins at 4801 with song position 0.5 frames. The second begins one
        // loop later, at 100801.
        const std::uint64_t first = kStart + pass * kLoop + 1;
        EXPECT_EQ((*samples)[0], loop.sample(first, 4));
        EXPECT_EQ(samples->back(), loop.sample(first + kLoop - 1, 4));
    }
}

TEST(TakeBuild, SegmentLengthAndToleranceEdges) {
    struct Case {
        const char* what;
        std::uint64_t playing;  // frames the transport plays from output frame 25600
        double step;            // the song jumps by this at output frame 25600 + 24000
        std::vector<std::uint64_t> frames;  // of the takes
    };
    // The shortest take is 0.1 s, 4800 frames at this rate. Song time may drift from a steady run
    // by a small amount in either direction: 0.0009 s is let through and 0.0011 s splits the 48000
    // frames at the jump into two takes of 24000.
    const Case cases[] = {
        {"4,799 frames are dropped", 4799, 0.0, {}},
        {"4,800 frames stay", 4800, 0.0, {4800}},
        {"a step of 0.0009 s stays in the segment", 48000, 0.0009, {48000}},
        {"a step of 0.0011 s starts a new one", 48000, 0.0011, {24000, 24000}},
        {"a step back of 0.0011 s too", 48000, -0.0011, {24000, 24000}},
    };
    TempFolder dir("take_build");
    int n = 0;
    for (const Case& c : cases) {
        constexpr std::uint64_t kStart = 25600, kJump = kStart + 24000;
        SpoolFixture f;
        // The 40 extra blocks keep recording after the transport stops, so the stretch ends at the
        // stop and not at the end of the file.
        f.blocks = (kStart + c.playing) / 256 + 40;
        // The lambda refers to the loop's own case, so the fixture must not outlive this turn.
        f.song = [&](std::uint64_t o) {
            if (o < kStart || o >= kStart + c.playing)
                return static_cast<double>(kNaN);
            return static_cast<double>(o - kStart) / 48000 + (o >= kJump ? c.step : 0.0);
        };
        f.jumps = {kStart, kJump, kStart + c.playing};
        const Built built = build(f, dir.path / std::to_string(n++), 0.5 / 48000);
        std::vector<std::uint64_t> frames;
        for (const RecordedTake& t : built.takes) frames.push_back(t.frames);
        EXPECT_EQ(frames, c.frames) << c.what;
    }
}

TEST(TakeBuild, LatencyMatchesEachInputFrameToAnEarlierOutputFrame) {
    TempFolder dir("take_build");
    SpoolFixture f;
    // Capture begins at output frame 48000, so frame numbers and positions in the file differ, and
    // a mix-up of the two would show.
    f.first_frame = 48000;
    f.blocks = 400;
    f.song = [](std::uint64_t o) { return 2.0 + static_cast<double>(o) / 48000; };
    const Built plain = build(f, dir.path / "plain", 0.5 / 48000);
    const Built late = build(f, dir.path / "late", 0.01 + 0.5 / 48000);
    ASSERT_EQ(plain.takes.size(), 1u);
    ASSERT_EQ(late.takes.size(), 1u);
    // The clock marks begin with the capture, so compensation starts the take 480 input frames in,
    // where the song stood where it had stood 480 frames before without it.
    const auto plain_samples = take_samples(plain.takes[0].files[0], 48000);
    const auto late_samples = take_samples(late.takes[0].files[0], 48000);
    ASSERT_TRUE(plain_samples && late_samples);
    EXPECT_EQ((*plain_samples)[0], f.sample(48001, 0));
    // Input 48481 less 480.5 frames of latency is output 48000.5, the same point that input 48001
    // reaches with half a frame. Both takes therefore share a position but begin with different
    // samples.
    EXPECT_EQ((*late_samples)[0], f.sample(48001 + 480, 0));
    EXPECT_NEAR(plain.takes[0].position, late.takes[0].position, 1e-9);
    EXPECT_EQ(late.takes[0].latency, 0.01 + 0.5 / 48000);
    // Both takes end with the recording, so the later start costs exactly 480 frames.
    EXPECT_EQ(plain.takes[0].frames - late.takes[0].frames, 480u);
}

// Marks 0, 256 and 768 over 3 × 256 frames: the block at 512 was dropped by a full ring.
TEST(TakeBuild, ADroppedBlockBecomesSilenceAndLaterAudioKeepsItsPlace) {
    TempFolder dir("take_build");
    SpoolFixture f;
    f.rate = 2000;  // 0.1 s is 200 frames here
    // One frame at 2000 Hz lasts 500000 ns; the times in the marks have to agree with the rate.
    f.ns_per_frame = 500000;
    f.blocks = 4;
    f.dropped = {2};
    f.song = [](std::uint64_t o) { return static_cast<double>(o) / 2000; };
    const Built built = build(f, dir.path);
    ASSERT_EQ(built.takes.size(), 1u);
    // The file holds 768 frames, and the take is 1024 long because the lost 256 are counted in.
    EXPECT_EQ(built.takes[0].frames, 1024u);
    EXPECT_EQ(built.takes[0].position, 0.0);

    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with scipy is not installed";
    // scipy reads the WAV independently of the library. On channel 0 each sample equals its frame
    // number, so audio closed up over the gap would fail the last check.
    EXPECT_EQ(testing::run_python_script(*python, dir.path / "out", R"(
import numpy as np
from scipy.io import wavfile
rate, x = wavfile.read('take-1 pass 1 input 1.wav')
assert rate == 2000 and x.dtype == np.float32 and x.shape == (1024,), (rate, x.dtype, x.shape)
n = np.arange(1024, dtype=np.float32)
assert np.array_equal(x[:512], n[:512])
assert not x[512:768].any(), 'the dropped block is silence'
assert np.array_equal(x[768:], n[768:]), 'later audio sits at its song position'
)"),
              0);
}

TEST(TakeBuild, BlockMarksOfTwoLengthsAreReadAsOneUnbrokenRun) {
    TempFolder dir("take_build");
    const SpoolEntry entry = write_spool_fixture(SpoolFixture{.blocks = 40}, dir.path);
    // Marks every 300 frames over 256-frame blocks: no one block length fits them.
    std::vector<BlockMark> blocks;
    // 300 frames at 48000 Hz last 6250000 ns, so times and frames agree. The marks run up to frame
    // 11700, while the file ends after 40 × 256 = 10240 frames, and the take has that length.
    for (std::uint64_t b = 0; b < 40; ++b) blocks.push_back({b * 300, 1'000'000'000 + b * 6'250'000});
    const std::vector<ClockMark> clocks = {{0, 1'000'000'000, 0.0}, {12000, 1'250'000'000, 0.25}};
    auto takes = finish_take(entry, blocks, clocks, 0.0, dir.path / "out");
    ASSERT_TRUE(takes) << takes.error();
    ASSERT_EQ(takes->size(), 1u);
    EXPECT_EQ((*takes)[0].frames, 40u * 256);
    const auto samples = take_samples((*takes)[0].files[0], 48000);
    ASSERT_TRUE(samples);
    // Samples that equal their index show that nothing was inserted or moved; every 997th is
    // enough to notice.
    for (std::size_t i = 0; i < samples->size(); i += 997) EXPECT_EQ((*samples)[i], static_cast<float>(i));
}

TEST(TakeBuild, WritingPastTheEndOfTheSamplesStopsThere) {
    TempFolder dir("take_build");
    SpoolFixture f;
    f.channels = {0, 1};
    f.blocks = 10;
    const SpoolEntry entry = write_spool_fixture(f, dir.path);
    const std::vector<fs::path> files = {dir.path / "a.wav", dir.path / "b.wav"};
    // Asks for 2560 frames from frame 2000 of a spool that holds 2560, so 560 are left to write.
    // Files pair with channels by order, which makes b.wav channel 1.
    ASSERT_TRUE(write_take_from_spool(entry, 2000, spool_frame_count(entry), files));
    const auto b = take_samples(files[1], 48000);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 560u);
    EXPECT_EQ(b->front(), f.sample(2000, 1));
    EXPECT_EQ(b->back(), f.sample(2559, 1));

    struct Refusal {
        const char* what;
        SpoolEntry entry;
        std::vector<fs::path> files;
        std::string error;
    };
    // Same folder, but a stem for which no sample file exists.
    SpoolEntry missing = entry;
    missing.stem = "take-2";
    const Refusal refusals[] = {
        {"one path for two channels", entry, {files[0]}, "One file per channel."},
        {"no sample file", missing, files,
         "Could not read the recording: No such file or directory (os error 2)"},
        {"a file that cannot be made", entry, {files[0], dir.path / "no" / "c.wav"},
         "Could not write " + (dir.path / "no" / "c.wav").string() + ": No such file or directory (os error 2)"},
    };
    for (const Refusal& r : refusals) {
        auto written = write_take_from_spool(r.entry, 0, 10, r.files);
        ASSERT_FALSE(written) << r.what;
        EXPECT_EQ(written.error(), r.error) << r.what;
    }
    // More samples than a take file's buffer holds, into a device that is always full.
    if (fs::exists("/dev/full")) {
        SpoolFixture big;
        big.blocks = 1100;
        const SpoolEntry large = write_spool_fixture(big, dir.path / "big");
        auto full = write_take_from_spool(large, 0, spool_frame_count(large), std::vector<fs::path>{"/dev/full"});
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error(), "Writing the take failed (disk full?): No space left on device (os error 28)");
    }
    // The spool's sample file stands where a folder is needed. There are no clock marks, so no
    // take could come out, yet the folder's failure is still reported.
    auto folder = finish_take(entry, read_blocks_sidecar(entry), {}, 0.0, dir.path / "take-1.f32" / "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Could not create " + (dir.path / "take-1.f32" / "x").string() +
                                  ": Not a directory (os error 20)");
}

// A crash can leave marks that say anything: a frame index near 2^64 must not make the search
// or the cutting walk through frames the file does not hold.
TEST(TakeBuild, HugeFrameIndicesStayWithinTheFile) {
    TempFolder dir("take_build");
    const SpoolEntry entry = write_spool_fixture(SpoolFixture{.blocks = 8}, dir.path);
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 100;
    const std::vector<BlockMark> blocks = {{0, 0}, {huge, huge}};
    const std::vector<ClockMark> clocks = {{0, 0, kNaN}, {huge, huge, 1.0}};
    // Song time is NaN at the first mark and known only at the huge one, far beyond the 2048
    // frames held, so there is no stretch to cut.
    EXPECT_TRUE(split_take_segments(clocks, blocks, 48000, 0.0, 2048).empty());
    // Here the song position is known from frame 0, so a segment may exist, but at most one.
    const std::vector<ClockMark> playing = {{0, 0, 0.0}, {huge / 2, huge / 2, 0.0}};
    EXPECT_TRUE(split_take_segments(playing, blocks, 1000, 0.0, 2048).size() <= 1);
    auto takes = finish_take(entry, blocks, playing, 0.0, dir.path / "out");
    ASSERT_TRUE(takes);
    // 8 blocks of 256 are 2048 frames, and no take may be longer than that, whatever the marks
    // claim.
    for (const RecordedTake& t : *takes) EXPECT_LE(t.frames, 2048u);
}

}  // namespace
}  // namespace ortle::audio
