/*
 * Checks the files a recording spool leaves beside its audio: binary block and clock marks, and a
 * JSON sidecar describing the take. Marks go through a BufferedFile and are compared as raw bytes,
 * read back by numpy, and pushed into a full device to see the error come out. The sidecar is
 * covered first as text, through write_compact and read_spool_meta, then as a file on disk through
 * read_spool_entry. Tests that write real files do so in their own TempFolder.
 */
#include "ortle/audio/record/capture_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/json/record/io.hpp"
#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// The temporary stream closes at the end of the statement, so the text is in the file on return.
// Binary mode keeps newlines as given. A failed write is not reported.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CaptureFiles, MarkRecordsAreLittleEndianWords) {
    TempFolder dir("capture_files");
    {
        auto blocks = BufferedFile::create(dir.path / "take-1.blocks");
        auto clock = BufferedFile::create(dir.path / "take-1.clock");
        ASSERT_TRUE(blocks && clock);
        ASSERT_TRUE(write_block_mark(*blocks, {0x0102030405060708u, 42}));
        ASSERT_TRUE(write_clock_mark(*clock, {7, 0xFFFFFFFFFFFFFFFFu, -0.5}));
        // Nothing reaches the files before a flush or the writers' end.
        EXPECT_EQ(fs::file_size(dir.path / "take-1.blocks"), 0u);
    }
    // Both writers ended with the scope above, which wrote out their buffers; read any earlier,
    // the files would still be empty.
    const std::vector<std::uint8_t> blocks = base::testing::read_file_bytes(dir.path / "take-1.blocks");
    const std::vector<std::uint8_t> expected_blocks = {8, 7, 6, 5, 4, 3, 2, 1, 42, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(blocks, expected_blocks);
    const std::vector<std::uint8_t> clock = base::testing::read_file_bytes(dir.path / "take-1.clock");
    // The three words take 24 bytes. The last is the double -0.5, whose bits are
    // 0xBFE0000000000000, so stored low byte first it ends in E0 BF.
    const std::vector<std::uint8_t> expected_clock = {7,   0,   0,   0,   0,   0,   0,   0,   255, 255, 255, 255,
                                                      255, 255, 255, 255, 0,   0,   0,   0,   0,   0,   0xE0, 0xBF};
    EXPECT_EQ(clock, expected_clock);
}

// numpy reads the sidecars with the record layouts the spool's readers use.
TEST(CaptureFiles, SidecarsReadWithNumpy) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    TempFolder dir("capture_files");
    {
        auto blocks = BufferedFile::create(dir.path / "s.blocks");
        auto clock = BufferedFile::create(dir.path / "s.clock");
        ASSERT_TRUE(blocks && clock);
        // Enough records to pass through the buffer more than once.
        for (std::uint64_t i = 0; i < 100000; ++i) {
            ASSERT_TRUE(write_block_mark(*blocks, {i * 256, 1000000000000u + i * 5333333u}));
            // Every seventh record, from record 0 on, has NaN for its song time. The script tests
            // those apart, since NaN compares unequal even to itself.
            const double song = i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(i) / 187.5;
            ASSERT_TRUE(write_clock_mark(*clock, {i * 512 + 3, 2000000000000u + i * 10666666u, song}));
        }
        // Blocks are flushed by hand while the clock file relies on its writer's end, so both ways
        // of finishing a file are covered.
        ASSERT_TRUE(blocks->flush());
    }
    const char* script = R"(
import numpy as np
b = np.fromfile('s.blocks', dtype=np.dtype([('frame', '<u8'), ('time', '<u8')]))
c = np.fromfile('s.clock', dtype=np.dtype([('frame', '<u8'), ('time', '<u8'), ('song', '<f8')]))
i = np.arange(100000, dtype=np.uint64)
assert len(b) == 100000 and len(c) == 100000
assert (b['frame'] == i * 256).all() and (b['time'] == 1000000000000 + i * 5333333).all()
assert (c['frame'] == i * 512 + 3).all() and (c['time'] == 2000000000000 + i * 10666666).all()
nan = (i % 7 == 0)
assert np.isnan(c['song'][nan]).all()
assert (c['song'][~nan] == i[~nan] / 187.5).all()
)";
    // The script opens the files by bare name, so it has to run inside dir.path. A failed assert
    // makes Python exit with a status other than 0.
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

TEST(CaptureFiles, MarkWritersReturnWriteErrors) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    auto blocks = BufferedFile::create("/dev/full");
    ASSERT_TRUE(blocks);
    // A default Result<void> counts as success, which lets the loop start; it then stops at the
    // first error. With 16 bytes a record, 65536 records fill the mebibyte exactly, so 70000 are
    // enough to force a write.
    base::Result<void> result;
    // The buffer takes a mebibyte; the write that overflows it meets the full device.
    for (int i = 0; i < 70000 && result; ++i) result = write_block_mark(*blocks, {1, 2});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No space left on device (os error 28)");
    // The error is not used up by being reported once: a later flush meets the same full device
    // and must fail as well.
    auto flushed = blocks->flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), "No space left on device (os error 28)");
}

TEST(CaptureFiles, SpoolMetaIsOneCompactObject) {
    const SpoolMeta meta{{0, 1}, 48000, 1700000000};
    EXPECT_EQ(json::write_compact(meta), R"({"channels":[0,1],"sample_rate":48000,"started":1700000000})");
    EXPECT_EQ(read_spool_meta(json::write_compact(meta)), meta);
}

TEST(CaptureFiles, SpoolMetaReading) {
    struct Case {
        const char* text;
        std::optional<SpoolMeta> meta;
    };
    // The rows fix the number limits: channel 65535 fits 16 bits and 65536 does not, and a rate of
    // 4294967296 is one past 32 bits. Key order is free and unknown keys are ignored, but a
    // repeated key fails. Space, tab, CR and LF may surround the value; a form feed may not, as it
    // is not JSON whitespace.
    const Case cases[] = {
        {R"({"channels":[2,5],"sample_rate":44100,"started":3})", SpoolMeta{{2, 5}, 44100, 3}},
        {" \t\r\n{\"channels\":[],\"sample_rate\":1,\"started\":0} \n\t\r", SpoolMeta{{}, 1, 0}},
        {R"({"started":9,"sample_rate":8000,"channels":[65535]})", SpoolMeta{{65535}, 8000, 9}},
        {R"({"channels":[0],"sample_rate":48000,"started":1,"note":"kept aside"})", SpoolMeta{{0}, 48000, 1}},
        {R"({"channels":[0],"sample_rate":48000})", std::nullopt},                                  // no "started"
        {R"({"channels":[0],"sample_rate":48000,"started":1,"started":2})", std::nullopt},          // repeated
        {R"({"channels":[0],"sample_rate":48000,"started":1} x)", std::nullopt},                    // after the object
        {R"({"channels":[0],"sample_rate":48000,"started":1}{})", std::nullopt},
        {R"({"channels":[65536],"sample_rate":48000,"started":1})", std::nullopt},
        {R"({"channels":[-1],"sample_rate":48000,"started":1})", std::nullopt},
        {R"({"channels":[0],"sample_rate":4294967296,"started":1})", std::nullopt},
        {R"({"channels":[0],"sample_rate":48000,"started":1.5})", std::nullopt},
        {R"([[0],48000,1])", SpoolMeta{{0}, 48000, 1}},  // a record also reads from its positional form
        {"", std::nullopt},
        {"{\"channels\":[0],\"sample_rate\":48000,\"started\":1}\f", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_spool_meta(c.text), c.meta) << c.text;
}

TEST(CaptureFiles, SpoolEntries) {
    TempFolder dir("capture_files");
    const std::string good = R"({"channels":[1],"sample_rate":48000,"started":5})";
    write_text(dir.path / "take-17.json", good);
    write_text(dir.path / "take-18.JSON", good);
    write_text(dir.path / "take-19.json.bak", good);
    write_text(dir.path / "take-20.json", R"({"channels":[1],"sample_rate":48000})");
    write_text(dir.path / "take-21.json", good + "\n\n");
    write_text(dir.path / "take-22.json", good + "garbage");
    // Two mebibytes of leading spaces are still valid JSON, so only the file's size can be the
    // reason this one gives no entry.
    write_text(dir.path / "take-23.json", std::string(2 << 20, ' ') + good);  // larger than any spool's
    write_text(dir.path / ".json", good);
    fs::create_directory(dir.path / "take-24.json");
    // Neither byte is valid UTF-8. The entry is kept, and its stem gets one U+FFFD (EF BF BD) for
    // each bad byte.
    write_text(dir.path / std::string("take-\xff\xfe.json"), good);

    struct Case {
        const char* file;
        std::optional<std::string> stem;
    };
    const Case cases[] = {
        {"take-17.json", "take-17"},   {"take-18.JSON", std::nullopt}, {"take-19.json.bak", std::nullopt},
        {"take-20.json", std::nullopt}, {"take-21.json", "take-21"},   {"take-22.json", std::nullopt},
        {"take-23.json", std::nullopt}, {".json", std::nullopt},       {"take-24.json", std::nullopt},
        {"missing.json", std::nullopt}, {"take-\xff\xfe.json", "take-\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const auto entry = read_spool_entry(dir.path, dir.path / c.file);
        // Asserting that both sides agree on presence makes the dereference of c.stem below valid.
        ASSERT_EQ(entry.has_value(), c.stem.has_value()) << c.file;
        if (!entry) continue;
        EXPECT_EQ(entry->stem, *c.stem);
        EXPECT_EQ(entry->folder, dir.path);
        EXPECT_EQ(entry->channels, std::vector<std::uint16_t>{1});
        EXPECT_EQ(entry->sample_rate, 48000u);
        EXPECT_EQ(entry->started, 5u);
    }

    // A sidecar that cannot be read is skipped.
    if (::geteuid() != 0) {
        ::chmod((dir.path / "take-17.json").c_str(), 0);
        // This entry was read successfully in the loop, so the mode is the only change. Root is
        // left out because it can read a file whatever its mode.
        EXPECT_FALSE(read_spool_entry(dir.path, dir.path / "take-17.json"));
    }
}

}  // namespace
}  // namespace ortle::audio
