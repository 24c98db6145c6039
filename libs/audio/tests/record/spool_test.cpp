/*
 * Writes spool folders by hand and through the library, then compares what listing, counting and
 * the mark readers report with the bytes on disk. A spool is a group of files with one stem: a
 * json description, f32 samples, and blocks and clock marks. Damaged or absent parts must shorten
 * the result, not fail the reading. Writers buffer, so the round trip flushes before it reads
 * back.
 */
#include "dsp_oracles.hpp"
#include "ortle/audio/record/spool.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using base::testing::TempFolder;

// Whole seconds, rounded down, the same unit as a spool's "started", so the two compare directly.
std::uint64_t unix_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// A folder of spools written by numpy, as another program (or a crash) would leave them.
TEST(Spool, HandMadeFoldersReadAsTheirBytesSay) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    TempFolder dir("spool");
    ASSERT_EQ(testing::run_python_script(*python, dir.path, R"(
import numpy as np
def meta(stem, text):
    open(stem + '.json', 'w').write(text)
# Two channels and three stray bytes after the last whole frame.
np.arange(250000, dtype='<f4').tofile('take-10.f32')
open('take-10.f32', 'ab').write(b'abc')
meta('take-10', '{"channels":[0,1],"sample_rate":48000,"started":30}')
# Two block marks and 8 stray bytes; a clock file too short for one record.
np.array([[256, 5000000001], [512, 2**64 - 1]], dtype='<u8').tofile('take-10.blocks')
open('take-10.blocks', 'ab').write(b'\x01' * 8)
open('take-10.clock', 'wb').write(b'\x02' * 23)
# No channels: the frames count as one channel's.
np.zeros(3, dtype='<f4').tofile('take-20.f32')
meta('take-20', '{"channels":[],"sample_rate":44100,"started":10}')
# Not spools: no "started"; an extension other than json.
meta('take-30', '{"channels":[0],"sample_rate":48000}')
open('take-1.json.bak', 'w').write('{"channels":[0],"sample_rate":48000,"started":1}')
# Two spools started in the same second, and a full clock file.
meta('take-40', '{"channels":[2],"sample_rate":48000,"started":20}')
meta('take-41', '{"channels":[2],"sample_rate":48000,"started":20}')
rec = np.zeros(2, dtype=[('frame', '<u8'), ('time', '<u8'), ('song', '<f8')])
rec['frame'] = [7, 9]; rec['time'] = [70, 90]; rec['song'] = [np.nan, -1.5]
rec.tofile('take-41.clock')
)"),
              0);

    // Sorted by "started", 10, 20, 20, 30, and not by name: take-20 comes first and take-10 last.
    // take-30 and the .bak file must not appear.
    const auto spools = list_spools(dir.path);
    std::vector<std::string> stems;
    for (const SpoolEntry& s : spools) stems.push_back(s.stem);
    // Equal start times keep the folder's own order.
    std::vector<std::string> same_second;
    // The order of a directory is unspecified, so the expected order of the tied pair is read from
    // the folder itself and not written down here.
    for (const auto& e : fs::directory_iterator(dir.path)) {
        const std::string name = e.path().filename().string();
        if (name == "take-40.json" || name == "take-41.json") same_second.push_back(e.path().stem().string());
    }
    ASSERT_EQ(same_second.size(), 2u);
    EXPECT_EQ(stems, (std::vector<std::string>{"take-20", same_second[0], same_second[1], "take-10"}));

    const SpoolEntry& two = spools.back();
    EXPECT_EQ(two.folder, dir.path);
    EXPECT_EQ(two.channels, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(two.sample_rate, 48000u);
    EXPECT_EQ(two.started, 30u);
    // 250000 floats over two channels are 125000 frames, and the three stray bytes do not make
    // another.
    EXPECT_EQ(spool_frame_count(two), 125000u);
    // A block record is two 64-bit numbers, 16 bytes, so the 40-byte file holds two and the last 8
    // bytes are dropped. The largest 64-bit value must survive unchanged.
    EXPECT_EQ(read_blocks_sidecar(two), (std::vector<BlockMark>{{256, 5000000001u}, {512, 18446744073709551615u}}));
    // A clock record takes 24 bytes, so 23 bytes hold none.
    EXPECT_TRUE(read_clock_sidecar(two).empty());

    // 12 bytes of floats and an empty channel list: dividing by the list's size would be a
    // division by zero, so it counts as one channel.
    EXPECT_EQ(spool_frame_count(spools.front()), 3u);
    // A spool without mark files or samples: no marks, no frames.
    EXPECT_TRUE(read_blocks_sidecar(spools.front()).empty());
    // Either tied spool may come first, so each is picked by its stem.
    const SpoolEntry& forty = stems[1] == "take-40" ? spools[1] : spools[2];
    EXPECT_EQ(spool_frame_count(forty), 0u);
    const SpoolEntry& forty_one = stems[1] == "take-41" ? spools[1] : spools[2];
    const auto clocks = read_clock_sidecar(forty_one);
    ASSERT_EQ(clocks.size(), 2u);
    EXPECT_EQ(clocks[0].output_frame, 7u);
    EXPECT_EQ(clocks[0].time_ns, 70u);
    // NaN equals nothing, itself included, so it needs its own check.
    EXPECT_TRUE(std::isnan(clocks[0].song_seconds));
    EXPECT_EQ(clocks[1].song_seconds, -1.5);

    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(list_spools(dir.path / "nowhere").empty());
}

TEST(Spool, RemovalGoesOnPastFilesAlreadyGone) {
    TempFolder dir("spool");
    SpoolEntry entry{dir.path, "take-5", {0}, 1, 48000};
    // The blocks and clock files are never made, so the first removal already meets missing files.
    for (const char* ext : {"f32", "json"}) std::ofstream(spool_file(entry, ext)) << "x";
    std::ofstream(dir.path / "take-5.wav") << "x";  // not the spool's
    remove_spool_files(entry);
    EXPECT_FALSE(fs::exists(spool_file(entry, "f32")));
    EXPECT_FALSE(fs::exists(spool_file(entry, "json")));
    EXPECT_TRUE(fs::exists(dir.path / "take-5.wav"));
    remove_spool_files(entry);  // nothing left: nothing happens
}

TEST(Spool, CreationNamesTheSpoolByTheTimeAndDescribesItInOneLine) {
    TempFolder dir("spool");
    const fs::path folder = dir.path / "Recordings" / "new";
    // Both readings bracket the creation, which keeps the checks valid when the second changes
    // during the call.
    const std::uint64_t before = unix_now();
    const std::vector<std::uint16_t> channels = {1, 3};
    auto writer = create_spool_files(folder, channels, 44100);
    const std::uint64_t after = unix_now();
    ASSERT_TRUE(writer) << writer.error();
    const SpoolEntry& entry = writer->entry;
    EXPECT_EQ(entry.folder, folder);
    ASSERT_EQ(entry.stem.rfind("take-", 0), 0u);
    const std::string digits = entry.stem.substr(5);
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    // Nanoseconds since 1970 that agree with the whole seconds of "started".
    EXPECT_GE(entry.started, before);
    EXPECT_LE(entry.started, after);
    // The stem is in nanoseconds and is divided down to seconds. It may be one second above
    // "started" if the clock ticked between the two readings, but not below it.
    EXPECT_GE(std::stoull(digits) / 1000000000u, entry.started);
    EXPECT_LE(std::stoull(digits) / 1000000000u, after);
    // The text is compared byte for byte, so key order and the lack of spaces and of a final
    // newline are part of the format. It is readable before any flush.
    EXPECT_EQ(read_text(spool_file(entry, "json")),
              "{\"channels\":[1,3],\"sample_rate\":44100,\"started\":" + std::to_string(entry.started) + "}");
    // All three data files exist from the start, so a recording that stops early still leaves a
    // complete set.
    for (const char* ext : {"f32", "blocks", "clock"}) {
        EXPECT_TRUE(fs::exists(spool_file(entry, ext))) << ext;
        EXPECT_EQ(fs::file_size(spool_file(entry, ext)), 0u) << ext;
    }

    // What the writers hold reaches the files on a flush.
    const float samples[] = {0.5f, -0.25f, 1.0f, 0.0f};
    // Four samples over channels 1 and 3 make the two frames counted below.
    ASSERT_TRUE(writer->samples.write(std::as_bytes(std::span(samples))));
    ASSERT_TRUE(write_block_mark(writer->blocks, {9, 10}));
    ASSERT_TRUE(write_clock_mark(writer->clock, {11, 12, 0.5}));
    flush_spool_writers(*writer);
    EXPECT_EQ(spool_frame_count(entry), 2u);
    EXPECT_EQ(read_blocks_sidecar(entry), (std::vector<BlockMark>{{9, 10}}));
    ASSERT_EQ(read_clock_sidecar(entry).size(), 1u);

    // The spool is listed while its writers are still open.
    const auto listed = list_spools(folder);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].stem, entry.stem);
    EXPECT_EQ(listed[0].channels, channels);
}

TEST(Spool, AFolderThatCannotBeMadeIsNamed) {
    TempFolder dir("spool");
    // A plain file stands where a parent folder is needed, so creation fails whoever runs the
    // test. The error names the whole requested folder, not the file in its way.
    std::ofstream(dir.path / "file") << "x";
    auto writer = create_spool_files(dir.path / "file" / "takes", std::vector<std::uint16_t>{0}, 48000);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), "Could not create " + (dir.path / "file" / "takes").string() +
                                  ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace ortle::audio
