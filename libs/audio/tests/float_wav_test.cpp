/*
 * Checks that 32-bit float WAV files come out with the right bytes, whether streamed to disk or
 * built in memory. Most tests write into a temporary folder, read the file back and compare header
 * fields at fixed offsets. A streaming writer is created, appended to and then finished, and it is
 * finishing that puts the real sizes into the header. Other tests pin the size arithmetic at the
 * 32-bit limit, the error texts, and what soxi, sndfile-info, sox and scipy make of the files,
 * skipping when the programs they need are absent.
 */
#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::u32_at;

namespace fs = std::filesystem;
using base::testing::TempFolder;

// Joins two bytes, low byte first, as RIFF stores its numbers: 0x80 then 0xBB gives 0xBB80. The
// bytes widen to int before the shift, so the high one is not lost. There is no bounds check, so
// tests assert the file size before calling it.
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
// Takes exactly four characters, so the blank in "fmt " is part of the comparison. The bytes up to
// offset + 4 must exist.
std::string tag_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::string(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset) + 4);
}

// Each value depends only on its index, so a shorter run is a prefix of a longer one. The peak is
// 0.5, well inside full scale.
std::vector<float> sine_samples(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    return samples;
}

TEST(FloatWav, HeaderBeforeAndAfterTheTakeIsFinished) {
    TempFolder dir("float_wav");
    const fs::path path = dir.path / "take.wav";
    auto writer = create_float_wav(path, 48000);
    ASSERT_TRUE(writer) << writer.error();
    // The file already exists here, at length 0: file_size would throw if creation had not opened
    // it.
    EXPECT_EQ(fs::file_size(path), 0u) << "the header waits in the buffer";
    const std::vector<float> samples = sine_samples(300000);
    ASSERT_TRUE(writer->append(samples));
    // A writer dropped before it is finished leaves every size 0.
    {
        // The inner scope destroys this writer before the file is read, so the buffered header
        // reaches the disk without finish being called.
        auto unfinished = create_float_wav(dir.path / "unfinished.wav", 48000);
        ASSERT_TRUE(unfinished);
    }
    const auto before = base::testing::read_file_bytes(dir.path / "unfinished.wav");
    // 58 bytes: 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 + 4 for the fact chunk and 8
    // for the data chunk's tag and size.
    ASSERT_EQ(before.size(), 58u);
    EXPECT_EQ(tag_at(before, 0), "RIFF");
    EXPECT_EQ(u32_at(before, 4), 0u);
    EXPECT_EQ(tag_at(before, 8), "WAVE");
    EXPECT_EQ(tag_at(before, 12), "fmt ");
    EXPECT_EQ(u32_at(before, 16), 18u);
    // Format tag 3 means IEEE float; the field after it is the channel count.
    EXPECT_EQ(u16_at(before, 20), 3);
    EXPECT_EQ(u16_at(before, 22), 1);
    EXPECT_EQ(u32_at(before, 24), 48000u);
    // Bytes per second: 48000 frames of one 4-byte sample. The next field is the 4 bytes of one
    // frame.
    EXPECT_EQ(u32_at(before, 28), 192000u);
    EXPECT_EQ(u16_at(before, 32), 4);
    EXPECT_EQ(u16_at(before, 34), 32);
    // The extension size. These two extra bytes make the format chunk 18 bytes long instead of 16.
    EXPECT_EQ(u16_at(before, 36), 0);
    EXPECT_EQ(tag_at(before, 38), "fact");
    EXPECT_EQ(u32_at(before, 42), 4u);
    // The fact chunk's sample count, which stays 0 along with the RIFF and data sizes until finish
    // fills them in.
    EXPECT_EQ(u32_at(before, 46), 0u);
    EXPECT_EQ(tag_at(before, 50), "data");
    EXPECT_EQ(u32_at(before, 54), 0u);

    auto count = writer->finish();
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 300000u);
    const auto after = base::testing::read_file_bytes(path);
    ASSERT_EQ(after.size(), 58u + 4 * 300000);
    // The RIFF size leaves out its own tag and size field, so the header adds 58 - 8 = 50 to the
    // 1200000 data bytes.
    EXPECT_EQ(u32_at(after, 4), 50u + 1200000);
    EXPECT_EQ(u32_at(after, 46), 300000u);
    EXPECT_EQ(u32_at(after, 54), 1200000u);
    // Compares bit patterns, not float values, so even a changed sign of zero would show.
    EXPECT_EQ(std::memcmp(after.data() + 58, samples.data(), 1200000), 0);
}

// The RIFF size (data + 50) must fit 32 bits: the data size stops at the largest whole number
// of samples whose RIFF size still fits.
TEST(FloatWav, SizeFieldsAtAndPastTheLargestFile) {
    struct Case {
        std::uint64_t samples;
        std::uint32_t riff;
        std::uint32_t data;
    };
    // At the limit, 1073741811 samples take 4294967244 bytes, and 50 more give 4294967294, one
    // below the 32-bit maximum. One further sample would need 4294967298, so the sizes stay where
    // they were. In the last row four times the count does not even fit 64 bits, yet the result
    // must be the same.
    const Case cases[] = {
        {0, 50, 0},
        {1, 54, 4},
        {1073741810, 4294967290u, 4294967240u},
        {1073741811, 4294967294u, 4294967244u},
        {1073741812, 4294967294u, 4294967244u},
        {std::numeric_limits<std::uint64_t>::max(), 4294967294u, 4294967244u},
    };
    for (const Case& c : cases) {
        const FloatWavSizes sizes = float_wav_sizes(c.samples);
        EXPECT_EQ(sizes.riff_size, c.riff) << c.samples;
        EXPECT_EQ(sizes.data_size, c.data) << c.samples;
        // The frame count follows the limited data size, not the number asked for, so the three
        // fields agree past the limit too.
        EXPECT_EQ(sizes.frames, c.data / 4) << c.samples;
        EXPECT_EQ(sizes.data_size % 4, 0u) << c.samples;
    }
    EXPECT_EQ(kMaxFloatWavSamples, 1073741811u);
}

// A take that reaches the largest size keeps what fits and the caller hears of the rest.
// Written to /dev/null, so four gibibytes of samples cost no disk.
TEST(FloatWav, NothingIsAppendedPastTheLargestSize) {
    if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null on this system";
    auto writer = create_float_wav("/dev/null", 44100);
    ASSERT_TRUE(writer);
    // One block serves for each append, so memory stays at 64 MiB however long the take grows.
    const std::vector<float> block(std::size_t{1} << 24);  // 64 MiB of silence
    while (writer->samples_written() + block.size() <= kMaxFloatWavSamples) ASSERT_TRUE(writer->append(block));
    // 63 whole blocks fit, which leaves 16777203 samples of room. That is less than one block, so
    // the slice below stays inside it.
    const std::uint64_t room = kMaxFloatWavSamples - writer->samples_written();
    ASSERT_TRUE(writer->append(std::span(block).first(room - 1)));
    EXPECT_EQ(writer->samples_written(), kMaxFloatWavSamples - 1);

    // One place is left and three samples are offered: the first is taken, the append reports
    // failure, and the count rises by exactly one.
    auto full = writer->append(std::span(block).first(3));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Could not write /dev/null: a WAV file holds at most 1073741811 samples.");
    EXPECT_EQ(writer->samples_written(), kMaxFloatWavSamples);
    // With no room left nothing is taken, so the count must not move.
    EXPECT_FALSE(writer->append(std::span(block).first(1)));
    EXPECT_EQ(writer->samples_written(), kMaxFloatWavSamples);
    EXPECT_TRUE(writer->append({})) << "appending nothing is no overflow";
    // A refused append does not spoil the writer: finishing still succeeds and returns the samples
    // that were kept.
    auto count = writer->finish();
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, kMaxFloatWavSamples);
}

TEST(FloatWav, CreationFailureNamesThePath) {
    TempFolder dir("float_wav");
    // The folder "missing" is never made, and the writer does not create parent folders, so
    // opening the file fails.
    const fs::path path = dir.path / "missing" / "take.wav";
    auto writer = create_float_wav(path, 48000);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), "Could not write " + path.string() + ": No such file or directory (os error 2)");
}

// Three outside readers agree on a finished file.
TEST(FloatWav, FinishedFilesReadByOtherPrograms) {
    TempFolder dir("float_wav");
    const fs::path path = dir.path / "take.wav";
    // One sample more than the rate, so a reader that mixes up the two numbers is caught.
    const std::vector<float> samples = sine_samples(96001);
    {
        // The writer is gone at the end of this block, so the readers below open a finished and
        // closed file.
        auto writer = create_float_wav(path, 96000);
        ASSERT_TRUE(writer);
        // Two appends of 50000 and 46001 samples must join without a gap or a repeat.
        ASSERT_TRUE(writer->append(std::span(samples).first(50000)));
        ASSERT_TRUE(writer->append(std::span(samples).subspan(50000)));
        ASSERT_TRUE(writer->finish());
    }
    // Set by each reader that is found, so the test counts as skipped only when none of them ran.
    bool checked = false;
    if (const auto soxi = base::testing::find_program("soxi")) {
        checked = true;
        EXPECT_EQ(base::testing::program_output(*soxi, {"-r", path}), "96000\n");
        EXPECT_EQ(base::testing::program_output(*soxi, {"-c", path}), "1\n");
        EXPECT_EQ(base::testing::program_output(*soxi, {"-s", path}), "96001\n");
        EXPECT_EQ(base::testing::program_output(*soxi, {"-b", path}), "32\n");
        EXPECT_EQ(base::testing::program_output(*soxi, {"-e", path}), "Floating Point PCM\n");
    }
    if (const auto info = base::testing::find_program("sndfile-info")) {
        checked = true;
        // The numbers expected below follow from 96001 samples: 4 bytes each make 384004 data
        // bytes, 50 more make the RIFF size 384054, and 96000 frames a second make 384000 bytes a
        // second.
        const auto text = base::testing::program_output(*info, {path});
        ASSERT_TRUE(text);
        // The header's own fields, then what libsndfile made of them (WAV, 32-bit float).
        for (const char* line : {"RIFF : 384054", "fmt  : 18", "Format        : 0x3 => WAVE_FORMAT_IEEE_FLOAT",
                                 "Bytes/sec     : 384000", "fact : 4", "frames  : 96001", "data : 384004", "Sample Rate : 96000",
                                 "Frames      : 96001", "Channels    : 1", "Format      : 0x00010006"}) {
            EXPECT_NE(text->find(line), std::string::npos) << line << "\n" << *text;
        }
    }
    if (const auto& python = testing::python_with_scipy(); python) {
        checked = true;
        {
            // The inner scope closes the stream, which flushes it, before the script reads the
            // file.
            std::ofstream raw(dir.path / "expected.f32", std::ios::binary);
            raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
        }
        // The file names are relative because the script runs in the temporary folder. A failed
        // assert ends Python with a non-zero status, which is what the check after it looks at.
        const char* script = R"(
import numpy as np
from scipy.io import wavfile
rate, data = wavfile.read('take.wav')
expected = np.fromfile('expected.f32', dtype='<f4')
assert rate == 96000, rate
assert data.dtype == np.float32, data.dtype
assert data.shape == (96001,), data.shape
assert (data == expected).all()
)";
        EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
    }
    if (!checked) GTEST_SKIP() << "none of soxi, sndfile-info or python3 with scipy is installed";
}

}  // namespace
}  // namespace ortle::audio

namespace ortle::audio {
namespace {

// The in-memory builder and the streaming writer must agree byte for byte, so a change to one
// header has to be made in the other as well.
TEST(FloatWav, TheBytesInMemoryAreTheFileTheWriterMakes) {
    TempFolder temp("float-wav-bytes");
    // NaN is usable here because bytes are compared; as a float it would not equal itself.
    const std::vector<float> samples = {0.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 3.25e-7f};
    // Zero samples covers a file that is nothing but its header.
    for (std::size_t n : {std::size_t{0}, samples.size()}) {
        const fs::path path = temp.path / ("take-" + std::to_string(n) + ".wav");
        auto writer = create_float_wav(path, 44100);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->append(std::span(samples).first(n)));
        ASSERT_TRUE(writer->finish());
        EXPECT_EQ(mono_wav_bytes(44100, std::span(samples).first(n)), base::testing::read_file_bytes(path)) << n;
    }
}

}  // namespace
}  // namespace ortle::audio

#include "ortle/audio/render/wav_writer.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace ortle::audio {
namespace {

// Every writer of 32-bit float files gives the format chunk its cbSize and adds the fact chunk
// that non-PCM data asks for: neither libsndfile nor sox finds anything to warn about, and our
// own reader still reads the older 16-byte form.
TEST(FloatWav, EveryFloatWriterSatisfiesOutsideReaders) {
    TempFolder dir("float_wav_readers");
    // The same 4800 values serve as 4800 mono frames or as 2400 stereo frames.
    const std::vector<float> samples = sine_samples(4800);
    // A failed ASSERT inside this lambda returns from the lambda only; the test body then goes on
    // to its own checks.
    const auto streamed = [&](const fs::path& path) {
        auto writer = create_float_wav(path, 48000);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->append(samples));
        ASSERT_TRUE(writer->finish());
    };
    // Writes 1000 samples, which are 500 stereo frames, then stretches the file to 2400 frames.
    // The size and the fact count must both follow the new length.
    const auto lengthened = [&](const fs::path& path) {
        ASSERT_TRUE(write_wav_file(path, 48000, 2, std::span(samples).first(1000), WavFormat::float32));
        ASSERT_TRUE(finish_wav_length(path, 2400));
    };
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
        std::uint16_t channels;
        std::uint32_t frames;
    };
    const std::vector<Case> cases = {
        {"take", streamed, 1, 4800},
        {"mono bytes", [&](const fs::path& p) { ASSERT_TRUE(base::testing::write_file_bytes(p, mono_wav_bytes(48000, samples))); }, 1, 4800},
        {"media copy", [&](const fs::path& p) { ASSERT_TRUE(base::testing::write_file_bytes(p, wav_bytes(48000, 2, samples))); }, 2, 2400},
        {"export", [&](const fs::path& p) { ASSERT_TRUE(write_wav_file(p, 48000, 2, samples, WavFormat::float32)); }, 2, 2400},
        {"lengthened stem", lengthened, 2, 2400},
    };
    const auto sndfile_info = base::testing::find_program("sndfile-info");
    const auto sox = base::testing::find_program("sox");
    const auto sh = base::testing::find_program("sh");
    if (!sndfile_info || !sox || !sh) GTEST_SKIP() << "sndfile-info and sox are the outside readers";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index names the file, since the case names contain spaces. The subtraction
        // works because c refers to an element inside the vector.
        const fs::path path = dir.path / (std::to_string(&c - cases.data()) + ".wav");
        c.write(path);
        const std::vector<std::uint8_t> bytes = base::testing::read_file_bytes(path);
        // The frame count is widened to size_t first, so the product is not computed in 32 bits.
        ASSERT_EQ(bytes.size(), kFloatWavHeaderBytes + std::size_t{c.frames} * c.channels * 4);
        EXPECT_EQ(u32_at(bytes, 16), 18u);
        EXPECT_EQ(u16_at(bytes, 36), 0u) << "cbSize";
        EXPECT_EQ(tag_at(bytes, 38), "fact");
        // The fact chunk counts frames, not single values: 4800 stereo values are 2400 here.
        EXPECT_EQ(u32_at(bytes, 46), c.frames);
        EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);

        const auto info = base::testing::program_output(*sndfile_info, {path});
        ASSERT_TRUE(info);
        // A run of asterisks in the output is taken as a complaint about the header.
        EXPECT_EQ(info->find("****"), std::string::npos) << *info;
        EXPECT_NE(info->find("Frames      : " + std::to_string(c.frames)), std::string::npos) << *info;
        // sox prints its warnings on standard error, so a shell is used to fold them into the
        // captured output. The stat effect makes sox read the audio, and -n means no output file
        // is written.
        const auto said = base::testing::program_output(*sh, {"-c", "sox '" + path.string() + "' -n stat 2>&1"});
        ASSERT_TRUE(said);
        EXPECT_EQ(said->find("WARN"), std::string::npos) << *said;

        const auto read = read_wav(bytes);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->channels, c.channels);
        EXPECT_EQ(wav_frame_count(*read), c.frames);
    }

    // A file of the older form (a 16-byte format chunk, no fact chunk) reads as before and can
    // still be lengthened.
    std::vector<std::uint8_t> older;
    // One channel of format 3 with 32 bits, and 400 data bytes for the 100 samples added below.
    const auto head = wav_header(48000, 1, 3, 32, 400);
    older.assign(head.begin(), head.end());
    for (std::size_t i = 0; i < 100; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        // Writes the low byte first by shifting, so the file comes out the same whatever the
        // host's byte order.
        for (int k = 0; k < 4; ++k) older.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    }
    const auto read = read_wav(older);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->samples, std::vector<float>(samples.begin(), samples.begin() + 100));
    const fs::path path = dir.path / "older.wav";
    ASSERT_TRUE(base::testing::write_file_bytes(path, older));
    // Lengthening from 100 to 150 frames gives 600 data bytes behind the same 44-byte header; the
    // file is not converted to the 58-byte form.
    ASSERT_TRUE(finish_wav_length(path, 150));
    EXPECT_EQ(fs::file_size(path), 44u + 600u);
}

}  // namespace
}  // namespace ortle::audio
