/*
 * Makes short stereo tones, encodes them to MP3 in memory and judges the result by what other
 * programs read from it. The refusal test looks only at the returned error, while the others write
 * the encoded bytes into a temporary folder and hand that file to a decoder, a prober or a tag
 * reader. A test whose tool isn't installed is skipped, so a green run without these tools says
 * little about the stream or its tags.
 */
#include "ortle/audio/render/mp3_encoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::python_with_modules;
using base::testing::read_file_bytes;
using base::testing::TempFolder;
using base::testing::write_file_bytes;

// Interleaved stereo at half of full scale, 440 Hz on the left and 660 Hz on the right. The frame
// count is cut to a whole number, and the time is worked out from the index, so rounding doesn't
// build up over the tone.
std::vector<float> tone(std::uint32_t rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        out[2 * i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
        out[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 660.0 * t));
    }
    return out;
}

// Each loop varies one argument and keeps the other at an offered value, so the message can only
// come from the one under test. 96, 160 and 224 kbps are bit rates the MP3 format has, so the
// refusal comes from the encoder's own shorter list; 321 lies just past its top.
TEST(Mp3Encoder, RefusesRatesItDoesNotOffer) {
    const std::vector<float> samples = tone(44100, 0.1);
    for (const std::uint32_t kbps : {0u, 96u, 160u, 224u, 321u}) {
        const auto r = encode_mp3(samples, 44100, kbps, "", "");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "MP3 at " + std::to_string(kbps) + " kbps isn't offered: choose 128, 192, 256 or 320.");
    }
    for (const std::uint32_t rate : {0u, 22050u, 88200u, 96000u}) {
        const auto r = encode_mp3(samples, rate, 192, "", "");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "MP3 needs 32, 44.1 or 48 kHz.");
    }
}

// mpg123 decodes it, ffprobe reads the bit rate, the rate and two channels, for every offered
// rate and bit rate.
TEST(Mp3Encoder, OutsideToolsReadTheStream) {
    const auto mpg123 = find_program("mpg123");
    const auto ffprobe = find_program("ffprobe");
    if (!mpg123 || !ffprobe) GTEST_SKIP() << "mpg123 or ffprobe (ffmpeg) is not installed";
    TempFolder dir("mp3_encoder");
    struct Case {
        std::uint32_t rate, kbps;
    };
    // Four pairs touch each of the three sample rates and each of the four bit rates at least
    // once, not all twelve combinations.
    const Case cases[] = {{44100, 192}, {48000, 128}, {32000, 320}, {48000, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz at " + std::to_string(c.kbps) + " kbps");
        const std::vector<float> samples = tone(c.rate, 2.0);
        const auto encoded = encode_mp3(samples, c.rate, c.kbps, "Sweep", "Tunvale");
        ASSERT_TRUE(encoded) << encoded.error();
        const fs::path file = dir.path / "export.mp3";
        ASSERT_TRUE(write_file_bytes(file, *encoded));

        const fs::path raw = dir.path / "decoded.raw";
        // Raw f32 output has no header and takes 8 bytes a stereo frame, so the file's size gives
        // the length directly: 2 s at 44100 Hz is 88200 frames, 705600 bytes. MP3 frames hold 1152
        // samples, and 88200 isn't a multiple of that, so untrimmed padding would show in the
        // size.
        ASSERT_EQ(base::testing::run_program(*mpg123, {"-q", "-e", "f32", "-O", raw, file}), 0);
        // Exactly two seconds of stereo floats: the information frame tells mpg123 the encoder's
        // delay and padding, which it takes off again.
        EXPECT_EQ(read_file_bytes(raw).size(), 8u * 2 * c.rate);

        const auto probe = program_output(*ffprobe, {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                     "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                                                     "default=noprint_wrappers=1", file});
        ASSERT_TRUE(probe);
        // ffprobe prints one key=value pair a line; the newline in each searched text ends the
        // value, so 128000 can't match the start of a longer number.
        EXPECT_NE(probe->find("codec_name=mp3\n"), std::string::npos) << *probe;
        EXPECT_NE(probe->find("sample_rate=" + std::to_string(c.rate) + "\n"), std::string::npos) << *probe;
        EXPECT_NE(probe->find("channels=2\n"), std::string::npos) << *probe;
        EXPECT_NE(probe->find("bit_rate=" + std::to_string(c.kbps * 1000) + "\n"), std::string::npos) << *probe;
    }
}

TEST(Mp3Encoder, TagHoldsTheTitleCutTo250BytesAndTheComment) {
    const auto id3v2 = find_program("id3v2");
    if (!id3v2) GTEST_SKIP() << "id3v2 is not installed";
    TempFolder dir("mp3_encoder");
    const std::string title(300, 't');
    const auto encoded = encode_mp3(tone(44100, 0.5), 44100, 128, title, "The Band");
    ASSERT_TRUE(encoded);
    const fs::path file = dir.path / "tagged.mp3";
    ASSERT_TRUE(write_file_bytes(file, *encoded));
    const auto listing = program_output(*id3v2, {"-l", file});
    ASSERT_TRUE(listing);
    // The newline right after the 250 letters pins the cut from above: a title of 251 would not
    // match.
    EXPECT_NE(listing->find("TIT2 (Title/songname/content description): " + std::string(250, 't') + "\n"),
              std::string::npos)
        << *listing;
    EXPECT_NE(listing->find("TPE1 (Lead performer(s)/Soloist(s)): The Band\n"), std::string::npos) << *listing;
    EXPECT_NE(listing->find("COMM (Comments): ()[eng]: Made with Tunvale\n"), std::string::npos) << *listing;

    // Without a title or artist those frames are left out.
    const auto plain = encode_mp3(tone(44100, 0.5), 44100, 128, "", "");
    ASSERT_TRUE(plain);
    // The same path is written again, so the listing below is of the untitled file; the comment
    // frame is expected even there.
    ASSERT_TRUE(write_file_bytes(file, *plain));
    const auto bare = program_output(*id3v2, {"-l", file});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->find("TIT2"), std::string::npos) << *bare;
    EXPECT_EQ(bare->find("TPE1"), std::string::npos) << *bare;
    EXPECT_NE(bare->find("Made with Tunvale"), std::string::npos) << *bare;
}

// Mutagen reads the UTF-16 frames: text of two- and three-byte characters comes back whole, as
// its longest prefix of whole characters within 250 bytes.
TEST(Mp3Encoder, NonAsciiTitlesAreCutAtWholeCharacters) {
    const auto python = python_with_modules("mutagen");
    if (!python) GTEST_SKIP() << "no python3 with mutagen (python3-mutagen)";
    TempFolder dir("mp3_encoder");
    std::string e_acute, euro, mixed;
    for (int i = 0; i < 200; ++i) e_acute += "\xC3\xA9";  // é: 400 bytes, 125 whole characters fit
    for (int i = 0; i < 100; ++i) euro += "\xE2\x82\xAC";  // €: 300 bytes, 83 fit (249 bytes)
    mixed = "ab";
    for (int i = 0; i < 100; ++i) mixed += "\xE2\x82\xAC";  // 2 + 82 × 3 = 248 bytes fit
    struct Case {
        std::string title;
        std::string want;
    };
    // The limit counts the UTF-8 bytes passed in: 83 euro signs are 249 bytes, and an 84th would
    // end at 252. The last title is under the limit and comes back unchanged, with a four-byte
    // character that UTF-16 stores as a surrogate pair. Its literals are split after \xBC because
    // a hex escape would otherwise take the following "be" or "c" as more digits.
    const Case cases[] = {
        {e_acute, e_acute.substr(0, 250)},
        {euro, euro.substr(0, 249)},
        {mixed, mixed.substr(0, 248)},
        {"Gitarre \xC3\xBC" "ber \xE2\x80\x93 Br\xC3\xBC" "cke \xF0\x9F\x8E\xB8", "Gitarre \xC3\xBC" "ber \xE2\x80\x93 Br\xC3\xBC" "cke \xF0\x9F\x8E\xB8"},
    };
    for (const Case& c : cases) {
        // The same text goes in as title and artist, so both frames must be cut alike.
        const auto encoded = encode_mp3(tone(48000, 0.3), 48000, 320, c.title, c.title);
        ASSERT_TRUE(encoded);
        const fs::path file = dir.path / "unicode.mp3";
        ASSERT_TRUE(write_file_bytes(file, *encoded));
        // The script writes bytes to stdout's buffer, so the locale's encoding can't change or
        // reject the characters. A missing frame raises an error in Python instead of printing an
        // empty line.
        const auto read = program_output(*python, {"-c",
                                                   "import sys\n"
                                                   "from mutagen.id3 import ID3\n"
                                                   "tag = ID3(sys.argv[1])\n"
                                                   "for key in ('TIT2', 'TPE1'):\n"
                                                   "    sys.stdout.buffer.write(tag[key].text[0].encode('utf-8') + b'\\n')\n",
                                                   file});
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.want + "\n" + c.want + "\n");
    }
}

TEST(Mp3Encoder, SamplesPastFullScaleAreClamped) {
    const auto mpg123 = find_program("mpg123");
    if (!mpg123) GTEST_SKIP() << "mpg123 is not installed";
    // A tone at 3 × full scale decodes no louder than one at full scale.
    std::vector<float> loud = tone(44100, 1.0);
    // The tone peaks at 0.5, so a factor of 6 brings it to 3.0.
    for (float& x : loud) x *= 6.0f;
    const auto encoded = encode_mp3(loud, 44100, 320, "", "");
    ASSERT_TRUE(encoded);
    TempFolder dir("mp3_encoder");
    ASSERT_TRUE(write_file_bytes(dir.path / "loud.mp3", *encoded));
    const fs::path raw = dir.path / "loud.raw";
    // Float output keeps values past 1.0, which an integer format would cut off and so hide.
    ASSERT_EQ(base::testing::run_program(*mpg123, {"-q", "-e", "f32", "-O", raw, dir.path / "loud.mp3"}), 0);
    const std::vector<std::uint8_t> bytes = read_file_bytes(raw);
    // A second of stereo floats is 352800 bytes; asking for more than half of that keeps the peak
    // from being taken over an empty or badly shortened decode.
    ASSERT_GT(bytes.size(), 4u * 44100);
    float peak = 0.0f;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v;
        // Copying the four bytes avoids reading a float through a byte pointer, which aliasing
        // rules forbid.
        std::memcpy(&v, bytes.data() + i, 4);
        peak = std::max(peak, std::fabs(v));
    }
    // The lower bound rules out silence. The upper one leaves room above 1.0 because lossy coding
    // of a flattened wave overshoots its flat tops, yet stays far under the 3.0 of an unclamped
    // tone.
    EXPECT_GT(peak, 0.8f);
    EXPECT_LT(peak, 1.3f);
}

}  // namespace
}  // namespace ortle::audio
