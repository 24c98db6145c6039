#include "ortle/project/clips/recorded_takes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "small_disk.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

namespace fs = std::filesystem;

Take take_at(std::string id, double start, double length, std::string file = "t.wav") {
    Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.start = start;
    t.length = length;
    t.sample_rate = 48000;
    return t;
}
AudioClip clip_of(std::string id, std::string take, double start, double offset, double length, double fade = 0.01) {
    AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take);
    c.start = start;
    c.offset = offset;
    c.length = length;
    c.fade_in = c.fade_out = fade;
    return c;
}
Arrangement one_track(std::string name = "Bass") {
    Arrangement a;
    AudioTrack t;
    t.id = "a-1";
    t.name = std::move(name);
    a.audio_tracks = {t};
    return a;
}

TEST(RecordedTakes, TimestampsAndSafeNames) {
    EXPECT_EQ(utc_timestamp(1709622489), "2024-03-05T07:08:09Z");
    EXPECT_EQ(utc_timestamp(-5), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_timestamp(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(utc_timestamp().size(), 20u);
    EXPECT_EQ(file_safe_name("Lead: Gtr/1"), "Lead_ Gtr_1");
    EXPECT_EQ(file_safe_name("Café 2-b"), "Café 2-b");
    EXPECT_EQ(file_safe_name("ギター\t.x"), "ギター__x");
    EXPECT_EQ(file_safe_name("a\xff" "b"), "a_b");
}

TEST(RecordedTakes, FreeSampleNames) {
    base::testing::TempFolder temp("sample_names");
    std::ofstream(temp.path / "Sample - My Riff _2.wav") << "x";
    const struct {
        const char* source;
        const char* name;
    } cases[] = {
        {"/in/My Riff #2.wav", "Sample - My Riff _2 2.wav"},
        {"/in/Kick (hard)-1_b.wav", "Sample - Kick (hard)-1_b.wav"},
        {"/in/Тарелка.flac", "Sample - Тарелка.wav"},
        {"/in/a\xff" "b.wav", "Sample - a_b.wav"},
        {"/in/", "Sample - sample.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(free_sample_name(temp.path, c.source), c.name) << c.source;
    std::ofstream(temp.path / "Sample - My Riff _2 2.wav") << "x";
    EXPECT_EQ(free_sample_name(temp.path, "My Riff #2.wav"), "Sample - My Riff _2 3.wav");
}

TEST(RecordedTakes, ACompCutsTheClipsUnderItsRange) {
    Arrangement a = one_track();
    auto& track = a.audio_tracks[0];
    track.takes = {take_at("take-1", 0, 10), take_at("take-2", 0, 10)};
    track.clips = {clip_of("clip-7", "take-1", 1, 1, 8)};
    ASSERT_TRUE(comp_range_op(a, "a-1", "take-2", 3, 5));
    const auto& clips = a.audio_tracks[0].clips;
    ASSERT_EQ(clips.size(), 3u);
    // The left piece keeps its id, the right piece gets m + 1 and the comp m + 2.
    AudioClip left = clip_of("clip-7", "take-1", 1, 1, 2, 0.01);
    left.fade_out = 0.005;
    EXPECT_EQ(clips[0], left);
    AudioClip right = clip_of("clip-8", "take-1", 5, 5, 4, 0.01);
    right.fade_in = 0.005;
    EXPECT_EQ(clips[2], right);
    AudioClip comp = clip_of("clip-9", "take-2", 3, 3, 2, 0.005);
    EXPECT_EQ(clips[1], comp);

    // A comp of 4 ms fades 2 ms at each end; one outside the take is refused, nothing changed.
    ASSERT_TRUE(comp_range_op(a, "a-1", "take-2", 9.996, 20));
    EXPECT_NEAR(a.audio_tracks[0].clips.back().fade_in, 0.002, 1e-12);
    const Arrangement before = a;
    auto outside = comp_range_op(a, "a-1", "take-2", 10.0005, 12);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "That range is outside the take.");
    EXPECT_EQ(comp_range_op(a, "a-1", "take-9", 0, 1).error(), "No take take-9.");
    EXPECT_EQ(comp_range_op(a, "a-2", "take-2", 0, 1).error(), "No audio track a-2.");
    EXPECT_EQ(a, before);
}

// Comps whose edges fall less than two cut fades (10 ms) from a clip's edges: no piece shorter
// than that stays in the lane, while a piece of exactly that does.
TEST(RecordedTakes, ACompLeavesNoSliverOfTheClipBelow) {
    constexpr double sample = 1.0 / 48000;
    struct Case {
        const char* name;
        double from, to;
        std::size_t clips;  // after the comp, the comp included
    };
    const Case cases[] = {
        {"0.4 µs after the clip's start", 4e-7, 5, 2},
        {"0.6 µs before the clip's end", 5, 10 - 6e-7, 2},
        {"both", 2e-7, 10 - 2e-7, 1},
        {"one whole sample after the start", sample, 5, 2},
        {"one sample before the end", 5, 10 - sample, 2},
        {"15 samples after the start", 15 * sample, 5, 2},
        {"16 samples after the start", 16 * sample, 5, 2},
        {"16 samples before the end", 5, 10 - 16 * sample, 2},
        {"479 samples after the start", 479 * sample, 5, 2},
        {"480 samples (two cut fades) after the start", 480 * sample, 5, 3},
        {"480 samples before the end", 5, 10 - 480 * sample, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a = one_track();
        auto& track = a.audio_tracks[0];
        track.takes = {take_at("take-1", 0, 10), take_at("take-2", 0, 10)};
        track.clips = {clip_of("clip-1", "take-1", 0, 0, 10)};
        ASSERT_TRUE(comp_range_op(a, "a-1", "take-2", c.from, c.to));
        const auto& clips = a.audio_tracks[0].clips;
        EXPECT_EQ(clips.size(), c.clips);
        for (const AudioClip& clip : clips) EXPECT_GE(clip.length, 480 * sample * (1 - 1e-9)) << clip.id;
    }
}

}  // namespace

namespace recorded_takes_test {

// What the lane plays around a frame, as the engine mixes its clips: every take is a 440 Hz tone
// of its own phase, each clip faded in and out over quarter sines. Returns the largest step
// between neighbouring frames of [from, to).
double largest_step_played(const std::vector<AudioClip>& clips, const std::vector<Take>& takes, double rate,
                           std::int64_t from, std::int64_t to) {
    constexpr double pi = 3.14159265358979323846;
    const double omega = 2 * pi * 440 / rate;
    double last = 0, largest = 0;
    for (std::int64_t n = from; n < to; ++n) {
        double y = 0;
        for (const AudioClip& clip : clips) {
            const auto first = static_cast<std::int64_t>(std::ceil(clip.start * rate));
            const auto end = static_cast<std::int64_t>(std::ceil((clip.start + clip.length) * rate));
            if (n < first || n >= end) continue;
            const auto take = std::find_if(takes.begin(), takes.end(), [&](const Take& k) { return k.id == clip.take; });
            const double phase = static_cast<double>(take - takes.begin()) * 1.7;
            const double c = static_cast<double>(n) / rate - clip.start;
            const double source = static_cast<double>(std::llround(clip.offset * rate) + std::llround(rate * c));
            double fade = 1;
            if (clip.fade_in > 0 && c < clip.fade_in) fade *= std::sin(std::clamp(c / clip.fade_in, 0.0, 1.0) * pi / 2);
            if (clip.fade_out > 0 && clip.length - c < clip.fade_out)
                fade *= std::sin(std::clamp((clip.length - c) / clip.fade_out, 0.0, 1.0) * pi / 2);
            y += std::sin(omega * source + phase) * fade;
        }
        if (n > from) largest = std::max(largest, std::abs(y - last));
        last = y;
    }
    return largest;
}

}  // namespace recorded_takes_test

namespace {

// Takes recorded run after run at random places, many of them a few samples from the edges of
// the clips already there (one sample before the last take's end, one after its start, on the
// same sample): after every placement no clip is shorter than two cut fades, the new take plays
// over its whole range, the clips never overlap, every place that played before still plays but
// for gaps shorter than two fades where a piece too short went, and at every seam the largest
// step between played samples is no more than the tone's own step plus what a whole 5 ms fade
// adds at full level (a piece of a few samples squeezes its fades into a tick several times that).
TEST(RecordedTakes, RunAfterRunLeavesNoClipShorterThanASampleGroup) {
    constexpr double rate = 48000;
    constexpr double group = 480 / rate;
    constexpr double pi = 3.14159265358979323846;
    const double own_step = 2 * std::sin(pi * 440 / rate);
    const double seam_step = own_step + std::sin(pi / 2 / (0.005 * rate)) + 1e-9;
    std::mt19937 random(190);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        Arrangement a = one_track();
        std::vector<std::pair<double, double>> edges;  // of every take placed
        for (int run = 0; run < 6; ++run) {
            // In samples: anywhere in 0..10 s, or within 20 samples of an earlier take's edge.
            std::int64_t start = std::uniform_int_distribution<std::int64_t>(0, 480000)(random);
            if (!edges.empty() && random() % 4 != 0) {
                const auto& [s, e] = edges[random() % edges.size()];
                const double edge = random() % 2 == 0 ? s : e;
                start = std::llround(edge * rate) + std::uniform_int_distribution<std::int64_t>(-20, 20)(random);
            }
            start = std::max<std::int64_t>(start, 0);
            std::int64_t frames = std::uniform_int_distribution<std::int64_t>(480, 240000)(random);
            if (!edges.empty() && random() % 3 == 0) {
                // Ends within 20 samples of an earlier edge.
                const auto& [s, e] = edges[random() % edges.size()];
                const std::int64_t end = std::llround((random() % 2 == 0 ? s : e) * rate) +
                                         std::uniform_int_distribution<std::int64_t>(-20, 20)(random);
                if (end - start >= 480) frames = end - start;
            }
            const Arrangement before = a;
            const double at = static_cast<double>(start) / rate;
            const double length = static_cast<double>(frames) / rate;
            auto added = add_take(a, "a-1", "t.wav", at, length, 48000, 1, RecordedTake{}, std::nullopt);
            ASSERT_TRUE(added) << added.error();
            edges.emplace_back(at, at + length);
            const auto& clips = a.audio_tracks[0].clips;
            for (std::size_t i = 0; i < clips.size(); ++i) {
                ASSERT_GE(clips[i].length, group * (1 - 1e-9)) << clips[i].id << " run " << run;
                if (i > 0) {
                    ASSERT_LE(clips[i - 1].start + clips[i - 1].length, clips[i].start + 1e-9);
                }
            }
            const auto comp = std::find_if(clips.begin(), clips.end(), [&](const AudioClip& c) { return c.take == *added; });
            ASSERT_NE(comp, clips.end());
            EXPECT_NEAR(comp->start, at, 1e-12);
            EXPECT_NEAR(comp->length, length, 1e-12);
            for (const AudioClip& clip : clips) {
                for (const double edge : {clip.start, clip.start + clip.length}) {
                    const std::int64_t at_edge = std::llround(edge * rate);
                    const double step =
                        recorded_takes_test::largest_step_played(clips, a.audio_tracks[0].takes, rate, at_edge - 300, at_edge + 300);
                    ASSERT_LE(step, seam_step) << "at " << edge << " s, " << step / own_step << " times the tone's step";
                }
            }
            // What played before still plays, within two fades of every edge.
            for (const AudioClip& old : before.audio_tracks[0].clips) {
                for (double x = old.start + group; x < old.start + old.length - group; x += 0.003) {
                    const bool covered = std::any_of(clips.begin(), clips.end(), [&](const AudioClip& c) {
                        return c.start - group <= x && x < c.start + c.length + group;
                    });
                    ASSERT_TRUE(covered) << x;
                }
            }
        }
    }
}

// A take placed a fraction of a sample after a grid point (the clock fit's microseconds) starts
// on it, and its comp covers the take below from there without a sliver.
TEST(RecordedTakes, ATakeStartsOnItsSampleGrid) {
    Arrangement a = one_track();
    auto& track = a.audio_tracks[0];
    track.takes = {take_at("take-1", 0, 10)};
    track.clips = {clip_of("clip-1", "take-1", 0, 0, 10)};
    auto added = add_take(a, "a-1", "b.wav", 3e-7, 4.0, 48000, 1, RecordedTake{}, std::nullopt);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(a.audio_tracks[0].takes.back().start, 0.0);
    auto later = add_take(a, "a-1", "c.wav", 2.0 + 0.4 / 48000, 1.0, 48000, 1, RecordedTake{}, std::nullopt);
    ASSERT_TRUE(later) << later.error();
    EXPECT_DOUBLE_EQ(a.audio_tracks[0].takes.back().start * 48000, 96000.0);
    for (const AudioClip& clip : a.audio_tracks[0].clips) EXPECT_GE(clip.length, 1.0 / 48000) << clip.id;
}

struct Recording {
    base::testing::TempFolder temp{"recorded-takes"};
    fs::path pass(const std::string& name) {
        const fs::path p = temp.path / "incoming" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << name;
        return p;
    }
    fs::path media() const { return temp.path / "Riff Audio"; }
};

TEST(RecordedTakes, APassIsMovedNamedAndPlaced) {
    Recording r;
    Arrangement a = one_track("Bass");
    Arrangement other = one_track("x");
    for (int i = 1; i <= 5; ++i) a.audio_tracks[0].takes.push_back(take_at("take-" + std::to_string(i * 2), 0, 1));
    a.audio_tracks[0].clips = {clip_of("clip-1", "take-2", 0, 0, 1, 0.0)};
    fs::create_directories(r.media());
    std::ofstream(r.media() / "006 Bass.wav") << "older";
    const fs::path pass = r.pass("p1.wav");
    auto placed = place_recorded_take(a, "a-1", pass, 96000, 48000, -1.5, r.media(), std::nullopt);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_TRUE(*placed);
    EXPECT_FALSE(fs::exists(pass));
    EXPECT_TRUE(fs::exists(r.media() / "006 Bass (2).wav"));
    const Take& take = a.audio_tracks[0].takes.back();
    EXPECT_EQ(take.id, "take-11");
    EXPECT_EQ(take.file, "006 Bass (2).wav");
    EXPECT_EQ(take.start, 0.0);  // a start before the song's is 0
    EXPECT_EQ(take.length, 2.0);
    EXPECT_EQ(take.channels, 1);
    EXPECT_TRUE(std::holds_alternative<RecordedTake>(take.source));
    // The new clip covers the take and cuts the older clip away.
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    EXPECT_EQ(a.audio_tracks[0].clips[0], clip_of("clip-2", "take-11", 0, 0, 2, 0.005));
}

TEST(RecordedTakes, WhatPlacesNothing) {
    Recording r;
    Arrangement a = one_track();
    const Arrangement before = a;
    const fs::path pass = r.pass("p1.wav");
    struct Case {
        const char* name;
        std::string track;
        std::uint64_t frames;
        std::optional<TimeRange> punch;
        std::string error;  // empty: nothing placed, no failure
    };
    const Case cases[] = {
        {"a punch ending 5 ms into the take", "a-1", 48000, TimeRange{0, 2.005}, ""},
        {"a punch before the take", "a-1", 48000, TimeRange{0, 1.5}, ""},
        {"no frames", "a-1", 0, std::nullopt, "Nothing was recorded."},
        {"no such track", "a-9", 48000, std::nullopt, "No audio track a-9."},
    };
    for (const Case& c : cases) {
        auto placed = place_recorded_take(a, c.track, pass, c.frames, 48000, 2.0, r.media(), c.punch);
        if (c.error.empty()) {
            ASSERT_TRUE(placed) << c.name;
            EXPECT_FALSE(*placed) << c.name;
        } else {
            ASSERT_FALSE(placed) << c.name;
            EXPECT_EQ(placed.error(), c.error) << c.name;
        }
        EXPECT_TRUE(fs::exists(pass)) << c.name;
        EXPECT_EQ(a, before) << c.name;
    }
    std::ofstream(r.temp.path / "blocked") << "a file";
    auto blocked = place_recorded_take(a, "a-1", pass, 48000, 48000, 0, r.temp.path / "blocked" / "media", std::nullopt);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().rfind("Could not create " + (r.temp.path / "blocked" / "media").string() + ": ", 0), 0u);
    EXPECT_TRUE(fs::exists(pass));
}

TEST(RecordedTakes, APunchedPassPlacesTheRangeOnly) {
    Recording r;
    Arrangement a = one_track();
    auto placed = place_recorded_take(a, "a-1", r.pass("p.wav"), 48000 * 4, 48000, 1.0, r.media(), TimeRange{2, 3.5});
    ASSERT_TRUE(placed && *placed);
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    EXPECT_EQ(a.audio_tracks[0].clips[0], clip_of("clip-1", "take-1", 2, 1, 1.5, 0.005));
    EXPECT_TRUE(fs::exists(r.media() / "001 Bass.wav"));
}

TEST(RecordedTakes, AFileIsMovedBackWhenItsTakeCannotBeAdded) {
    Recording r;
    Arrangement a = one_track();
    // A clip of a take the track lacks: every clip check of the track fails.
    a.audio_tracks[0].clips = {clip_of("clip-1", "take-9", 10, 0, 1)};
    const Arrangement before = a;
    const fs::path pass = r.pass("p.wav");
    auto placed = place_recorded_take(a, "a-1", pass, 48000, 48000, 0.0, r.media(), std::nullopt);
    ASSERT_FALSE(placed);
    EXPECT_TRUE(fs::exists(pass));
    EXPECT_FALSE(fs::exists(r.media() / "001 Bass.wav"));
    EXPECT_EQ(a, before);
}

TEST(RecordedTakes, MovingAFileThatIsNotThere) {
    Recording r;
    auto moved = move_file(r.temp.path / "none.wav", r.temp.path / "b.wav");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find("(os error 2)"), std::string::npos) << moved.error();
    EXPECT_FALSE(fs::exists(r.temp.path / "b.wav"));
}

// A take moved onto another file system that fills up: the disk's own reason, no partial file at
// the destination, and the recording where it was.
TEST(RecordedTakes, MovingOntoAFullDiskLeavesTheRecordingWhereItWas) {
    base::testing::SmallDisk disk(256);
    if (!disk.mounted) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    Recording r;
    const fs::path pass = r.temp.path / "pass.wav";
    std::ofstream(pass, std::ios::binary) << std::string(1 << 20, 'z');
    auto moved = move_file(pass, disk.path / "001 Bass.wav");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "No space left on device (os error 28)");
    EXPECT_TRUE(fs::is_empty(disk.path));
    EXPECT_EQ(fs::file_size(pass), std::uintmax_t{1} << 20);
}

}  // namespace
}  // namespace ortle::project
