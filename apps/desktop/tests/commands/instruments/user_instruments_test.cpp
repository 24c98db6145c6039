// The user's sampled instruments: ids, sample names and zones as tables; build_instrument on sox
// plucks of four strings played soft and hard, its samples read back by python's soundfile, its
// profile played by the profile sampler (an FFT peak on a harmonic of the key); ids of names
// that collide; the listing's skips and names; analyze_take's reply; the sentences.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/instruments/user_instruments.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/json/json.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"

namespace ortle::desktop::user_instruments_test {
namespace {

namespace bt = ortle::base::testing;
namespace fs = std::filesystem;
using sampler::SampleZone;

// Checks sampled instruments from the bottom up: first the functions that derive ids, file names,
// layers and zones, then the commands that build, list and analyze. The zone tables use notes made
// by cut(), which need no audio. The command tests write real takes into the rig's temporary
// folder, from sox plucks or computed sines, and pass them on as JSON through takes_json(). What a
// command wrote is then read back from the rig's data folder or through the listing.
CutNote cut(const std::string& sample, float pitch, float peak = 0.5f, std::optional<std::uint8_t> string = {}) {
    return CutNote{sample, pitch, 0, 1, peak, string};
}

TEST(UserInstruments, IdsNamesAndLayerCounts) {
    const struct {
        const char* name;
        const char* id;
    } ids[] = {{"My Bass #2", "my-bass-2"}, {"!!!", "instrument"}, {"", "instrument"},
               {"  Bass 1  ", "bass-1"},    {"bass-1", "bass-1"},   {"Ünï Bass", "n-bass"}};
    // Letters are lowered, and a run of other characters becomes one dash, dropped at either end.
    // "My Bass #2" has a space and a # in a row and gives my-bass-2. Letters outside ASCII count
    // as other characters, so "Ünï Bass" leaves n-bass. A name with nothing left falls back to
    // "instrument".
    for (const auto& c : ids) EXPECT_EQ(instrument_id(c.name), c.id) << c.name;

    // The parts are string, rounded key, take index and note index, so string 3 at pitch 40.2 in
    // take 0, note 2 gives s3-k40-t0n2. A note without a string is written sx.
    EXPECT_EQ(sample_file_name(3, 40.2f, 0, 2), "s3-k40-t0n2.wav");
    EXPECT_EQ(sample_file_name(std::nullopt, 40.5f, 1, 0), "sx-k40-t1n0.wav");  // a tie goes to the even key
    EXPECT_EQ(sample_file_name(0, 41.5f, 2, 10), "s0-k42-t2n10.wav");

    // Without a request there are two layers; a request is held between 1 and 4, so 0 gives 1 and
    // 9 gives 4.
    EXPECT_EQ(layer_count(std::nullopt), 2u);
    EXPECT_EQ(layer_count(0), 1u);
    EXPECT_EQ(layer_count(3), 3u);
    EXPECT_EQ(layer_count(9), 4u);
}

// Each expected zone reads: sample, pitch, string, lowest and highest key, lowest and highest
// velocity, place in the round robin. Keys 40 and 45 meet at 42.5, so one zone ends at 42 and the
// next starts at 43. Two layers split the velocities at 63 and 64, three at 42 and 84.
TEST(UserInstruments, Zones) {
    const struct {
        const char* what;
        std::vector<CutNote> notes;
        std::size_t layers;
        std::vector<SampleZone> zones;
    } cases[] = {
        {"notes within 0.5 share a representative, in round robin",
         {cut("a", 40.6f), cut("b", 40.2f)}, 2,
         {{"b", 40.2f, {}, 0, 127, 1, 127, 1}, {"a", 40.6f, {}, 0, 127, 1, 127, 2}}},
        {"neighbouring keys meet half-way",
         {cut("a", 40), cut("b", 45)}, 1,
         {{"a", 40, {}, 0, 42, 1, 127, 1}, {"b", 45, {}, 43, 127, 1, 127, 1}}},
        {"a note near two representatives is a zone under each",
         {cut("a", 40.0f), cut("b", 40.3f), cut("c", 40.6f)}, 1,
         {{"a", 40.0f, {}, 0, 40, 1, 127, 1}, {"b", 40.3f, {}, 0, 40, 1, 127, 2},
          {"b", 40.3f, {}, 41, 127, 1, 127, 1}, {"c", 40.6f, {}, 41, 127, 1, 127, 2}}},
        {"soft and hard in two layers",
         {cut("s", 40, 0.05f, 1), cut("h", 40, 0.9f, 1)}, 2,
         {{"s", 40, 1, 0, 127, 1, 63, 1}, {"h", 40, 1, 0, 127, 64, 127, 1}}},
        {"three layers",
         {cut("a", 40, 0.01f), cut("b", 40, 0.1f), cut("c", 40, 0.9f)}, 3,
         {{"a", 40, {}, 0, 127, 1, 42, 1}, {"b", 40, {}, 0, 127, 43, 84, 1}, {"c", 40, {}, 0, 127, 85, 127, 1}}},
        {"notes without a string come first, then strings ascending",
         {cut("b", 50, 0.5f, 2), cut("a", 40, 0.5f, 1), cut("x", 45)}, 2,
         {{"x", 45, {}, 0, 127, 1, 127, 1}, {"a", 40, 1, 0, 127, 1, 127, 1}, {"b", 50, 2, 0, 127, 1, 127, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the third case 40.6 is more than 0.5 from 40.0 and becomes a representative itself,
        // while 40.3 lies within 0.5 of both and so appears twice, each time second or first by
        // pitch. Notes of equal peak share one layer even when two are allowed.
        const auto instrument = build_zones("Bass", c.notes, c.layers);
        EXPECT_EQ(instrument.name, "Bass");
        EXPECT_EQ(instrument.zones, c.zones);
    }

    // Picks the soft and hard case by its position, so a case inserted before it would change what
    // is checked here.
    const auto soft_hard = build_zones("B", cases[3].notes, 2);
    EXPECT_EQ(json::write_compact(instrument_info("b", soft_hard)),
              R"({"id":"b","name":"B","notes":2,"strings":[1],"layers":2,"range":[40.0,40.0]})");
    // An instrument without zones still reports one layer, and its range is null instead of a
    // pair.
    EXPECT_EQ(json::write_compact(instrument_info("e", {"E", {}})),
              R"({"id":"e","name":"E","notes":0,"strings":[],"layers":1,"range":null})");
    // The layers reported are those the zones really have: two were asked for, but each key has a
    // single note, which takes the full velocity range.
    EXPECT_EQ(instrument_info("x", build_zones("X", {cut("a", 40), cut("b", 47)}, 2)).layers, 1u);
}

// The name is the text between the opening slashes and the profile suffix on the first line.
// Either of two product names is accepted in the suffix, and a CRLF line end does no harm. A
// missing suffix or an empty name gives no name at all.
TEST(UserInstruments, ProfileDisplayNames) {
    EXPECT_EQ(profile_display_name("// Warm Bass (Tunvale DI profile)\r\n<region> sample=a.wav"), "Warm Bass");
    EXPECT_EQ(profile_display_name("// Old (Ortle DI profile)"), "Old");
    EXPECT_EQ(profile_display_name("// (Tunvale DI profile)"), std::nullopt);
    EXPECT_EQ(profile_display_name("<region> sample=a.wav"), std::nullopt);
    EXPECT_EQ(profile_display_name("// Warm Bass"), std::nullopt);
}

// sox plucks of one note in one take, each 0.6 s with 0.2 s of silence before, at the gains given
// (two or more).
bool pluck_take(const fs::path& file, const std::string& note, const std::vector<std::string>& gains) {
    // False means that sox is missing or that one of its runs failed; the caller skips its test on
    // either.
    const auto sox = bt::find_program("sox");
    if (!sox) return false;
    std::vector<fs::path> parts;
    for (std::size_t i = 0; i < gains.size(); ++i) {
        // The parts lie beside the take and carry its stem, such as E1-0.wav and E1-1.wav, so
        // takes in one folder don't overwrite each other's parts.
        const fs::path part = file.parent_path() / (file.stem().string() + "-" + std::to_string(i) + ".wav");
        // The fade brings the last 0.1 s down to silence and the pad puts 0.2 s in front, which
        // separates the plucks once they are joined. -D turns dither off, so no noise is added to
        // those gaps.
        if (bt::run_program(*sox, {"-V1", "-D", "-n", "-r", "48000", "-c", "1", "-b", "16", part, "synth", "0.6",
                                   "pluck", note, "fade", "0", "0.6", "0.1", "gain", gains[i], "pad", "0.2", "0"}) != 0)
            return false;
        parts.push_back(part);
    }
    // Given several inputs and one output, sox joins them end to end in the order listed.
    std::vector<fs::path> args{"-V1", "-D"};
    args.insert(args.end(), parts.begin(), parts.end());
    args.push_back(file);
    return bt::run_program(*sox, args) == 0;
}

// A failed ASSERT leaves only this helper, which must therefore return void; the calling test goes
// on.
void write_wav(const fs::path& path, const std::vector<float>& samples, std::uint32_t rate = 48000) {
    ASSERT_TRUE(bt::write_file_bytes(path, audio::mono_wav_bytes(rate, samples)));
}

// The phase is worked out in double and narrowed once at the end, so it stays accurate over long
// takes. The rate is fixed at 48000, the default of write_wav(), and the two must agree for the
// pitch to be right.
std::vector<float> sine(float freq, std::size_t count, float level = 0.5f) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = level * static_cast<float>(std::sin(2.0 * 3.141592653589793 * freq * static_cast<double>(i) / 48000.0));
    return out;
}

// A take without a string leaves the key out instead of writing null, and no takes give [].
std::string takes_json(const std::vector<std::pair<fs::path, std::optional<int>>>& takes) {
    std::string out = "[";
    for (const auto& [path, string] : takes) {
        // Anything beyond the opening bracket means an earlier entry was written and needs a comma
        // after it.
        if (out.size() > 1) out += ",";
        out += R"({"path":)" + json::write_compact(path.string());
        if (string) out += R"(,"string":)" + std::to_string(*string);
        out += "}";
    }
    return out + "]";
}

// Goes the whole way from takes to sound. The counts and the profile are checked first, then each
// sample against its take, and last the spectrum of a played note. Without sox nothing runs;
// without python the test is skipped after the file checks.
TEST(UserInstruments, BuildsFourStringsSoftAndHardAndPlaysThem) {
    testing::RecordingRig rig;
    const fs::path takes = rig.temp.path / "takes";
    fs::create_directories(takes);
    const char* notes[] = {"E1", "A1", "D2", "G2"};
    std::vector<std::pair<fs::path, std::optional<int>>> specs;
    for (int s = 0; s < 4; ++s) {
        const fs::path file = takes / (std::string(notes[s]) + ".wav");
        // The soft pluck comes first and the hard one second, 22 dB apart, so that each string
        // yields two layers.
        if (!pluck_take(file, notes[s], {"-24", "-2"})) GTEST_SKIP() << "sox is not installed";
        // Strings count from 1 here, while the take index in the sample names counts from 0.
        specs.emplace_back(file, s + 1);
    }
    const Outcome built = rig.call("build_instrument", R"({"name":"My Bass #2","takes":)" + takes_json(specs) + "}");
    ASSERT_TRUE(built.ok) << built.json;
    auto info = json::parse_text(built.json);
    ASSERT_TRUE(info);
    EXPECT_EQ(testing::text_at(*info, "id"), "my-bass-2");
    EXPECT_EQ(testing::text_at(*info, "name"), "My Bass #2");
    // Four takes with two plucks each.
    EXPECT_EQ(testing::number_at(*info, "notes"), 8.0);
    EXPECT_EQ(testing::number_at(*info, "layers"), 2.0);
    EXPECT_NE(built.json.find(R"("strings":[1,2,3,4])"), std::string::npos) << built.json;

    const fs::path folder = rig.data / "instruments" / "my-bass-2";
    const fs::path profile = sampler::child_path(rig.data / "instruments", "my-bass-2");
    // A profile that cannot be opened reads as empty text here, so the failure shows up in the
    // checks that follow.
    const std::string text = [&] {
        std::ifstream in(profile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    auto parsed = sampler::parse_sampler_profile("my-bass-2", text);
    ASSERT_TRUE(parsed) << parsed.error();
    // One zone for each sample: a string has a single key, and its two notes differ only in
    // velocity.
    ASSERT_EQ(parsed->zones.size(), 8u);
    EXPECT_EQ(profile_display_name(text), "My Bass #2");

    // Each sample, read by soundfile, is mono at the take's rate and equal to its cut of the take.
    std::vector<fs::path> checks{"-c",
                                 "import sys, soundfile as sf, numpy as np\n"
                                 "a = sys.argv[1:]\n"
                                 "for i in range(0, len(a), 4):\n"
                                 "    d, r = sf.read(a[i], dtype='float32', always_2d=True)\n"
                                 "    t, _ = sf.read(a[i + 1], dtype='float32')\n"
                                 "    b, e = int(a[i + 2]), int(a[i + 3])\n"
                                 "    print(d.shape[1], r, len(d), int(np.array_equal(d[:, 0], t[b:e])))\n"};
    std::string expected;
    for (std::size_t s = 0; s < 4; ++s) {
        // The test repeats the analysis on the same take with the settings named for instruments,
        // and so learns where each note should have been cut.
        const auto take = load_instrument_take(specs[s].first.string());
        ASSERT_TRUE(take);
        const auto found = sampler::analyze_take_notes(take->samples, 48000, sampler::kInstrumentAnalysis);
        ASSERT_EQ(found.size(), 2u);
        for (std::size_t n = 0; n < 2; ++n) {
            ASSERT_TRUE(found[n].pitch);
            const std::string name = sample_file_name(static_cast<std::uint8_t>(s + 1), *found[n].pitch, s, n);
            // The MIDI keys of E1, A1, D2 and G2. The hard pluck of the first take is therefore
            // s1-k28-t0n1.wav.
            const int keys[] = {28, 33, 38, 43};
            EXPECT_EQ(name, "s" + std::to_string(s + 1) + "-k" + std::to_string(keys[s]) + "-t" + std::to_string(s) + "n" +
                                std::to_string(n) + ".wav");
            ASSERT_TRUE(fs::exists(folder / name)) << name;
            // The script steps through its arguments in fours: sample, take, first frame, end
            // frame. The order and the count have to match it.
            checks.insert(checks.end(), {folder / name, specs[s].first, std::to_string(found[n].start),
                                         std::to_string(found[n].end)});
            // One line per sample: one channel, the take's rate, the length of the cut, and 1 for
            // samples that are exactly equal, with no tolerance.
            expected += "1 48000 " + std::to_string(found[n].end - found[n].start) + " 1\n";
        }
    }
    const auto python = bt::python_with_modules("soundfile, numpy");
    if (!python) GTEST_SKIP() << "python3 with soundfile and numpy is missing: the samples were not read back";
    EXPECT_EQ(bt::program_output(*python, checks), expected);

    // Key 45 on string 4 plays the G2 samples two semitones up: the spectrum's peak lies on a
    // harmonic of 110 Hz.
    auto player = sampler::load_sampler(profile, 48000);
    ASSERT_TRUE(player) << player.error();
    (*player)->note(0, 45, 100, 4);
    // Half a second at 48000, which makes each step of the spectrum 2 Hz wide.
    std::vector<float> left(24000), right(24000);
    (*player)->render(left, right);
    write_wav(rig.temp.path / "played.wav", left);
    // The search leaves out step 0, the constant part, and adds 1 to restore the index. Silence
    // prints 0.
    const auto peak = bt::program_output(
        *python, {"-c",
                  "import sys, soundfile as sf, numpy as np\n"
                  "d, r = sf.read(sys.argv[1], dtype='float64')\n"
                  "s = np.abs(np.fft.rfft(d * np.hanning(len(d))))\n"
                  "print(np.argmax(s[1:]) + 1) if s.max() > 0 else print(0)\n",
                  rig.temp.path / "played.wav"});
    ASSERT_TRUE(peak);
    // Turns the step into a frequency: step 110 is 220 Hz, the second harmonic of 110.
    const double hz = std::stod(*peak) * 48000.0 / 24000.0;
    const double harmonic = std::round(hz / 110.0);
    // Silence gives harmonic 0 and stops here, before the division below.
    ASSERT_GE(harmonic, 1.0) << hz;
    // One percent is far less than a semitone, which is about six. A fundamental left at G2's 98
    // Hz would give 0.89 and fail.
    EXPECT_NEAR(hz / (harmonic * 110.0), 1.0, 0.01) << hz;
}

TEST(UserInstruments, NamesThatShareAnIdKeepTwoInstruments) {
    testing::RecordingRig rig;
    const fs::path take = rig.temp.path / "a4.wav";
    // 0.1 s of silence, then 0.4 s of A4.
    std::vector<float> x(4800, 0.0f);
    const auto tone = sine(440, 19200);
    x.insert(x.end(), tone.begin(), tone.end());
    write_wav(take, x);
    const std::string takes = takes_json({{take, std::nullopt}});
    // Builds from the same take under a given name and returns the id, or an empty text when the
    // reply cannot be parsed.
    const auto build = [&](const std::string& name) {
        const Outcome out = rig.call("build_instrument", R"({"name":)" + json::write_compact(name) + R"(,"takes":)" + takes + "}");
        EXPECT_TRUE(out.ok) << out.json;
        auto v = json::parse_text(out.json);
        return v ? testing::text_at(*v, "id") : std::string();
    };
    // The order of these calls decides the ids. All three names reduce to bass-1, so the first
    // keeps it and the others get -2 and -3. Names are told apart with their case, which is why
    // "BASS 1" doesn't replace "Bass 1".
    EXPECT_EQ(build("Bass 1"), "bass-1");
    EXPECT_EQ(build("bass-1"), "bass-1-2");
    EXPECT_EQ(build("BASS 1"), "bass-1-3");
    EXPECT_EQ(build("Bass 1"), "bass-1");  // the same name builds again in place
    // Named sx because the take has no string, and k69 for A4; it is the first note of the first
    // take.
    EXPECT_TRUE(fs::exists(rig.data / "instruments" / "bass-1" / "sx-k69-t0n0.wav"));
    EXPECT_TRUE(fs::exists(rig.data / "instruments" / "bass-1-2" / "sx-k69-t0n0.wav"));

    const Outcome listed = rig.call("list_instruments");
    ASSERT_TRUE(listed.ok) << listed.json;
    // The order follows the names with capitals before small letters, not the ids, which come out
    // as -3, none and -2.
    EXPECT_EQ(listed.json,
              R"([{"id":"bass-1-3","name":"BASS 1","notes":1,"strings":[],"layers":1,"range":[69.0,69.0]},)"
              R"({"id":"bass-1","name":"Bass 1","notes":1,"strings":[],"layers":1,"range":[69.0,69.0]},)"
              R"({"id":"bass-1-2","name":"bass-1","notes":1,"strings":[],"layers":1,"range":[69.0,69.0]}])")
        << "the ranges hold the pitch found: " << listed.json;
}

// Only two of the five entries are instruments. A folder without a profile, a loose profile
// outside any folder and a region that names no sample are left out without failing the listing.
TEST(UserInstruments, ListingSkipsBrokenEntries) {
    testing::RecordingRig rig;
    const fs::path folder = rig.data / "instruments";
    fs::create_directories(folder / "no-profile");
    fs::create_directories(folder / "broken");
    fs::create_directories(folder / "warm");
    fs::create_directories(folder / "plain");
    std::ofstream(folder / "stray.sfz") << "<region> sample=a.wav\n";
    std::ofstream(folder / "broken" / "broken.sfz") << "<region> lokey=1\n";
    std::ofstream(folder / "warm" / "warm.sfz")
        << "// Warm Bass (Tunvale DI profile)\n<region> sample=a.wav pitch_keycenter=40 tune=0 lokey=0 hikey=127 "
           "lovel=1 hivel=127 seq_length=1 seq_position=1 ortle_string=2\n";
    // No title line and no key or velocity limits: the name falls back to the id, and the one
    // region still counts as a note with one layer.
    std::ofstream(folder / "plain" / "plain.sfz") << "<region> sample=b.wav pitch_keycenter=52\n";
    const Outcome listed = rig.call("list_instruments");
    ASSERT_TRUE(listed.ok) << listed.json;
    EXPECT_EQ(listed.json, R"([{"id":"warm","name":"Warm Bass","notes":1,"strings":[2],"layers":1,"range":[40.0,40.0]},)"
                           R"({"id":"plain","name":"plain","notes":1,"strings":[],"layers":1,"range":[52.0,52.0]}])");
}

// A silent take is a good answer with no notes here, whereas build_instrument refuses one.
TEST(UserInstruments, AnalyzeTake) {
    testing::RecordingRig rig;
    const fs::path silent = rig.temp.path / "silent.wav";
    write_wav(silent, std::vector<float>(48000, 0.0f));
    const Outcome quiet = rig.call("analyze_take", R"({"path":)" + json::write_compact(silent.string()) + "}");
    ASSERT_TRUE(quiet.ok) << quiet.json;
    EXPECT_EQ(quiet.json, R"({"sampleRate":48000,"seconds":1.0,"notes":[]})");

    // An A4 at half scale, then a 10 ms click too short for a pitch, much quieter.
    std::vector<float> x(4800, 0.0f);
    // The parts add up to 4800 + 19200 + 9600 + 480 + 4800 = 38880 frames, which is the 0.81 s
    // expected below.
    const auto tone = sine(440, 19200);
    x.insert(x.end(), tone.begin(), tone.end());
    x.resize(x.size() + 9600, 0.0f);
    // 480 frames are 10 ms. The sign flips on each frame, and a level of 0.05 is -26.02 dB,
    // against -6.02 dB for the tone's 0.5.
    for (int i = 0; i < 480; ++i) x.push_back(i % 2 ? -0.05f : 0.05f);
    x.resize(x.size() + 4800, 0.0f);
    const fs::path take = rig.temp.path / "take.wav";
    write_wav(take, x);
    const Outcome out = rig.call("analyze_take", R"({"path":)" + json::write_compact(take.string()) + R"(,"layers":3})");
    ASSERT_TRUE(out.ok) << out.json;
    auto v = json::parse_text(out.json);
    ASSERT_TRUE(v);
    const auto* notes = v->get("notes");
    ASSERT_TRUE(notes && notes->is_array());
    // Has to stop the test when it fails, since the first entry is taken by index next.
    ASSERT_EQ(notes->as_array()->size(), 2u);
    const json::Value& a4 = (*notes->as_array())[0];
    EXPECT_NEAR(testing::number_at(a4, "key"), 69.0, 0.05);
    EXPECT_EQ(testing::text_at(a4, "name"), "A4");
    EXPECT_EQ(testing::number_at(a4, "cents"), 0.0);
    // Cents are a float, written with their fraction as every float is.
    EXPECT_NE(out.json.find(R"("name":"A4","cents":0.0,"peakDb":)"), std::string::npos) << out.json;
    EXPECT_NEAR(testing::number_at(a4, "peakDb"), -6.02, 0.01);
    // The tone begins at 0.1 s and is reported 5 ms earlier; the click at 0.7 s is likewise
    // reported at 0.695.
    EXPECT_NEAR(testing::number_at(a4, "startSeconds"), 0.095, 1e-9);
    // Three layers were allowed, but two notes fill only two: the quiet click is layer 0 and the
    // tone layer 1.
    EXPECT_EQ(testing::number_at(a4, "layer"), 1.0);
    // The reply keeps its keys in their order; the click has no pitch.
    EXPECT_EQ(out.json.find(R"({"sampleRate":48000,"seconds":0.81,"notes":[{"startSeconds":0.095,"endSeconds":)"), 0u)
        << out.json;
    // The closing brackets are part of the text, so the click must be the last note. Its key, name
    // and cents stay in the reply as null.
    EXPECT_NE(out.json.find(R"({"startSeconds":0.695,"endSeconds":0.75,"key":null,"name":null,"cents":null,)"
                            R"("peakDb":-26.020601,"layer":0}]})"),
              std::string::npos)
        << out.json;
}

// The sentences are compared whole. a.wav is never created, yet the cases that use it expect an
// argument error, so the arguments are judged before a file is opened. A string of 300 doesn't fit
// in 8 bits. The missing take is passed as a pair, [path, null], which the command accepts as well
// as an object.
TEST(UserInstruments, Sentences) {
    testing::RecordingRig rig;
    const fs::path silent = rig.temp.path / "silent.wav";
    write_wav(silent, std::vector<float>(48000, 0.0f));
    const fs::path text = rig.temp.path / "notes.txt";
    std::ofstream(text) << "not a take";
    const fs::path missing = rig.temp.path / "gone.wav";
    const struct {
        const char* what;
        const char* command;
        std::string args;
        std::string sentence;
    } cases[] = {
        {"a silent take", "build_instrument", R"({"name":"Quiet","takes":)" + takes_json({{silent, 1}}) + "}",
         std::string(kNoClearNotes)},
        {"no takes", "build_instrument", R"({"name":"Quiet","takes":[]})", std::string(kNoClearNotes)},
        {"a missing take", "build_instrument",
         R"({"name":"X","takes":[[)" + json::write_compact(missing.string()) + ",null]]}",
         missing.string() + ": No such file or directory (os error 2)"},
        {"not a WAV file", "analyze_take", R"({"path":)" + json::write_compact(text.string()) + "}",
         text.string() + ": not a WAV file"},
        {"a string out of range", "build_instrument",
         R"({"name":"X","takes":[{"path":"a.wav","string":300}]})",
         "invalid args `takes` for command `build_instrument`: invalid value: integer `300`, expected u8"},
        {"a negative layer count", "analyze_take", R"({"path":"a.wav","layers":-1})",
         "invalid args `layers` for command `analyze_take`: invalid value: integer `-1`, expected usize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = rig.call(c.command, c.args);
        EXPECT_EQ(out, testing::refused_outcome(c.sentence));
    }
    // The instrument folder of a build that found nothing stays.
    EXPECT_TRUE(fs::is_directory(rig.data / "instruments" / "quiet"));
}

}  // namespace
}  // namespace ortle::desktop::user_instruments_test
