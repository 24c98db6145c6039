// Tape sets: which file names count and as which note, the key map (nearest note, the lower on
// a tie), the loader's sentences (a bad file fails the whole set), the process-wide cache (a
// second load reads nothing; a failed load leaves nothing), and the FLAC decode against `flac -d`
// of files sox made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/tape/flac_samples.hpp"
#include "ortle/sampler/tape/tape_set.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

namespace {

// The fatal check returns from this helper alone, not from the calling test, so a failed write
// shows up as its own failure and the test runs on. The files are mono at 44100 Hz; tests pick
// different frame counts to tell the loaded samples apart afterwards.
void write_wav(const fs::path& path, std::size_t frames, float value = 0.25f) {
    const std::vector<float> samples(frames, value);
    ASSERT_TRUE(bt::write_file_bytes(path, audio::wav_bytes(44100, 1, samples)));
}

void write_text(const fs::path& path, std::string_view text) {
    ASSERT_TRUE(bt::write_file_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

}  // namespace

// Nothing creates /tapes, so a note has to come from the path's text without a look at the disk.
TEST(TapeSet, FileNamesGiveNotes) {
    // One leading plus and leading zeros are accepted, and the extension matches in either letter
    // case. The range is 0 to 127 by value, not by digit count: the long run of zeros before 72
    // still gives 72, while 128 gives none.
    const std::vector<std::pair<const char*, std::optional<int>>> cases = {
        {"60.wav", 60},   {"+60.wav", 60},  {"060.WAV", 60}, {"60.FLAC", 60}, {"0.flac", 0},
        {"127.Wav", 127}, {"00000000000000000000072.wav", 72},
        {"128.wav", {}},  {"C4.wav", {}},   {"60.aiff", {}}, {"++60.wav", {}}, {"+.wav", {}},
        {"-1.wav", {}},   {"6 0.wav", {}},  {"60", {}},      {"60.wav.bak", {}}, {".wav", {}},
    };
    for (const auto& [name, note] : cases) {
        const auto got = tape_note_of(fs::path("/tapes") / name);
        // Both sides become optional<int>, so a refused name compares equal to an empty
        // expectation rather than needing a branch of its own.
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, note) << name;
    }
}

TEST(TapeSet, KeysTakeTheNearestNoteAndTheLowerOnATie) {
    // The middle note of the set is a FLAC file made by sox, so without sox the whole test is
    // skipped, the equal-note part below included.
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is missing";
    bt::TempFolder dir("tape_keys");
    write_wav(dir.path / "48.wav", 100);
    write_wav(dir.path / "72.wav", 300);
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-n", "-r", "22050", "-b", "16", dir.path / "sixty.flac", "synth", "0.01", "sine", "440"}), 0);
    // The rename comes after the synthesis, so sox works with a plain .flac name while the loader
    // meets an upper-case extension.
    fs::rename(dir.path / "sixty.flac", dir.path / "60.FLAC");
    // Ignored names are never opened: their contents would not decode.
    for (const char* ignored : {"128.wav", "C4.wav", "60.aiff"}) write_text(dir.path / ignored, "not audio");
    auto set = load_tape_set(dir.path);
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ((*set)->samples.size(), 3u);
    // The key map holds positions in `samples`, not notes, hence the two steps from key to note.
    const auto note_of_key = [&](int key) { return (*set)->samples[(*set)->key_map[static_cast<std::size_t>(key)]].note; };
    // Key 54 is 6 away from both 48 and 60 and takes 48; 66 is likewise halfway and takes 60. Key
    // 67 is 7 from 60 but 5 from 72, so it takes 72. Keys outside the range of notes fall to the
    // end ones: 0 to 48 and 100 to 72.
    for (const auto& [key, note] : std::vector<std::pair<int, int>>{{54, 48}, {100, 72}, {0, 48}, {66, 60}, {67, 72}, {60, 60}})
        EXPECT_EQ(note_of_key(key), note) << key;
    // Samples stand in note order, so position 1 is the FLAC at note 60. Its own rate is kept
    // beside the 44100 Hz of its neighbours.
    EXPECT_EQ((*set)->samples[1].sample_rate, 22050.0);
    // 0.01 s at 22050 Hz is 220.5 frames, of which sox writes 220.
    EXPECT_EQ((*set)->samples[1].samples.size(), 220u);
    EXPECT_EQ((*set)->samples[2].samples.size(), 300u);

    bt::TempFolder signs("tape_signs");
    // Two spellings of the same note are no error: both files stay in the set.
    write_wav(signs.path / "+60.wav", 10);
    write_wav(signs.path / "060.wav", 20);
    auto both = load_tape_set(signs.path);
    ASSERT_TRUE(both) << both.error();
    ASSERT_EQ((*both)->samples.size(), 2u);
    EXPECT_EQ((*both)->samples[0].note, 60);
    EXPECT_EQ((*both)->samples[1].note, 60);
    EXPECT_EQ((*both)->key_map[0], (*both)->key_map[127]);  // among equal notes the first
}

TEST(TapeSet, ALoadThatFailsSaysWhyAndFailsWhole) {
    bt::TempFolder dir("tape_fail");
    const fs::path missing = dir.path / "cello";
    const fs::path empty = dir.path / "empty";
    const fs::path ignored = dir.path / "ignored";
    const fs::path corrupt = dir.path / "corrupt";
    const fs::path bad_flac = dir.path / "bad_flac";
    for (const fs::path& f : {empty, ignored, corrupt, bad_flac}) fs::create_directories(f);
    // C4.wav is not a note name, so this folder must give the same sentence as the empty one, and
    // the bad contents must not matter.
    write_text(ignored / "C4.wav", "x");
    // A good note beside the bad one shows that the load does not fall back to the files that
    // decode.
    write_wav(corrupt / "48.wav", 100);
    write_text(corrupt / "60.wav", "RIFF garbage");
    write_wav(bad_flac / "48.wav", 100);
    write_text(bad_flac / "50.flac", "this is not a stream of FLAC frames at all");
    // The reasons come from the decoders run on the same bytes. The cases below thus pin how the
    // loader joins path and reason, and stay valid when a decoder's wording changes.
    const std::string wav_reason = audio::load_wav_samples(bt::read_file_bytes(corrupt / "60.wav")).error();
    const std::string flac_reason = load_flac_samples(bt::read_file_bytes(bad_flac / "50.flac")).error();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(flac_reason.rfind("not a FLAC file (", 0), 0u) << flac_reason;
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {missing, "the tapes in " + missing.string() + " are missing (No such file or directory (os error 2))"},
        {empty, "no tapes in " + empty.string()},
        {ignored, "no tapes in " + ignored.string()},
        {corrupt, (corrupt / "60.wav").string() + ": " + wav_reason},
        {bad_flac, (bad_flac / "50.flac").string() + ": " + flac_reason},
    };
    for (const auto& [folder, message] : cases) {
        const auto set = load_tape_set(folder);
        ASSERT_FALSE(set) << folder;
        EXPECT_EQ(set.error(), message);
    }
    // Nothing was kept for the failures: the mended folder loads.
    fs::remove(corrupt / "60.wav");
    // Only the valid 48.wav is left in the folder now.
    EXPECT_TRUE(load_tape_set(corrupt));
}

// A note is read whole up to its cap: a file of exactly kTapeNoteMaxBytes is read (and then
// fails as the WAV it is not), one byte more is refused unread with the cap's sentence. The
// files are sparse.
TEST(TapeSet, ANoteOverTheCapIsRefusedUnread) {
    bt::TempFolder dir("tape_cap");
    struct Case {
        std::string name;
        std::uint64_t size;
        bool over;
    };
    const Case cases[] = {{"60.wav", kTapeNoteMaxBytes, false}, {"60.flac", kTapeNoteMaxBytes + 1, true}};
    for (const Case& c : cases) {
        const fs::path folder = dir.path / c.name;
        fs::create_directories(folder);
        const fs::path note = folder / c.name;
        // Opening and closing the stream creates the empty file, which resize_file needs before it
        // can stretch it with zeros.
        std::ofstream(note).close();
        fs::resize_file(note, c.size);
        const auto set = read_tape_set(folder);
        ASSERT_FALSE(set) << c.name;
        if (c.over) {
            EXPECT_EQ(set.error(), note.string() + ": the file is larger than 64 MiB");
        } else {
            // Sixteen zero bytes give the reason expected for a whole file of zeros. This holds as
            // long as the WAV reader refuses both at the header with a text that does not mention
            // the length.
            const std::string zeros = audio::load_wav_samples(std::vector<std::uint8_t>(16)).error();
            EXPECT_EQ(set.error(), note.string() + ": " + zeros);
        }
    }
}

TEST(TapeSet, ALoadedSetIsSharedFromTheCache) {
    // Held by pointer so that the folder can be deleted in mid-test; after that only the cache can
    // answer a load.
    auto dir = std::make_unique<bt::TempFolder>("tape_cache");
    const fs::path folder = dir->path / "strings";
    fs::create_directories(folder);
    write_wav(folder / "60.wav", 50);
    const auto first = load_tape_set(folder);
    ASSERT_TRUE(first) << first.error();
    dir.reset();
    ASSERT_FALSE(fs::exists(folder));
    // Paths are compared component by component.
    const auto again = load_tape_set(folder.parent_path() / "." / ".." / folder.parent_path().filename() / "strings");
    // The path leads to the same place, but its "." and ".." are components of their own. It
    // therefore misses the cache and fails on the deleted folder.
    EXPECT_FALSE(again);
    // A doubled slash adds no component when a path is split, so this one equals the first path
    // and hits the cache.
    const auto second = load_tape_set(fs::path(folder.parent_path().string() + "//strings"));
    ASSERT_TRUE(second) << second.error();
    // Equal pointers show that the set is shared, not copied or built again.
    EXPECT_EQ(second->get(), first->get());
}

// sox writes 16- and 24-bit stereo files; `flac -d` gives their integers, which averaged and
// scaled by 2^−(b−1) are our samples exactly.
TEST(TapeSet, FlacDecodesAsFlacDoes) {
    const auto sox = bt::find_program("sox");
    const auto flac = bt::find_program("flac");
    if (!sox || !flac) GTEST_SKIP() << "sox or flac is missing";
    bt::TempFolder dir("tape_flac");
    for (const int bits : {16, 24}) {
        const fs::path file = dir.path / ("x" + std::to_string(bits) + ".flac");
        const fs::path raw = dir.path / ("x" + std::to_string(bits) + ".raw");
        // The two channels carry different tones, 300 and 470 Hz, so taking one channel instead of
        // the average would be noticed.
        ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", "-n", "-r", "32000", "-c", "2", "-b", std::to_string(bits), file, "synth",
                                         "0.3", "sine", "300", "sine", "470", "vol", "0.9"}),
                  0);
        // Headerless, little-endian, signed output lets the loop below read the integers straight
        // from their byte positions.
        ASSERT_EQ(bt::run_program(*flac, {"-d", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
                                          raw, file}),
                  0);
        const std::vector<std::uint8_t> ints = bt::read_file_bytes(raw);
        const std::size_t width = static_cast<std::size_t>(bits / 8);
        std::vector<float> expected;
        // Each step covers one frame, a left and a right value of `width` bytes each.
        for (std::size_t at = 0; at + 2 * width <= ints.size(); at += 2 * width) {
            double sum = 0;
            for (std::size_t c = 0; c < 2; ++c) {
                std::int32_t v = 0;
                std::memcpy(&v, &ints[at + c * width], width);
                // The copy fills only the low bytes, so the sign has to be spread upwards. With 16
                // bits, FF FF reads as 65535; shifted up 16 and back down it becomes -1.
                v = (v << (32 - bits)) >> (32 - bits);
                sum += v;
            }
            // With 16 bits, 16384 and 0 average to 8192, and 8192 / 32768 is 0.25.
            expected.push_back(static_cast<float>(sum / 2 * std::ldexp(1.0, 1 - bits)));
        }
        const auto decoded = load_flac_samples(bt::read_file_bytes(file));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->sample_rate, 32000u);
        // 0.3 s at 32000 Hz is 9600 frames, one mono sample for each.
        ASSERT_EQ(decoded->samples.size(), 9600u);
        // Exact equality is fair even for 24 bits: the sum of two such values is at most 2^24 in
        // size, which a float holds without rounding, and halving and scaling are powers of two.
        EXPECT_EQ(decoded->samples, expected) << bits;
    }
    // Frames damaged in the middle of the stream are an error while decoding.
    std::vector<std::uint8_t> bytes = bt::read_file_bytes(dir.path / "x16.flac");
    // XOR with a non-zero value changes each of the 400 bytes for certain. The file must hold at
    // least 800 bytes for the range to fit. The header stays whole, so the error must come from
    // the frames and not from the "not a FLAC file" check.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i) bytes[i] ^= 0xA5;
    const auto cut = load_flac_samples(bytes);
    ASSERT_FALSE(cut) << cut->samples.size();
    EXPECT_EQ(cut.error().rfind("FLAC: ", 0), 0u) << cut.error();
}
