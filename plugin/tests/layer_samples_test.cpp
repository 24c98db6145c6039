// Layer audio files: decoding files and bytes made by sox, the caps and refusals, pitch
// detection against aubio's YIN, the embedded copy checked with the flac tools, and patch
// references.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "file_bytes.hpp"
#include "gyre_document.hpp"
#include "layer_samples.hpp"
#include "processor.hpp"
#include "programs.hpp"
#include "shell_support.hpp"

namespace layer_samples_test {

namespace {

using namespace fernhollow;
namespace fs = std::filesystem;
using fernhollow_test::scratch_path;

// Makes `name` with sox from the arguments that follow "-n" (format options, then the output,
// then effects); skips the test when sox is missing.
#define SOX(name, ...)                                                                                   \
    [&] {                                                                                                \
        const fs::path out = scratch_path(name);                                                         \
        std::vector<std::string> args = {"-n"};                                                          \
        for (const std::string& a : std::vector<std::string>{__VA_ARGS__}) args.push_back(a == "OUT" ? out.string() : a); \
        if (!fernhollow_test::run_sox(args)) return fs::path();                                         \
        return out;                                                                                      \
    }()

// The loader writes to a local string that starts empty, and errorOut is overwritten on success
// too. A test that must see whether the caller's text is left alone has to call loadSampleBytes
// directly.
SamplePtr load(const fs::path& path, juce::String* errorOut = nullptr) {
    juce::String error;
    SamplePtr s = loadSampleFile(juce::File(path.string()), error);
    if (errorOut != nullptr) *errorOut = error;
    return s;
}

float peak(const std::vector<float>& v) {
    float p = 0.0f;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

// Counts sign changes between neighbouring samples, with zero taken as positive. A sine of f Hz
// gives about 2f of them a second.
int zeroCrossings(const std::vector<float>& v) {
    int n = 0;
    for (size_t i = 1; i < v.size(); ++i) n += (v[i - 1] < 0.0f) != (v[i] < 0.0f) ? 1 : 0;
    return n;
}

TEST(LayerAudio, FormatsInOrder) {
    auto& formats = audioFormats();
    // Further formats may follow, but the first four must exist before they are indexed.
    ASSERT_GE(formats.getNumKnownFormats(), 4);
    EXPECT_EQ(formats.getKnownFormat(0)->getFormatName(), "WAV file");
    EXPECT_EQ(formats.getKnownFormat(1)->getFormatName(), "AIFF file");
    EXPECT_EQ(formats.getKnownFormat(2)->getFormatName(), "FLAC file");
    EXPECT_EQ(formats.getKnownFormat(3)->getFormatName(), "Ogg-Vorbis file");
}

TEST(LayerAudio, DecodesEveryFormatAndDepth) {
    // The tolerance on the peak follows the format: one step of 8-bit audio is 1/128, about 0.008,
    // hence 0.01, and lossy Ogg gets 0.05.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        float tolerance;
    };
    const Case cases[] = {
        {"u8.wav", {"-b", "8"}, 0.01f},
        {"s16.wav", {"-b", "16"}, 1e-3f},
        {"s24.wav", {"-b", "24"}, 1e-3f},
        {"f32.wav", {"-e", "floating-point", "-b", "32"}, 1e-3f},
        {"s16.aiff", {"-b", "16"}, 1e-3f},
        {"s24.aif", {"-b", "24"}, 1e-3f},
        {"s16.flac", {"-b", "16"}, 1e-3f},
        {"s24.flac", {"-b", "24"}, 1e-3f},
        {"tone.ogg", {}, 0.05f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-r", "44100", "-c", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // sox takes its effects after the output name, so "OUT" marks the place where the scratch
        // path goes.
        args.insert(args.end(), {"OUT", "synth", "2", "sine", "440", "vol", "0.5"});
        const fs::path file = [&] {
            const fs::path out = scratch_path(c.name);
            std::vector<std::string> full = {"-n"};
            for (const auto& a : args) full.push_back(a == "OUT" ? out.string() : a);
            return fernhollow_test::run_sox(full) ? out : fs::path();
        }();
        // GTEST_SKIP returns from the function it stands in without a value, which the lambda
        // cannot do. It hands back an empty path instead, and the skip happens here.
        if (file.empty()) GTEST_SKIP() << "sox could not make " << c.name;
        juce::String error;
        const SamplePtr s = load(file, &error);
        ASSERT_NE(s, nullptr) << c.name << ": " << error;
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->path, juce::String(file.string()));
        EXPECT_EQ(s->sampleRate, 44100.0) << c.name;
        EXPECT_EQ(s->numChannels, 1) << c.name;
        // A mono sample leaves the second channel empty; it does not hold a copy of the first.
        EXPECT_TRUE(s->channel1.empty()) << c.name;
        // Two seconds at 44100 Hz are 88,200 frames, exact for all but Ogg, which may differ by up
        // to 2,048. Making a std::string compares the text of the name, not two pointers.
        EXPECT_NEAR(static_cast<double>(s->frames()), 88200.0, c.name == std::string("tone.ogg") ? 2048.0 : 0.0) << c.name;
        EXPECT_NEAR(peak(s->channel0), 0.5f, c.tolerance) << c.name;
        // 440 Hz is MIDI note 69, and the tolerance is a twentieth of a semitone.
        EXPECT_NEAR(s->detected, 69.0f, 0.05f) << c.name;
        EXPECT_FALSE(s->embedded.isEmpty()) << c.name;
    }
}

TEST(LayerAudio, ChannelsAndLength) {
    const fs::path stereo = SOX("stereo.wav", "-r", "48000", "-c", "2", "OUT", "synth", "1", "sine", "100", "sine", "200");
    const fs::path six = SOX("six.wav", "-r", "48000", "-c", "6", "OUT", "synth", "1", "sine", "100", "sine", "200",
                             "sine", "300", "sine", "400", "sine", "500", "sine", "600");
    if (stereo.empty() || six.empty()) GTEST_SKIP() << "sox is needed";
    // The six-channel file must load as its first two channels, so both files meet the same
    // checks: 100 Hz crosses zero about 200 times in its second and 200 Hz about 400 times. A mix
    // of all six channels would give other counts.
    for (const auto& file : {stereo, six}) {
        const SamplePtr s = load(file);
        ASSERT_NE(s, nullptr) << file;
        EXPECT_EQ(s->numChannels, 2);
        EXPECT_EQ(s->frames(), 48000);
        ASSERT_EQ(s->channel1.size(), s->channel0.size());
        EXPECT_NEAR(zeroCrossings(s->channel0), 200, 2) << file;
        EXPECT_NEAR(zeroCrossings(s->channel1), 400, 2) << file;
    }
    const fs::path long_file = SOX("ten_minutes.wav", "-r", "48000", "-c", "1", "-b", "16", "OUT", "synth", "600",
                                   "sine", "220", "vol", "0.3");
    if (long_file.empty()) GTEST_SKIP() << "sox is needed";
    const SamplePtr s = load(long_file);
    ASSERT_NE(s, nullptr);
    // Ten minutes at 48000 Hz would be 28,800,000 frames; the loader keeps the first 5,760,000,
    // which is two minutes. The pitch is still found: 220 Hz is note 57.
    EXPECT_EQ(s->frames(), 5760000);
    EXPECT_NEAR(s->detected, 57.0f, 0.05f);
    fs::remove(long_file);
}

TEST(LayerAudio, Refusals) {
    // All three are well-formed WAV files, so they open and are then turned down as "not audio".
    // `low` and `high` have their sample rates against them, as they hold 1,600 and 10,000 frames;
    // `one` has an ordinary rate but a single frame ("1s" is one sample to sox).
    const fs::path low = SOX("low.wav", "-r", "800", "-c", "1", "OUT", "synth", "2", "sine", "100");
    const fs::path one = SOX("one.wav", "-r", "48000", "-c", "1", "OUT", "synth", "1s", "sine", "100");
    const fs::path high = SOX("high.wav", "-r", "1000000", "-c", "1", "OUT", "synth", "0.01", "sine", "100");
    if (low.empty() || one.empty() || high.empty()) GTEST_SKIP() << "sox is needed";
    for (const auto& file : {low, one, high}) {
        juce::String error = "before";
        EXPECT_EQ(load(file, &error), nullptr) << file;
        EXPECT_EQ(error, "not audio") << file;
    }
    juce::String error;
    // A missing file gets the same message as one that cannot be decoded, with only the file name
    // in it and not the whole path.
    EXPECT_EQ(load(scratch_path("absent.wav"), &error), nullptr);
    EXPECT_EQ(error, "not a WAV / AIFF / FLAC file: absent.wav");
    const fs::path text = fernhollow_test::scratch_file("notes.wav", "just some words, not audio at all\n");
    EXPECT_EQ(load(text, &error), nullptr);
    EXPECT_EQ(error, "not a WAV / AIFF / FLAC file: notes.wav");
    EXPECT_EQ(loadSampleBytes("abc", 3, "given", "p", error), nullptr);
    EXPECT_EQ(error, "unreadable audio: given");
    // A null pointer with size zero is accepted as empty input and refused with the usual message.
    EXPECT_EQ(loadSampleBytes(nullptr, 0, "empty", "p", error), nullptr);
    EXPECT_EQ(error, "unreadable audio: empty");
}

// A big-endian AIFF chunk.
std::string aiff_chunk(const char* name, const std::string& body) {
    // The size counts the body alone, not the 8 header bytes or the pad. A zero byte follows an
    // odd body because the next chunk must start at an even offset, so a 9-byte body takes 10
    // bytes but states 9.
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out(name, 4);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xff);
    return out + body + (n % 2 != 0 ? std::string(1, '\0') : std::string());
}

std::string aiff_file(const std::string& chunks) {
    std::string body = "AIFF" + chunks;
    // Keeps the 8 header bytes and the body and drops any pad byte, so the file ends exactly where
    // its FORM size says.
    return aiff_chunk("FORM", body).substr(0, 8 + body.size());
}

// Mono 16-bit 44100 Hz, with `frames` frames of a square wave.
std::string aiff_sound(int frames) {
    // The strings are built with explicit lengths because they contain zero bytes, which would
    // otherwise end them. The upper half of the 32-bit frame count is fixed at zero, so `frames`
    // must stay below 65,536; 4,000 is written as 0x0f 0xa0.
    std::string comm = std::string("\0\1", 2) + std::string("\0\0", 2);
    comm += static_cast<char>((frames >> 8) & 0xff);
    comm += static_cast<char>(frames & 0xff);
    comm += std::string("\0\x10", 2) + std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    // Sound data starts with two 32-bit fields, offset and block size, both zero here.
    std::string ssnd(8, '\0');
    // The samples are 0x2000 and 0xe000, big-endian, that is 8192 and -8192 out of 32768, or plus
    // and minus 0.25. The sign changes after every 50 frames.
    for (int i = 0; i < frames; ++i) ssnd += (i / 50) % 2 == 0 ? std::string("\x20\0", 2) : std::string("\xe0\0", 2);
    return aiff_chunk("COMM", comm) + aiff_chunk("SSND", ssnd);
}

// `bytes` refused through every way a layer sample is opened: as bytes, as a file, and embedded
// in a document.
void expect_refused(const std::string& bytes, const juce::String& name) {
    juce::String error;
    EXPECT_EQ(loadSampleBytes(bytes.data(), bytes.size(), name, name, error), nullptr);
    EXPECT_EQ(error, "unreadable audio: " + name);
    // The same bytes opened as a file give another message, so the two ways are checked
    // separately.
    const fs::path file = fernhollow_test::scratch_file(name.toStdString(), bytes);
    EXPECT_EQ(load(file, &error), nullptr);
    EXPECT_EQ(error, "not a WAV / AIFF / FLAC file: " + name);
    // The document carries the bytes as Base64 under the id that is asked for. The path given
    // beside it names a file this helper does not make, so a sample could come only from the
    // embedded bytes.
    juce::XmlElement document("GYRE");
    auto* child = document.createNewChildElement("SAMPLE");
    child->setAttribute("id", "S1");
    child->setAttribute("name", name);
    child->setAttribute("audio", juce::Base64::toBase64(bytes.data(), bytes.size()));
    juce::StringArray warnings;
    EXPECT_EQ(readLayerSample(document, "S1", "gone-" + name, warnings), nullptr);
    // Only the first warning is fixed, the one about the embedded copy; others may follow it.
    ASSERT_GE(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "embedded " + name + ": unreadable audio: " + name);
}

// `bytes` load as the 4,000 frames of the square wave at a quarter of full scale that the AIFF
// and WAV helpers write.
void expect_square(const std::string& bytes, const juce::String& name) {
    juce::String error;
    const SamplePtr sample = loadSampleBytes(bytes.data(), bytes.size(), name, name, error);
    ASSERT_NE(sample, nullptr) << name << ": " << error;
    EXPECT_EQ(sample->frames(), 4000) << name;
    // Frame 10 lies in the first run of 50 positive frames, so it must be 0.25, not -0.25.
    EXPECT_NEAR(sample->channel0[10], 0.25f, 1e-4f) << name;
}

// The framework's AIFF reader trusts the counts of marker and comment chunks and the size of an
// instrument chunk; files whose chunks claim more than they hold are refused before it reads
// them, through every way a layer sample is opened, and files whose chunks hold what they claim
// still load. Frames its readers cannot read are "not audio".
TEST(LayerAudio, AiffChunksThatClaimMoreThanTheyHoldAreRefused) {
    // The chunk is 2 bytes long and holds nothing but its count, 0xffff, so it claims 65,535
    // comments and has none. The literal is split after \x0e because the A that follows is itself
    // a hex digit and would be read into the escape.
    const std::string comt_count("FORM\0\0\0\x0e" "AIFFCOMT\0\0\0\x02\xff\xff", 22);
    // A comment chunk of 26 bytes whose first comment fits and that claims 61,443 of them, before
    // a format chunk and sound (found by fuzzing: the framework read on through the file for each).
    const std::string comt_overrun = [] {
        juce::MemoryOutputStream out;
        juce::Base64::convertFromBase64(
            out, "Rk9STQAAGipBSUZGQ09NVAAAABrwAwEAMGAAAAAQUHJvY2Vzc2VkIGJ5IFNvWENPTU0AAAASAAIAAARSST/ZwiY/bP4RP7R0"
                 "6j5q2KM+HJMoPgAAGrjIfyi+MOKjvsBq6r6DAxK/o72/Jv9BMr++7DO/DKUrvxTjGb80O/++jJtVVVVVVby+ZBKKPkgs1D47"
                 "PAk/s89PABhADKxEAAAAACA/un0vP1o=");
        return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
    }();
    // The built cases differ in what is overstated: 65,535 markers in a chunk of 8 bytes, a
    // comment that breaks off inside its text length, and an instrument chunk that claims almost 2
    // GB with no body at all. For that last one substr(8, 18) lifts the body of the format chunk
    // out of aiff_sound and leaves the sound behind.
    const std::string hostile[] = {
        comt_count,
        comt_overrun,
        aiff_file(aiff_sound(4000) + aiff_chunk("MARK", std::string("\xff\xff", 2) + std::string(6, '\0'))),
        aiff_file(aiff_sound(4000) + aiff_chunk("COMT", std::string("\x00\x01", 2) + std::string(6, '\0') + "\x7f")),
        aiff_file(aiff_chunk("COMM", aiff_sound(4000).substr(8, 18)) + std::string("INST\x7f\xff\xff\xf0", 8)),
        // A category tag cut short after its first letter (the reader tests three bytes).
        aiff_file(aiff_sound(4000) + aiff_chunk("cate", std::string(4, '\0') + "A")),
    };
    // The name has to end in an audio extension, since the file route goes by it before it looks
    // at the contents.
    for (const auto& bytes : hostile) expect_refused(bytes, "bad.aiff");
    // Frames the framework's readers cannot read (it would never finish, or divide by zero).
    const std::string wide("FORM\0\0\0\x66" "AIFFCOMM\0\0\0\x01\x12\0\0\0\xfe\x04\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0"
                           "INST\x7f\xff\xff\xf0", 46);
    // The 26 bytes are the 8 of the chunk header and the 18 of its body. Channels take offsets 8
    // and 9 and the frame count 10 to 13, so the sample width is at 14 and 15.
    std::string narrow = aiff_sound(4000).substr(0, 26);  // the format chunk alone
    narrow[14] = 0;  // zero bits per sample
    narrow[15] = 0;
    for (const auto& bytes : {wide, aiff_file(narrow)}) {
        juce::String error;
        // expect_refused does not fit here: these bytes get past the chunk checks and fail later,
        // with "not audio" in place of "unreadable audio".
        EXPECT_EQ(loadSampleBytes(bytes.data(), bytes.size(), "wide.aiff", "wide.aiff", error), nullptr);
        EXPECT_EQ(error, "not audio");
    }
    // Markers, comments and category tags that fit, after and before the sound.
    const std::string marker = std::string("\0\1", 2) + std::string("\0\1\0\0\0\0", 6) + std::string("\x02" "ab" "\0", 4);
    // One comment with six zero bytes of time stamp and marker id, then a text length of 3, the
    // text and a pad byte. The length does not count the pad.
    const std::string comment = std::string("\0\1", 2) + std::string("\0\0\0\0\0\0", 6) + std::string("\0\3", 2) + "abc" + '\0';
    // The tags sit in fixed places: "Drums" with its 45 zeros fills 50 bytes, so "Jazz" starts at
    // offset 54.
    const std::string category = std::string(4, '\0') + "Drums" + std::string(45, '\0') + "Jazz" + std::string(114, '\0');
    for (const auto& bytes : {aiff_file(aiff_sound(4000) + aiff_chunk("MARK", marker) + aiff_chunk("COMT", comment) +
                                        aiff_chunk("cate", category)),
                              aiff_file(aiff_chunk("COMT", comment) + aiff_chunk("MARK", marker) + aiff_sound(4000))}) {
        expect_square(bytes, "good.aiff");
    }
}

// A little-endian RIFF chunk whose header states `claimed` bytes (its body's size when absent).
std::string wav_chunk(const char* name, const std::string& body, std::optional<std::uint32_t> claimed = {}) {
    // Only the header takes the claimed size; the body and its pad byte follow the real one. The
    // shift runs upwards because RIFF sizes are little-endian, unlike those of AIFF.
    const std::uint32_t n = claimed.value_or(static_cast<std::uint32_t>(body.size()));
    std::string out(name, 4);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xff);
    return out + body + (body.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

// The outer RIFF size is the true one, so a false claim is found only by looking at the chunks
// inside.
std::string wav_file(const std::string& chunks) { return wav_chunk("RIFF", "WAVE" + chunks); }

// Mono 16-bit 44100 Hz, with `frames` frames of a square wave; the data chunk may claim more.
std::string wav_sound(int frames, std::optional<std::uint32_t> claimed = {}) {
    // The format fields have to agree with each other: 44,100 frames of 2 bytes make the 88,200
    // bytes a second stated after the rate.
    const std::string fmt("\1\0\1\0\x44\xac\0\0\x88\x58\1\0\2\0\x10\0", 16);
    std::string data;
    // The same wave as in aiff_sound with the bytes of each sample swapped, so expect_square
    // serves both formats.
    for (int i = 0; i < frames; ++i) data += (i / 50) % 2 == 0 ? std::string("\0\x20", 2) : std::string("\0\xe0", 2);
    return wav_chunk("fmt ", fmt) + wav_chunk("data", data, claimed);
}

// The framework's WAV reader allocates the stated size of a broadcast, sampler, instrument or cue
// chunk before it reads it; a file whose such chunk claims more than the file holds is refused
// before that reader sees it, and chunks that hold what they claim, or sound cut short, still
// load.
TEST(LayerAudio, WavChunksThatClaimMoreThanTheyHoldAreRefused) {
    const std::string rf64 = [] {
        // RF64 puts 0xffffffff in the 32-bit size field and keeps the real size in its ds64 chunk.
        // This case holds such a file to the same chunk checks as plain RIFF.
        std::string ds64(28, '\0');
        ds64[0] = 100;  // the RIFF size, low byte
        return std::string("RF64\xff\xff\xff\xff" "WAVE", 12) + wav_chunk("ds64", ds64) +
               wav_chunk("bext", std::string(16, 'x'), 0xfffffff0u) + wav_sound(100);
    }();
    // The false chunk stands before the sound, after it, or in a file with no sound. The cue chunk
    // claims only 4,000 bytes, less than the whole file holds, so a claim has to be measured
    // against the bytes left after the header and not against the file's size.
    const std::string hostile[] = {
        // Found by fuzzing: a broadcast chunk of a few bytes that claims 2 GB, after the format.
        wav_file(wav_chunk("fmt ", wav_sound(1).substr(8, 16)) + wav_chunk("bext", std::string(20, 'a'), 0x7ffffff0u)),
        wav_file(wav_chunk("smpl", std::string(36, '\0'), 0xfffffff0u) + wav_sound(4000)),
        wav_file(wav_sound(4000) + wav_chunk("cue ", std::string(4, '\1'), 4000u)),
        wav_file(wav_chunk("LIST", "INFOISFT" + std::string(4, '\0')) + wav_chunk("inst", std::string(7, '\0'), 100000u)),
        rf64,
    };
    for (const auto& bytes : hostile) expect_refused(bytes, "bad.wav");
    // A broadcast chunk has 602 bytes of fixed fields, followed by a coding history of any length.
    // The replace puts in exactly as many characters as it takes out, so the fixed part keeps its
    // size.
    std::string broadcast(602, '\0');
    broadcast.replace(0, 11, "A take, 1st");
    broadcast += "A=PCM,F=44100,W=16,M=mono\r\n";
    const std::string good[] = {
        wav_file(wav_chunk("bext", broadcast) + wav_chunk("smpl", std::string(36, '\0')) + wav_sound(4000)),
        wav_file(wav_sound(4000) + wav_chunk("cue ", std::string(4, '\0'))),
        // Sound cut short: the data chunk claims twice the frames it holds.
        wav_file(wav_sound(4000, 16000u)),
    };
    // In the shortened file 4,000 frames take 8,000 bytes while the header claims 16,000. The
    // sample must still have 4,000 frames, so its length comes from what is there and no silence
    // is added.
    for (const auto& bytes : good) expect_square(bytes, "good.wav");
    // A broadcast WAV as ffmpeg writes one, with its description and coding history.
    const auto ffmpeg = ortle::base::testing::find_program("ffmpeg");
    // The hand-made files have been checked by now; without ffmpeg only the rest of the test is
    // left out.
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is needed for a broadcast WAV";
    const fs::path broadcastFile = scratch_path("broadcast.wav");
    ASSERT_EQ(ortle::base::testing::run_program(
                  *ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ar",
                            "44100", "-ac", "1", "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
                            "description=A take", "-metadata", "coding_history=A=PCM,F=44100,W=16,M=mono",
                            broadcastFile}),
              0);
    const auto raw = ortle::base::testing::read_file_bytes(broadcastFile);
    // Makes sure ffmpeg did write the chunk; without it the load below would prove nothing about
    // broadcast files.
    ASSERT_NE(std::string(raw.begin(), raw.end()).find("bext"), std::string::npos);
    juce::String error;
    const SamplePtr fromFfmpeg = load(broadcastFile, &error);
    ASSERT_NE(fromFfmpeg, nullptr) << error;
    EXPECT_EQ(fromFfmpeg->frames(), 44100);
    EXPECT_NEAR(fromFfmpeg->detected, 69.0f, 0.05f);
}

TEST(LayerAudio, ExtensionsDecideForFilesNotForBytes) {
    const fs::path wav = SOX("upper.wav", "-r", "44100", "-c", "1", "-b", "16", "OUT", "synth", "0.5", "sine", "440");
    if (wav.empty()) GTEST_SKIP() << "sox is needed";
    // Both copies have the same contents as the source, so any difference in the results comes
    // from the name: capitals in the extension are accepted, while .txt is refused even though the
    // audio is good.
    const fs::path upper = scratch_path("UPPER.WAV");
    const fs::path renamed = scratch_path("renamed.txt");
    fs::copy_file(wav, upper, fs::copy_options::overwrite_existing);
    fs::copy_file(wav, renamed, fs::copy_options::overwrite_existing);
    const SamplePtr fromUpper = load(upper);
    ASSERT_NE(fromUpper, nullptr);
    EXPECT_EQ(fromUpper->name, "UPPER.WAV");
    juce::String error = "kept";
    EXPECT_EQ(load(renamed, &error), nullptr);
    EXPECT_EQ(error, "not a WAV / AIFF / FLAC file: renamed.txt");
    const auto bytes = ortle::base::testing::read_file_bytes(renamed);
    ASSERT_FALSE(bytes.empty());
    // The text is set again because load has just overwritten it.
    error = "kept";
    // The name ending in .txt does not matter here: bytes are judged by their contents, and the
    // path is merely stored.
    const SamplePtr fromBytes = loadSampleBytes(bytes.data(), bytes.size(), "named", "renamed.txt", error);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(error, "kept");  // success leaves the text alone
    EXPECT_EQ(fromBytes->name, "named");
    EXPECT_EQ(fromBytes->path, "renamed.txt");
    EXPECT_EQ(fromBytes->channel0, fromUpper->channel0);
}

TEST(LayerAudio, PitchNeedsASoundingPeriod) {
    EXPECT_NEAR(fernhollow_test::make_sample("a.wav", 88200, 44100.0, 1, 440.0)->detected, 69.0f, 0.05f);
    EXPECT_NEAR(fernhollow_test::make_sample("a.wav", 96000, 48000.0, 2, 261.6256)->detected, 60.0f, 0.05f);
    // A detected value of -1 means no pitch. 4,095 frames are too few to try, while 8,192 are
    // enough.
    EXPECT_EQ(fernhollow_test::make_sample("short.wav", 4095, 44100.0)->detected, -1.0f);
    EXPECT_NEAR(fernhollow_test::make_sample("just.wav", 8192, 44100.0)->detected, 69.0f, 0.05f);
    // The last argument makes the second channel cancel the first. Each has a clear tone, but
    // their sum is silent, so no pitch may be reported.
    EXPECT_EQ(fernhollow_test::make_sample("cancel.wav", 88200, 44100.0, 2, 440.0, true)->detected, -1.0f);
    EXPECT_EQ(fernhollow_test::make_sample("silent.wav", 88200, 44100.0, 1, 0.0)->detected, -1.0f);
    const fs::path silence = SOX("silence.wav", "-r", "44100", "-c", "1", "-b", "16", "OUT", "synth", "1", "sine",
                                 "440", "vol", "0");
    const fs::path mono = SOX("mono.wav", "-r", "44100", "-c", "1", "-b", "24", "OUT", "synth", "1", "sine", "330");
    if (silence.empty() || mono.empty()) GTEST_SKIP() << "sox is needed";
    EXPECT_EQ(load(silence)->detected, -1.0f);
    const fs::path cancelling = scratch_path("cancelling.wav");
    // The remix writes the mono tone and then the same tone inverted ("1v-1"), which gives a real
    // file whose channels add up to zero.
    ASSERT_TRUE(fernhollow_test::run_sox({mono.string(), cancelling.string(), "remix", "1", "1v-1"}));
    const SamplePtr c = load(cancelling);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numChannels, 2);
    EXPECT_EQ(c->detected, -1.0f);
}

// aubio's YIN over the whole file: the median of its voiced estimates, as a MIDI note.
std::optional<float> aubioPitch(const fs::path& file) {
    // A missing tool, a failed run and a file without voiced estimates all give nullopt, which the
    // caller turns into a skip and not a failure.
    const auto aubio = ortle::base::testing::find_program("aubiopitch");
    if (!aubio) return std::nullopt;
    const auto out = ortle::base::testing::program_output(*aubio, {"-i", file, "-p", "yin", "-u", "midi", "-l", "0.15"});
    if (!out) return std::nullopt;
    std::vector<float> notes;
    std::istringstream lines(*out);
    double time = 0.0, note = 0.0;
    while (lines >> time >> note) {
        // An estimate of zero stands for no pitch and would drag the median down.
        if (note > 0.0) notes.push_back(static_cast<float>(note));
    }
    if (notes.empty()) return std::nullopt;
    std::sort(notes.begin(), notes.end());
    // With an even count this is the upper of the two middle values. A median is little affected
    // by a few stray estimates, such as those at the start or the fading end of a pluck.
    return notes[notes.size() / 2];
}

TEST(LayerAudio, PitchAgreesWithAubio) {
    // These waves have overtones, and the plucks also die away, so a detector that follows a
    // harmonic instead of the fundamental would fail here though it passes on sines.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"saw.wav", {"synth", "2", "sawtooth", "220", "vol", "0.5"}},
        {"square.wav", {"synth", "2", "square", "311.13", "vol", "0.5"}},
        {"triangle.wav", {"synth", "2", "triangle", "523.25", "vol", "0.5"}},
        {"pluck.wav", {"synth", "3", "pluck", "196", "vol", "0.8"}},
        {"pluck_high.wav", {"synth", "3", "pluck", "659.26"}},
    };
    for (const auto& [name, effects] : cases) {
        std::vector<std::string> args = {"-n", "-r", "44100", "-c", "1", "-b", "16", scratch_path(name).string()};
        args.insert(args.end(), effects.begin(), effects.end());
        if (!fernhollow_test::run_sox(args)) GTEST_SKIP() << "sox is needed";
        const auto reference = aubioPitch(scratch_path(name));
        if (!reference) GTEST_SKIP() << "aubiopitch (aubio-tools) is not available";
        const SamplePtr s = load(scratch_path(name));
        ASSERT_NE(s, nullptr) << name;
        // Both values are MIDI notes, so the two detectors must agree within a tenth of a
        // semitone.
        EXPECT_NEAR(s->detected, *reference, 0.1f) << name;
    }
}

TEST(LayerAudio, EmbeddedCopyIsA24BitFlacFile) {
    const fs::path source = SOX("embed.wav", "-r", "32000", "-c", "2", "-b", "16", "OUT", "synth", "3", "sine", "440",
                                "sine", "550");
    if (source.empty()) GTEST_SKIP() << "sox is needed";
    const SamplePtr s = load(source);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->embedded.isEmpty());
    // The block below closes the stream, and so flushes it, before the outside tools open the
    // file.
    const fs::path flac = scratch_path("embedded.flac");
    {
        std::ofstream out(flac, std::ios::binary);
        out.write(static_cast<const char*>(s->embedded.getData()), static_cast<std::streamsize>(s->embedded.getSize()));
    }
    EXPECT_EQ(std::string(static_cast<const char*>(s->embedded.getData()), 4), "fLaC");
    const auto flacTool = ortle::base::testing::find_program("flac");
    const auto metaflac = ortle::base::testing::find_program("metaflac");
    if (!flacTool || !metaflac) GTEST_SKIP() << "the flac tools are not installed";
    // With -t the flac tool decodes the whole stream and checks it without writing output, so an
    // exit code of 0 covers every frame.
    EXPECT_EQ(ortle::base::testing::run_program(*flacTool, {"-t", "-s", flac}), 0);
    // The source has 16 bits, yet the copy must state 24. The rate and channels stay as they were,
    // and three seconds at 32000 Hz make 96,000 frames.
    EXPECT_EQ(ortle::base::testing::program_output(*metaflac, {"--show-bps", "--show-sample-rate", "--show-channels",
                                                               "--show-total-samples", flac}),
              "24\n32000\n2\n96000\n");
    const auto soxi = ortle::base::testing::find_program("soxi");
    // This second opinion is optional: without soxi the test goes on to the decoding check instead
    // of skipping.
    if (soxi) {
        EXPECT_EQ(ortle::base::testing::program_output(*soxi, {"-b", flac}), "24\n");
    }
    // The embedded bytes decode to the same audio within 24-bit precision.
    juce::String error;
    const SamplePtr back = loadSampleBytes(s->embedded.getData(), s->embedded.getSize(), "x", "y", error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->frames(), s->frames());
    // A step of 97 checks about 990 of the 96,000 frames. One 24-bit step is about 1.2e-7, so the
    // tolerance allows some eight steps of rounding.
    for (size_t i = 0; i < s->channel0.size(); i += 97) {
        EXPECT_NEAR(back->channel0[i], s->channel0[i], 1e-6f);
        EXPECT_NEAR(back->channel1[i], s->channel1[i], 1e-6f);
    }
}

TEST(LayerAudio, TooLargeToEmbedLoadsWithoutACopy) {
    // Two minutes at 48000 Hz is exactly the longest sample kept, so nothing is cut. In 24-bit
    // stereo that is 34,560,000 bytes, and noise hardly shrinks under FLAC, so the copy stays too
    // big to embed while the sample itself loads.
    const fs::path noise = SOX("noise.wav", "-r", "48000", "-c", "2", "-b", "24", "OUT", "synth", "120", "whitenoise",
                               "whitenoise");
    if (noise.empty()) GTEST_SKIP() << "sox is needed";
    const SamplePtr s = load(noise);
    // The file is large, so it is removed before the assertions, which could leave the test early.
    fs::remove(noise);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frames(), 5760000);
    EXPECT_TRUE(s->embedded.isEmpty());
}

TEST(LayerAudio, ResolvePatch) {
    qze_patch_t patch;
    // Names match whatever their case, and the patch comes back with its own spelling.
    EXPECT_TRUE(resolvePatch({"walnut bass", ""}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Walnut Bass");
    EXPECT_TRUE(resolvePatch({"NIGHT WIND", ""}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Night Wind");
    EXPECT_FALSE(resolvePatch({"No Such Patch", ""}, patch));
    // A user preset's image wins over the name.
    qze_patch_t user = fernhollow_test::factory_patch(4);
    // Five bytes include the terminating zero, so nothing of the factory name shows after "Mine".
    std::memcpy(user.name, "Mine", 5);
    const juce::String qzp = fernhollow_test::qzp_base64(user);
    EXPECT_TRUE(resolvePatch({"Walnut Bass", qzp}, patch));
    EXPECT_EQ(std::memcmp(&patch, &user, sizeof patch), 0);
    // Characters 20 to 23 are one whole Base64 group, so the text still decodes but bytes 15 to 17
    // become zero. A damaged image is passed over and the name decides: "Nothing" fails here, and
    // "Iron Bell" is found below.
    EXPECT_FALSE(resolvePatch({"Nothing", qzp.replaceSection(20, 4, "AAAA")}, patch));  // fails its checks
    EXPECT_TRUE(resolvePatch({"Iron Bell", qzp.replaceSection(20, 4, "AAAA")}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Iron Bell");
    EXPECT_TRUE(resolvePatch({"Velvet Pad", "not base64!"}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Velvet Pad");
    // A valid image followed by zeros: used below 8192 characters of text, ignored from 8192 on.
    const auto image = fernhollow_test::qzp_image(user);
    // Adds zeros up to the given size before encoding. Both sizes used are multiples of three, so
    // the text has no "=" at its end.
    const auto padded = [&image](size_t bytes) {
        std::vector<std::uint8_t> block(image);
        block.resize(bytes, 0);
        return juce::Base64::toBase64(block.data(), block.size());
    };
    // Three bytes make four characters: 6,141 give 8,188 and 6,144 give 8,192. These two checks
    // make sure the texts lie on either side of the limit, with nothing but the padding to tell
    // them apart.
    ASSERT_EQ(padded(6141).length(), 8188);
    ASSERT_EQ(padded(6144).length(), 8192);
    EXPECT_TRUE(resolvePatch({"Nothing", padded(6141)}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Mine");
    EXPECT_FALSE(resolvePatch({"Nothing", padded(6144)}, patch));
    EXPECT_TRUE(resolvePatch({"Glass Pluck", padded(6144)}, patch));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.name)), "Glass Pluck");
}

}  // namespace

}  // namespace layer_samples_test
