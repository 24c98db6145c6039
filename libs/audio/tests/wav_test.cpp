// The WAV codec: files written by sox in every accepted sample format against sox's own float
// decoding, the chunk walk on hand-made files, the refusals, the writer's header, and the take
// reader's file errors and channel limit.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/debug.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {

namespace bt = ortle::base::testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as WAV stores its numbers: 48000 is 0xBB80 and goes out as 80 BB. Bits above the
// low sixteen are dropped by the casts.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, which together with put16 gives four little-endian bytes.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// A byte at a time: GCC 12 at -O2 takes a range inserted into the empty vector of riff_head for
// a write past its end (-Wstringop-overflow), which warnings as errors make a failed build.
void tag(Bytes& b, const char* t) {
    // Four characters are read whatever the string holds, so a shorter id must be padded, as "fmt
    // " is with its space.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

// The twelve bytes before the first chunk; callers append chunks behind them. The RIFF size stays
// 0 however much is appended, so the hand-made files can be read only by going by the real byte
// count.
Bytes riff_head() {
    Bytes b;
    tag(b, "RIFF");
    put32(b, 0);  // never read
    tag(b, "WAVE");
    return b;
}

// Writes a 24-byte chunk: the 8-byte header and the basic 16-byte body. The byte rate and the
// frame size are left at 0, so a reader has to work out the frame size from the channels and bits,
// for example 2 channels of 16 bits make 4 bytes.
void fmt_chunk(Bytes& b, std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, code);
    put16(b, channels);
    put32(b, rate);
    put32(b, 0);
    put16(b, 0);
    put16(b, bits);
}

// The size field follows the body unless `declared` overrides it, which lets a case claim more
// bytes than it holds. No pad byte is written after an odd body; the caller must add it, or the
// next chunk starts at an odd offset.
void chunk(Bytes& b, const char* id, const Bytes& body, std::optional<std::uint32_t> declared = {}) {
    tag(b, id);
    put32(b, declared.value_or(static_cast<std::uint32_t>(body.size())));
    b.insert(b.end(), body.begin(), body.end());
}

// Negative values wrap to their two's complement pattern: -0x4000 becomes 0xC000 and is stored as
// 00 C0.
Bytes le16(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) put16(out, static_cast<std::uint16_t>(v));
    return out;
}

}  // namespace

TEST(ReadWav, FilesWrittenBySox) {
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder dir("wav_test");
    struct Case {
        const char* bits;
        const char* encoding;
        const char* channels;
    };
    const Case cases[] = {{"16", "signed-integer", "1"},  {"16", "signed-integer", "2"},
                          {"24", "signed-integer", "2"},  {"32", "signed-integer", "1"},
                          {"32", "floating-point", "2"},  {"24", "signed-integer", "3"}};
    for (const Case& c : cases) {
        // Bits, encoding and channels together make the name unique, so no case overwrites
        // another's files.
        const std::string name = std::string(c.bits) + c.encoding + c.channels;
        const auto wav = dir.path / (name + ".wav");
        const auto raw = dir.path / (name + ".f32");
        ASSERT_EQ(bt::run_program(*sox, {"-V1", "-n", "-r", "22050", "-c", c.channels, "-b", c.bits, "-e", c.encoding, wav, "synth",
                                         "0.25", "sine", "440", "sine", "1000", "whitenoise", "vol", "0.8"}),
                  0);
        // sox decodes its own file to headerless little-endian 32-bit floats, which the memcpy
        // below takes as they are on a little-endian machine.
        ASSERT_EQ(bt::run_program(*sox, {wav, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", raw}), 0);
        const Bytes reference_bytes = bt::read_file_bytes(raw);
        std::vector<float> reference(reference_bytes.size() / 4);
        std::memcpy(reference.data(), reference_bytes.data(), reference.size() * 4);

        auto audio = read_wav(bt::read_file_bytes(wav));
        ASSERT_TRUE(audio) << name << ": " << audio.error();
        EXPECT_EQ(audio->sample_rate, 22050u) << name;
        EXPECT_EQ(audio->channels, std::stoi(c.channels)) << name;
        // The loop indexes both vectors by the reference's size, so a difference in length must
        // stop the test here.
        ASSERT_EQ(audio->samples.size(), reference.size()) << name;
        // The tolerance of 1e-7 is just under one 24-bit step (2^-23, about 1.19e-7), so a 24-bit
        // sample that is off by one step fails.
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR(audio->samples[i], reference[i], 1e-7) << name << " sample " << i;
        EXPECT_EQ(wav_frame_count(*audio), reference.size() / audio->channels) << name;
    }
}

// Each case is a whole file in memory with the outcome written as one string. Successes and
// refusals are flattened to the same form at the end, so one comparison covers both and a failure
// prints the case's name.
TEST(ReadWav, ChunkWalkAndRefusals) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string result;  // "ok:{channels}:{rate}:{samples}" or the error
    };
    std::vector<Case> cases;
    {
        // 12 bytes of RIFF head, 24 of format chunk and 8 of data header make the 44. Empty data
        // is a valid file with no samples, unlike a file that has no data chunk.
        Bytes b = riff_head();
        fmt_chunk(b, 1, 2, 48000, 16);
        chunk(b, "data", {});
        cases.push_back({"44 bytes, empty data", b, "ok:2:48000:0"});
    }
    {
        Bytes b = riff_head();
        // The walk has to round the size 3 up to 4. Stepping by 3 would land on the pad byte and
        // misread the id of the format chunk.
        chunk(b, "LIST", {1, 2, 3});
        b.push_back(0);  // pad byte of the odd chunk
        fmt_chunk(b, 1, 1, 8000, 16);
        chunk(b, "data", le16({1, 2, 3}));
        cases.push_back({"an odd chunk and its pad byte", b, "ok:1:8000:3"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 2, 8000, 16);
        // The chunk claims 1000 bytes but 10 follow. The size is cut to those 10, which hold two
        // whole 4-byte frames, so four samples come out and the fifth is dropped.
        chunk(b, "data", le16({1, 2, 3, 4, 5}), 1000);
        cases.push_back({"data past the end: whole frames", b, "ok:2:8000:4"});
    }
    {
        Bytes b = riff_head();
        // A channel count of 0 would give a frame size of 0, so it is taken as 1. The six data
        // bytes are then two 24-bit samples.
        fmt_chunk(b, 1, 0, 8000, 24);
        chunk(b, "data", {0, 0, 0x80, 0xff, 0xff, 0x7f});
        cases.push_back({"0 channels read as 1", b, "ok:1:8000:2"});
    }
    {
        Bytes b = riff_head();
        // This first format would be refused by itself, as a bare 0xfffe has no SubFormat. The
        // file still reads, so the format must be judged after the walk, when the later chunk has
        // replaced it. The data chunks follow the same rule: four samples, not one.
        fmt_chunk(b, 0xfffe, 1, 8000, 16);
        fmt_chunk(b, 1, 2, 9000, 16);
        chunk(b, "data", le16({1}));
        chunk(b, "data", le16({1, 2, 3, 4}));
        cases.push_back({"the later of repeated chunks counts", b, "ok:2:9000:4"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 1, 8000, 16);
        tag(b, "data");
        // The declared size is cut to the zero bytes that remain, so the file counts as having
        // empty data and not as missing it.
        put32(b, 0xffffffffu);
        cases.push_back({"a data size of 4 GiB over nothing", b, "ok:1:8000:0"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 1, 8000, 16);
        // The body starts at offset 44, and 44 + 0xfffffff0 wraps to 28 in 32 bits, which would
        // send the walk backwards. The expected result is that the walk stops here and the valid
        // data chunk behind it is not found. A data chunk that is too long is cut instead, as in
        // the cases above.
        chunk(b, "JUNK", {}, 0xfffffff0u);
        chunk(b, "data", le16({1}));
        cases.push_back({"a chunk size past the end ends the walk", b, "WAV has no data"});
    }
    {
        Bytes b = riff_head();
        tag(b, "fmt ");
        put32(b, 12);
        // Code 1 and channel count 1 in one little-endian word. The values are usable, but a body
        // of 12 bytes has no room for the bit depth, so the chunk does not count. The data chunk
        // is present, so the missing format is what gets reported.
        put32(b, 0x00010001);
        put32(b, 8000);
        put32(b, 0);
        chunk(b, "data", le16({1}));
        cases.push_back({"a fmt chunk under 16 bytes is skipped", b, "WAV has no format chunk"});
    }
    {
        Bytes b = riff_head();
        tag(b, "fmt ");
        put32(b, 16);
        // Four of the declared 16 bytes are there. Unlike data, a format chunk is not read in
        // part.
        put32(b, 0x00010001);
        cases.push_back({"a fmt chunk cut off by the end", b, "WAV has no format chunk"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 1, 8000, 16);
        // The format is valid here, so this error shows that the data is looked for as well.
        cases.push_back({"no data", b, "WAV has no data"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 1, 8000, 8);
        chunk(b, "data", {1, 2});
        cases.push_back({"8-bit", b, "unsupported WAV sample format (8-bit, format 1)"});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 3, 1, 8000, 64);
        // Sixteen zero bytes are two whole 64-bit samples, so the refusal comes from the format
        // and not from the length.
        chunk(b, "data", Bytes(16));
        cases.push_back({"64-bit float", b, "unsupported WAV sample format (64-bit, format 3)"});
    }
    cases.push_back({"too short", {'R', 'I', 'F', 'F'}, "not a WAV file"});
    cases.push_back({"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WAV file"});
    // Twelve bytes are enough to pass the signature check, so the complaint moves on to the
    // missing format chunk.
    cases.push_back({"RIFF WAVE of 12 bytes", riff_head(), "WAV has no format chunk"});

    for (const Case& c : cases) {
        auto audio = read_wav(c.bytes);
        const std::string got = audio ? "ok:" + std::to_string(audio->channels) + ":" + std::to_string(audio->sample_rate) +
                                            ":" + std::to_string(audio->samples.size())
                                      : audio.error();
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// Samples are compared for exact equality, which works because the integer scales are powers of
// two. The 24-bit bytes 00 00 80 are 0x800000, sign-extended to -8388608, and divided by 8388608
// give -1. The bytes 00 00 c0 give -0.5 the same way. The float bytes 00 00 80 3f are 0x3f800000,
// which is 1.0.
TEST(ReadWav, DecodesEachFormatsFullScale) {
    struct Case {
        std::uint16_t code, bits;
        Bytes data;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {1, 16, {0x00, 0x80, 0xff, 0x7f, 0x00, 0x40}, {-1.0f, 32767.0f / 32768.0f, 0.5f}},
        {1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40}, {-1.0f, -0.5f, 0.5f}},
        {3, 32, {0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf}, {1.0f, -0.5f}},
    };
    for (const Case& c : cases) {
        Bytes b = riff_head();
        fmt_chunk(b, c.code, 1, 8000, c.bits);
        chunk(b, "data", c.data);
        auto audio = read_wav(b);
        ASSERT_TRUE(audio) << c.bits;
        EXPECT_EQ(audio->samples, c.samples) << c.bits << "-bit, format " << c.code;
    }
}

namespace {

// A format chunk of WAVE_FORMAT_EXTENSIBLE: 40 bytes whose SubFormat begins with `sub`.
void extensible_chunk(Bytes& b, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t sub) {
    tag(b, "fmt ");
    // 16 bytes of basic fields, 2 for the extension's size and 22 of extension: valid bits (2),
    // channel mask (4) and SubFormat (16).
    put32(b, 40);
    put16(b, 0xfffe);
    put16(b, channels);
    put32(b, rate);
    put32(b, 0);
    put16(b, 0);
    put16(b, bits);
    put16(b, 22);    // the size of the extension
    put16(b, bits);  // valid bits
    put32(b, 0);     // channel mask
    // The first two SubFormat bytes carry the real format code; the 14 that follow are the fixed
    // tail shared by such codes.
    put16(b, sub);
    const std::uint8_t guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    b.insert(b.end(), guid_rest, guid_rest + 14);
}

}  // namespace

TEST(ReadWav, ExtensibleCodesAndRates) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string result;  // "ok:{first sample}" or the error
    };
    std::vector<Case> cases;
    // Puts the chunk written by `format` between the RIFF head and the data, so a case states just
    // what differs.
    const auto with = [](auto&& format, Bytes data) {
        Bytes b = riff_head();
        format(b);
        chunk(b, "data", data);
        return b;
    };
    cases.push_back({"extensible float", with([](Bytes& b) { extensible_chunk(b, 1, 8000, 32, 3); }, {0, 0, 0, 0xbf}),
                     "ok:-0.5"});
    cases.push_back({"extensible integer", with([](Bytes& b) { extensible_chunk(b, 1, 8000, 16, 1); }, {0, 0x40}),
                     "ok:0.5"});
    // The message names format 2, taken from the SubFormat, and not the 65534 of the outer code.
    cases.push_back({"extensible ADPCM", with([](Bytes& b) { extensible_chunk(b, 1, 8000, 4, 2); }, {0, 0}),
                     "unsupported WAV sample format (4-bit, format 2)"});
    // With the 16-byte body there is no SubFormat to look up, so the outer code 0xfffe is reported
    // as it stands, 65534 in decimal.
    cases.push_back({"extensible without its SubFormat",
                     with([](Bytes& b) { fmt_chunk(b, 0xfffe, 1, 8000, 16); }, {0, 0x40}),
                     "unsupported WAV sample format (16-bit, format 65534)"});
    cases.push_back({"another code", with([](Bytes& b) { fmt_chunk(b, 6, 1, 8000, 16); }, {0, 0x40}),
                     "unsupported WAV sample format (16-bit, format 6)"});
    cases.push_back({"rate 0", with([](Bytes& b) { fmt_chunk(b, 1, 1, 0, 16); }, {0, 0x40}),
                     "unsupported WAV sample rate (0 Hz)"});
    // The upper limit is inclusive: 768001 is refused here and 768000 is read in the next case.
    // The data is empty, so the refusal depends on the format chunk alone.
    cases.push_back({"rate past 768000", with([](Bytes& b) { fmt_chunk(b, 3, 2, 768001, 32); }, {}),
                     "unsupported WAV sample rate (768001 Hz)"});
    cases.push_back({"rate 768000", with([](Bytes& b) { fmt_chunk(b, 1, 1, 768000, 16); }, {0, 0x40}), "ok:0.5"});
    for (const Case& c : cases) {
        auto audio = read_wav(c.bytes);
        // The check for empty samples keeps samples[0] from being read out of range. No case
        // expects "ok:none", so an unexpectedly empty result shows up as a mismatch.
        const std::string got =
            audio ? (audio->samples.empty() ? "ok:none" : "ok:" + base::debug_text(audio->samples[0])) : audio.error();
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// Files of ffmpeg's extensible kinds and sox's plain ones, against python3-soundfile's reading;
// ADPCM and a 0 Hz header are refused.
TEST(ReadWav, AgainstSoundfile) {
    const auto ffmpeg = bt::find_program("ffmpeg");
    const auto sox = bt::find_program("sox");
    const auto python = bt::python_with_modules("numpy, soundfile");
    if (!ffmpeg || !sox || !python) GTEST_SKIP() << "ffmpeg, sox or python3 with numpy and soundfile is missing";
    bt::TempFolder dir("wav_soundfile");
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> make;  // the program's arguments; the file is appended
        bool ffmpeg;
        std::string refusal;  // empty: read
    };
    const std::string sine = "sine=frequency=440:sample_rate=44100:duration=0.1";
    const std::vector<Case> cases = {
        {"f32 3 channels", {"-v", "error", "-f", "lavfi", "-i", sine, "-ac", "3", "-c:a", "pcm_f32le"}, true, ""},
        {"s24 3 channels", {"-v", "error", "-f", "lavfi", "-i", sine, "-ac", "3", "-c:a", "pcm_s24le"}, true, ""},
        {"adpcm", {"-v", "error", "-f", "lavfi", "-i", sine, "-c:a", "adpcm_ms"}, true, "unsupported WAV sample format (4-bit, format 2)"},
        {"sox 16", {"-V1", "-n", "-r", "22050", "-b", "16", "-e", "signed-integer"}, false, ""},
        {"sox 24", {"-V1", "-n", "-r", "22050", "-b", "24", "-e", "signed-integer"}, false, ""},
        {"sox 32", {"-V1", "-n", "-r", "22050", "-b", "32", "-e", "signed-integer"}, false, ""},
        {"sox float", {"-V1", "-n", "-r", "22050", "-b", "32", "-e", "floating-point"}, false, ""},
    };
    // Every file is made first, then python reads all of them in one run.
    std::vector<std::filesystem::path> read_args = {"-c",
                                                    "import soundfile, sys\n"
                                                    "for w, f in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                                    "    d, r = soundfile.read(w, dtype='float32', always_2d=True)\n"
                                                    "    d.astype('<f4').tofile(f)\n"
                                                    "    print(r, d.shape[1])\n"};
    std::string expected_shapes;
    // The pointers into `cases` stay valid because that vector is const and outlives this one.
    std::vector<std::pair<const Case*, WavAudio>> read;
    for (const Case& c : cases) {
        const auto wav = dir.path / (std::string(c.name) + ".wav");
        std::vector<std::filesystem::path> args = c.make;
        if (c.ffmpeg) {
            args.insert(args.end(), {"-y", wav});
        } else {
            // sox expects its effects after the output file, so the file cannot simply go last as
            // it does for ffmpeg.
            args.insert(args.end(), {wav, "synth", "0.1", "sine", "440", "vol", "0.9"});
        }
        ASSERT_EQ(bt::run_program(c.ffmpeg ? *ffmpeg : *sox, args), 0) << c.name;
        auto audio = read_wav(bt::read_file_bytes(wav));
        if (!c.refusal.empty()) {
            ASSERT_FALSE(audio) << c.name;
            EXPECT_EQ(audio.error(), c.refusal);
            // Refused files are not handed to python, which keeps its output lines in step with
            // expected_shapes.
            continue;
        }
        ASSERT_TRUE(audio) << c.name << ": " << audio.error();
        read_args.insert(read_args.end(), {wav, dir.path / (std::string(c.name) + ".f32")});
        expected_shapes += std::to_string(audio->sample_rate) + " " + std::to_string(audio->channels) + "\n";
        read.emplace_back(&c, std::move(*audio));
    }
    const auto out = bt::program_output(*python, read_args);
    ASSERT_TRUE(out);
    // One comparison checks the rate and channels of every file that was read, in the order they
    // were added.
    EXPECT_EQ(*out, expected_shapes);
    for (const auto& [c, audio] : read) {
        const Bytes reference_bytes = bt::read_file_bytes(dir.path / (std::string(c->name) + ".f32"));
        std::vector<float> reference(reference_bytes.size() / 4);
        std::memcpy(reference.data(), reference_bytes.data(), reference.size() * 4);
        ASSERT_EQ(audio.samples.size(), reference.size()) << c->name;
        // The tolerance is one step of a 24-bit sample.
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR(audio.samples[i], reference[i], 0x1p-23) << c->name << " sample " << i;
    }
    Bytes zero = riff_head();
    fmt_chunk(zero, 1, 1, 0, 16);
    chunk(zero, "data", le16({1, 2}));
    auto refused = read_wav(zero);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unsupported WAV sample rate (0 Hz)");
}

// Frames are averaged, not summed: 0x4000 and 0 are 0.5 and 0 and give 0.25, while 0x2000 and
// 0x6000 are 0.25 and 0.75 and give 0.5. Mono input comes through unchanged, and a refusal keeps
// the wording of read_wav.
TEST(LoadWavSamples, MixesFramesDown) {
    Bytes stereo = riff_head();
    fmt_chunk(stereo, 1, 2, 44100, 16);
    chunk(stereo, "data", le16({0x4000, 0, -0x4000, -0x4000, 0x2000, 0x6000}));
    auto mono = load_wav_samples(stereo);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sample_rate, 44100u);
    EXPECT_EQ(mono->samples, (std::vector<float>{0.25f, -0.5f, 0.5f}));
    Bytes one = riff_head();
    fmt_chunk(one, 1, 1, 8000, 16);
    chunk(one, "data", le16({0x4000, -0x8000}));
    auto same = load_wav_samples(one);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->samples, (std::vector<float>{0.5f, -1.0f}));
    auto bad = load_wav_samples(Bytes{1, 2, 3});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a WAV file");
}

TEST(WavBytes, HeaderAndRoundTrip) {
    const std::vector<float> samples = {0.25f, -0.5f, 1.0f, 0.0f};
    const Bytes b = wav_bytes(48000, 2, samples);
    // 12 bytes of RIFF head, 26 of format chunk with its 18-byte body, 12 of fact chunk, 8 of data
    // header and 16 for four floats.
    ASSERT_EQ(b.size(), 74u);
    // The top byte is widened to unsigned first, as shifting it by 24 as an int could reach the
    // sign bit.
    auto u32 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24); };
    // The RIFF size leaves out the id and the size field itself: 74 - 8.
    EXPECT_EQ(u32(4), 66u);
    EXPECT_EQ(u32(16), 18u);
    EXPECT_EQ(u32(24), 48000u);
    // Bytes per second: 48000 frames of 8 bytes, and offset 32 holds that frame size, two channels
    // of 4 bytes.
    EXPECT_EQ(u32(28), 384000u);
    EXPECT_EQ(b[32], 8);
    EXPECT_EQ(b[20], 3);
    EXPECT_EQ(u32(46), 2u) << "two frames in the fact chunk";
    // The data header starts at 50, behind the fact chunk, so its size field is at 54.
    EXPECT_EQ(u32(54), 16u);
    auto back = read_wav(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (WavAudio{samples, 48000, 2}));
    EXPECT_EQ(wav_bytes(8000, 0, {})[22], 1) << "0 channels are written as 1";
    // The two frames average to (0.25 - 0.5) / 2 and (1 + 0) / 2.
    EXPECT_EQ(mix_to_mono(samples, 2), (std::vector<float>{-0.125f, 0.5f}));
}

TEST(ReadTakeAudio, FileErrorsAndChannels) {
    bt::TempFolder dir("take_reader_test");
    const std::string missing = (dir.path / "gone.wav").string();
    auto gone = read_take_audio(missing);
    ASSERT_FALSE(gone);
    // The number is the Linux errno, 2 for ENOENT here and 21 for EISDIR below. System errors name
    // the path inside the sentence, while errors about the content put the path in front.
    EXPECT_EQ(gone.error(), "Could not read " + missing + ": No such file or directory (os error 2)");

    auto folder = read_take_audio(dir.path.string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Could not read " + dir.path.string() + ": Is a directory (os error 21)");

    const auto text = dir.path / "notes.wav";
    ASSERT_TRUE(bt::write_file_bytes(text, Bytes{'h', 'e', 'l', 'l', 'o'}));
    auto bad = read_take_audio(text.string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), text.string() + ": not a WAV file");

    // Three channels keep the first two of every frame.
    const auto three = dir.path / "three.wav";
    ASSERT_TRUE(bt::write_file_bytes(three, wav_bytes(8000, 3, std::vector<float>{1, 2, 3, 4, 5, 6})));
    auto audio = read_take_audio(three.string());
    ASSERT_TRUE(audio) << audio.error();
    // Samples 3 and 6 are the dropped third channel, and the channel count is reported as 2 to
    // match. Float values above 1 are not clipped.
    EXPECT_EQ(*audio, (TakeAudio{{1, 2, 4, 5}, 8000, 2}));
}

// The file reader walks the chunks of the file on disk and decodes it in pieces: whatever the
// piece size, it gives what the memory reader gives, sentences prefixed with the path.
TEST(WavFileReader, ReadsInPiecesWhatTheMemoryReaderReads) {
    bt::TempFolder dir("wav_file_reader");
    std::vector<std::pair<const char*, Bytes>> files;
    {
        // 24-bit stereo over several of the reader's 1 MiB reads, after an odd chunk.
        Bytes b = riff_head();
        chunk(b, "LIST", {1, 2, 3});
        b.push_back(0);
        fmt_chunk(b, 1, 2, 44100, 24);
        // 2,400,004 bytes are 400,000 frames of 6 bytes and 4 bytes over, which must not become
        // samples. 1 MiB is not a multiple of 6, so frames lie across the boundaries between the
        // reads.
        Bytes data(3 * 2 * 400000 + 4);  // a partial frame at the end
        // A fixed scrambled pattern, so that bytes lost or shifted at a boundary change the
        // decoded values and a failure can be repeated.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        chunk(b, "data", data);
        files.push_back({"long 24-bit", b});
    }
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 2, 8000, 16);
        chunk(b, "data", le16({1, 2, 3, 4, 5}), 1000);
        files.push_back({"data past the end", b});
    }
    files.push_back({"float", wav_bytes(8000, 3, std::vector<float>{1, -2, 3, 0.5f, 5, 6})});
    {
        Bytes b = riff_head();
        fmt_chunk(b, 1, 1, 8000, 16);
        files.push_back({"no data", b});
    }
    files.push_back({"not a WAV file", Bytes{'R', 'I', 'F', 'F'}});
    for (const auto& [name, bytes] : files) {
        const auto path = dir.path / "f.wav";
        ASSERT_TRUE(bt::write_file_bytes(path, bytes));
        // The memory reader's result is the reference, for refusals as well as samples.
        const auto expected = read_wav(bytes);
        auto reader = WavFileReader::open(path.string());
        if (!expected) {
            ASSERT_FALSE(reader) << name;
            EXPECT_EQ(reader.error(), path.string() + ": " + expected.error()) << name;
            continue;
        }
        ASSERT_TRUE(reader) << name << ": " << reader.error();
        // The layout is checked before the first read, so open() must already have walked the
        // chunks and counted the whole frames.
        EXPECT_EQ(reader->layout().channels, expected->channels) << name;
        EXPECT_EQ(reader->layout().sample_rate, expected->sample_rate) << name;
        EXPECT_EQ(reader->layout().frames, wav_frame_count(*expected)) << name;
        // Seven floats are no multiple of 2 or 3 channels, so a call can fill three stereo frames
        // or two of three channels and must leave the rest of the buffer. 1 << 20 floats have room
        // for all 800,000 samples of the long file.
        for (std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
            // Reading moves the reader forward, so each piece size starts with a newly opened one.
            auto again = WavFileReader::open(path.string());
            ASSERT_TRUE(again);
            std::vector<float> all, buffer(piece);
            while (true) {
                auto got = again->read(buffer);
                ASSERT_TRUE(got) << got.error();
                // The count returned is in frames, with 0 marking the end, so it is multiplied by
                // the channels wherever floats are meant.
                if (*got == 0) break;
                EXPECT_LE(*got * expected->channels, piece);
                all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got * expected->channels));
            }
            ASSERT_EQ(all.size(), expected->samples.size()) << name << " in pieces of " << piece;
            // The bytes must match exactly, with no tolerance. The size check before it keeps
            // memcmp within both vectors.
            EXPECT_EQ(std::memcmp(all.data(), expected->samples.data(), all.size() * sizeof(float)), 0) << name;
        }
    }
    auto gone = WavFileReader::open((dir.path / "gone.wav").string());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "Could not read " + (dir.path / "gone.wav").string() + ": No such file or directory (os error 2)");
}

} // namespace ortle::audio
