#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "programs.hpp"
#include "smf_builder.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;

// What a fake synthesizer was asked to do, in order.
struct Call {
    char synth;  // 'm' main, 'c' clean-DI
    std::string what;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) { *os << c.synth << ":" << c.what; }

class FakeSynth final : public SoundFontSynth {
public:
    FakeSynth(char name, std::vector<Call>& log) : name_(name), log_(log) {}
    void channel_message(std::uint8_t channel, std::uint8_t command, std::uint8_t d1, std::uint8_t d2) override {
        char text[32];
        std::snprintf(text, sizeof text, "%02X ch%d %d %d", command, channel, d1, d2);
        log_.push_back({name_, text});
    }
    void end_all_notes(bool hard) override { log_.push_back({name_, hard ? "off hard" : "off soft"}); }
    void restart_modulation() override { log_.push_back({name_, "restart"}); }
    void render(std::size_t frames, float* left, float* right) override {
        log_.push_back({name_, "render " + std::to_string(frames)});
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = name_ == 'm' ? 1.0f : 0.25f;
            right[i] = name_ == 'm' ? -1.0f : 0.5f;
        }
    }

private:
    char name_;
    std::vector<Call>& log_;
};

std::unique_ptr<SoundFontInstrument> fake_instrument(std::vector<Call>& log, bool clean_di) {
    return std::make_unique<SoundFontInstrument>(std::make_unique<FakeSynth>('m', log),
                                                 clean_di ? std::make_unique<FakeSynth>('c', log) : nullptr, 48000);
}

struct Message {
    std::uint8_t channel, status, d1, d2;
};

TEST(SoundFontInstrument, RoutesBetweenItsSynthesizers) {
    struct Case {
        std::string name;
        bool clean_di;
        std::vector<Message> messages;
        std::vector<Call> want;  // calls of the last message only
    };
    const std::vector<Case> cases = {
        {"guitar program's note goes to the clean-DI synthesizer", true,
         {{2, 0xC0, 27, 0}, {2, 0x90, 64, 100}},
         {{'c', "90 ch2 64 100"}}},
        {"note off and pressure follow it", true,
         {{2, 0xC0, 26, 0}, {2, 0xA0, 64, 30}},
         {{'c', "A0 ch2 64 30"}}},
        {"other programs play in the main synthesizer", true, {{2, 0xC0, 29, 0}, {2, 0x80, 64, 0}}, {{'m', "80 ch2 64 0"}}},
        {"the drum channel never routes", true, {{9, 0xC0, 27, 0}, {9, 0x90, 36, 100}}, {{'m', "90 ch9 36 100"}}},
        {"leaving a guitar program ends the clean-DI notes first", true,
         {{2, 0xC0, 27, 0}, {2, 0xC0, 0, 0}},
         {{'c', "B0 ch2 123 0"}, {'c', "C0 ch2 0 0"}, {'m', "C0 ch2 0 0"}}},
        {"one guitar program to another sends no All Notes Off", true,
         {{2, 0xC0, 27, 0}, {2, 0xC0, 26, 0}},
         {{'c', "C0 ch2 26 0"}, {'m', "C0 ch2 26 0"}}},
        {"the drum channel leaving a guitar program sends none", true,
         {{9, 0xC0, 27, 0}, {9, 0xC0, 0, 0}},
         {{'c', "C0 ch9 0 0"}, {'m', "C0 ch9 0 0"}}},
        {"pitch bend reaches both", true, {{4, 0xE0, 0, 64}}, {{'c', "E0 ch4 0 64"}, {'m', "E0 ch4 0 64"}}},
        {"controllers reach both", true, {{4, 0xB0, 7, 90}}, {{'c', "B0 ch4 7 90"}, {'m', "B0 ch4 7 90"}}},
        {"without a clean-DI synthesizer a guitar note plays in the main one", false,
         {{2, 0xC0, 27, 0}, {2, 0x90, 64, 100}},
         {{'m', "90 ch2 64 100"}}},
        {"without a clean-DI synthesizer a program change goes to the main one alone", false,
         {{2, 0xC0, 27, 0}, {2, 0xC0, 0, 0}},
         {{'m', "C0 ch2 0 0"}}},
    };
    for (const Case& c : cases) {
        std::vector<Call> log;
        auto instrument = fake_instrument(log, c.clean_di);
        for (const Message& m : c.messages) {
            log.clear();
            instrument->handle_midi(m.channel, m.status, m.d1, m.d2);
        }
        EXPECT_EQ(log, c.want) << c.name;
    }
}

TEST(SoundFontInstrument, KeepsProgramsPerChannel) {
    std::vector<Call> log;
    auto instrument = fake_instrument(log, true);
    instrument->handle_midi(18, 0xC0, 0xFF, 0);  // channel 18 is table entry 2
    EXPECT_EQ(instrument->program(2), 0x7F);
    instrument->all_notes_off(true);
    EXPECT_EQ(instrument->program(2), 0x7F);
    EXPECT_EQ(instrument->program(3), 0);
    instrument->handle_midi(3, 0xC0, 27, 0);
    log.clear();
    instrument->note(3, 60, 90, 0);
    EXPECT_EQ(log, (std::vector<Call>{{'c', "90 ch3 60 90"}}));
    log.clear();
    instrument->all_notes_off(false);
    EXPECT_EQ(log, (std::vector<Call>{{'m', "off soft"}, {'c', "off soft"}}));
    EXPECT_TRUE(instrument->is_idle());
    EXPECT_EQ(instrument->latency(), 0u);
}

TEST(SoundFontInstrument, RestartsItsSynthesizersModulationWhenPlaybackStarts) {
    struct Locate {
        bool playing;
        double seconds;
    };
    struct Case {
        std::string name;
        bool clean_di;
        std::vector<Locate> before;
        Locate last;
        std::vector<Call> want;  // calls of the last locate
    };
    const std::vector<Case> cases = {
        {"the first start", true, {}, {true, 0.0}, {{'m', "restart"}, {'c', "restart"}}},
        {"a start after a stop", false, {{true, 0.0}, {false, 0.0}}, {true, 3.5}, {{'m', "restart"}}},
        {"playing on", true, {{true, 0.0}}, {true, 0.5}, {}},
        {"a jump while playing (a loop)", true, {{true, 8.0}}, {true, 2.0}, {}},
        {"stopped", true, {{true, 0.0}}, {false, 0.0}, {}},
        {"still stopped", true, {{false, 0.0}}, {false, 1.0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Call> log;
        auto instrument = fake_instrument(log, c.clean_di);
        for (const Locate& l : c.before) instrument->locate(l.playing, l.seconds);
        log.clear();
        instrument->locate(c.last.playing, c.last.seconds);
        EXPECT_EQ(log, c.want) << c.name;
    }
}

TEST(SoundFontInstrument, RendersTheCleanDiSynthesizerInChunks) {
    std::vector<Call> log;
    auto instrument = fake_instrument(log, true);
    std::vector<float> left(10000, 7.0f), right(10000, 7.0f);
    instrument->render(left, right);
    EXPECT_EQ(log, (std::vector<Call>{{'m', "render 10000"}, {'c', "render 4096"}, {'c', "render 4096"}, {'c', "render 1808"}}));
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 1.25f) << i;
        ASSERT_EQ(right[i], -0.5f) << i;
    }

    std::vector<Call> alone;
    auto main_only = fake_instrument(alone, false);
    std::vector<float> l(100, 7.0f), r(100, 7.0f);
    main_only->render(l, r);
    EXPECT_EQ(alone, (std::vector<Call>{{'m', "render 100"}}));
    EXPECT_EQ(l[99], 1.0f);
}

// ---- With FluidSynth and real fonts ----

using testing::kTimGM;

bool have_font(const fs::path& font) {
    std::error_code ec;
    return fs::is_regular_file(font, ec);
}

double rms(std::span<const float> a, std::span<const float> b) {
    double s = 0;
    for (float v : a) s += static_cast<double>(v) * v;
    for (float v : b) s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(a.size() + b.size()));
}

// A real synthesizer that remembers how much sound it made.
class MeasuredSynth final : public SoundFontSynth {
public:
    explicit MeasuredSynth(std::unique_ptr<SoundFontSynth> inner) : inner_(std::move(inner)) {}
    void channel_message(std::uint8_t ch, std::uint8_t command, std::uint8_t d1, std::uint8_t d2) override {
        inner_->channel_message(ch, command, d1, d2);
    }
    void end_all_notes(bool hard) override { inner_->end_all_notes(hard); }
    void restart_modulation() override { inner_->restart_modulation(); }
    std::size_t block_frames() const override { return inner_->block_frames(); }
    void render(std::size_t frames, float* left, float* right) override {
        inner_->render(frames, left, right);
        for (std::size_t i = 0; i < frames; ++i) energy += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    }
    double energy = 0;

private:
    std::unique_ptr<SoundFontSynth> inner_;
};

TEST(SoundFontInstrument, GuitarProgramSoundsOnlyInTheCleanDiSynthesizer) {
    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    // Program 27 on channel 2 plays in the clean-DI synthesizer; on channel 9 in the main one.
    struct Case {
        std::uint8_t channel;
        bool clean_di_sounds;
    };
    for (const Case c : {Case{2, true}, Case{9, false}}) {
        auto main_synth = new_soundfont_synth(*font, 48000);
        auto clean_synth = new_soundfont_synth(*font, 48000);
        ASSERT_TRUE(main_synth && clean_synth);
        auto main = std::make_unique<MeasuredSynth>(std::move(*main_synth));
        auto clean = std::make_unique<MeasuredSynth>(std::move(*clean_synth));
        const MeasuredSynth& main_seen = *main;
        const MeasuredSynth& clean_seen = *clean;
        SoundFontInstrument instrument(std::move(main), std::move(clean), 48000);
        std::vector<float> l(512), r(512);
        instrument.handle_midi(c.channel, 0xC0, 27, 0);
        instrument.note(c.channel, 40, 110, 0);
        for (int i = 0; i < 100; ++i) instrument.render(l, r);
        const double sounding = c.clean_di_sounds ? clean_seen.energy : main_seen.energy;
        const double silent = c.clean_di_sounds ? main_seen.energy : clean_seen.energy;
        EXPECT_GT(sounding, 1e-3) << int{c.channel};
        // Silent up to the effects' own rounding noise.
        EXPECT_LT(silent, 1e-6 * sounding) << int{c.channel};
    }
}

// A synthesizer that has run for a while before playback starts sounds, from the start, as one
// made for it: the chorus's modulation starts afresh. Only the reverb's modulation, which
// FluidSynth cannot restart, still differs (the presets send to it whatever the controller says):
// 30 dB or more below the sound, where a chorus left running leaves a difference as loud as it.
TEST(SoundFontInstrument, PlaysAsAFreshSynthesizerOncePlaybackStarts) {
    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    const auto play = [](SoundFontInstrument& instrument) {
        instrument.locate(true, 0.0);
        for (std::uint8_t ch : {0, 1}) {
            instrument.handle_midi(ch, 0xB0, 91, 0);    // as little reverb as the preset allows
            instrument.handle_midi(ch, 0xB0, 93, 127);  // all the chorus
        }
        instrument.handle_midi(0, 0xC0, 48, 0);
        instrument.handle_midi(1, 0xC0, 81, 0);
        std::vector<float> out, l(512), r(512);
        for (int block = 0; block < 200; ++block) {
            if (block % 20 == 0) {
                instrument.note(0, static_cast<std::uint8_t>(48 + block / 20), 100, 0);
                instrument.note(1, static_cast<std::uint8_t>(72 - block / 20), 90, 0);
            }
            instrument.render(l, r);
            out.insert(out.end(), l.begin(), l.end());
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    auto fresh = new_soundfont_instrument(*font, nullptr, 48000);
    ASSERT_TRUE(fresh) << fresh.error();
    const std::vector<float> want = play(**fresh);
    ASSERT_GT(*std::max_element(want.begin(), want.end()), 0.01f);
    // Silence for 1, 2.7 and 10.4 s before (whole FluidSynth blocks of 64 frames), stopped; none
    // a whole number of the chorus's periods.
    for (const std::size_t frames : {48000u, 130048u, 500032u}) {
        auto used = new_soundfont_instrument(*font, nullptr, 48000);
        ASSERT_TRUE(used) << used.error();
        (*used)->locate(false, 0.0);
        std::vector<float> l(frames), r(frames);
        (*used)->render(l, r);
        const std::vector<float> got = play(**used);
        ASSERT_EQ(got.size(), want.size());
        double sound = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            sound += static_cast<double>(want[i]) * want[i];
            difference += static_cast<double>(got[i] - want[i]) * (got[i] - want[i]);
        }
        EXPECT_LT(10.0 * std::log10(difference / sound + 1e-30), -30.0) << frames << " frames before";
    }
}

// FluidSynth starts a note at the start of its next block of 64 frames, counted from the first
// frame it rendered. A synthesizer that rendered any number of frames before (live, stopped or
// playing elsewhere) starts the song's notes at the same song frames as one made for the song
// (an export from its start), after a play start and after a seek: a grid left where the frames
// before put it moved every note by up to 63 frames, which left a difference as loud as the
// sound. Its chorus sweeps as the export's from the first whole number of the chorus's periods
// of song time after the start on (at 0.3 Hz, 3.33 s), where both start it afresh; a chorus
// started only where playback starts stayed off by the time playback started at, a difference
// as loud as the sound. What remains is the reverb's modulation, as above, which a strings
// preset with all the chorus sends some of its sound to (25 dB or more under the sound here).
TEST(SoundFontInstrument, PlaysTheSongsFramesAsAnExportFromItsStart) {
    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    constexpr double kRate = 48000.0;
    constexpr std::size_t kBlock = 500;  // never a whole number of the synthesizer's blocks
    // Plays the song as the rack does (the clock given before each block, the set-up sent at the
    // play start): silence from song frame `start` to `from`, then blocks with a note on every
    // fourth one up to `to`; the output from `keep` on.
    struct Play {
        std::size_t start, from, keep, to;
        std::uint8_t program, chorus;
    };
    const auto play = [&](SoundFontInstrument& instrument, const Play& p) {
        std::vector<float> out, l(kBlock), r(kBlock);
        for (std::size_t at = p.start; at < p.to;) {
            const std::size_t n = at < p.from ? std::min(kBlock, p.from - at) : kBlock;
            instrument.locate(true, static_cast<double>(at) / kRate);
            if (at == p.start) {
                instrument.handle_midi(0, 0xB0, 91, 0);
                instrument.handle_midi(0, 0xB0, 93, p.chorus);
                instrument.handle_midi(0, 0xC0, p.program, 0);
            }
            const std::size_t k = at >= p.from ? (at - p.from) / kBlock : 1;
            if (k % 4 == 0) instrument.note(0, static_cast<std::uint8_t>(52 + k % 24), 100, 0);
            l.resize(n);
            r.resize(n);
            instrument.render(l, r);
            for (std::size_t i = 0; i < n; ++i) {
                if (at + i < p.keep) continue;
                out.push_back(l[i]);
                out.push_back(r[i]);
            }
            at += n;
        }
        return out;
    };
    struct Case {
        std::string name;
        std::size_t before;  // frames rendered stopped before playback
        std::size_t from;    // the song frame playback starts at
        std::size_t keep;    // compared from this song frame on
        std::uint8_t program, chorus;
        double most_db;  // the difference under the sound
    };
    const std::vector<Case> cases = {
        {"a piano started after 1000 frames", 1000, 0, 0, 0, 0, -30.0},
        {"a piano started after 48017 frames", 48017, 0, 0, 0, 0, -30.0},
        {"a piano after a seek to 2.5 s after 130053 frames", 130053, 120000, 120000, 0, 0, -30.0},
        {"a piano after a seek to 3.0005 s after 64 frames", 64, 144024, 144024, 0, 0, -30.0},
        {"strings with chorus after a seek to 2.5 s, from 3.33 s on", 7, 120000, 160000, 48, 127, -20.0},
        {"strings with chorus after a seek to 4 s, from 6.67 s on", 130053, 192000, 320000, 48, 127, -20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t to = c.keep + 80 * kBlock;
        auto fresh = new_soundfont_instrument(*font, nullptr, 48000);
        ASSERT_TRUE(fresh) << fresh.error();
        const std::vector<float> want = play(**fresh, {0, c.from, c.keep, to, c.program, c.chorus});
        ASSERT_GT(*std::max_element(want.begin(), want.end()), 0.01f);

        auto used = new_soundfont_instrument(*font, nullptr, 48000);
        ASSERT_TRUE(used) << used.error();
        (*used)->locate(false, 0.0);
        std::vector<float> l(c.before), r(c.before);
        (*used)->render(l, r);
        const std::vector<float> got = play(**used, {c.from, c.from, c.keep, to, c.program, c.chorus});
        ASSERT_EQ(got.size(), want.size());
        double sound = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            sound += static_cast<double>(want[i]) * want[i];
            difference += static_cast<double>(got[i] - want[i]) * (got[i] - want[i]);
        }
        EXPECT_LT(10.0 * std::log10(difference / sound + 1e-30), c.most_db);
    }
}

TEST(SoundFontInstrument, PlayingAllocatesNothing) {
    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    auto instrument = new_soundfont_instrument(*font, *font, 48000);
    ASSERT_TRUE(instrument) << instrument.error();
    std::vector<float> l(256), r(256);
    (*instrument)->render(l, r);
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 200; ++i) {
        (*instrument)->handle_midi(static_cast<std::uint8_t>(i % 16), 0xC0, static_cast<std::uint8_t>(i % 40), 0);
        (*instrument)->note(static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(40 + i % 40), 100, 0);
        (*instrument)->handle_midi(static_cast<std::uint8_t>(i % 16), 0xE0, 0, static_cast<std::uint8_t>(i % 128));
        (*instrument)->render(l, r);
        (*instrument)->locate(i % 30 < 20, static_cast<double>(i));  // starts, plays on, stops
        if (i % 50 == 49) (*instrument)->all_notes_off(i % 100 == 99);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

TEST(SoundFontInstrument, RefusedFontsGiveTheSynthesizersText) {
    base::testing::TempFolder folder("soundfont");
    // FluidSynth's last word names the file, its first says why.
    const auto failure_for = [](const fs::path& path) { return "Failed to load SoundFont \"" + path.string() + "\": "; };
    const fs::path missing = folder.path / "missing.sf2";
    const auto not_there = load_soundfont(missing);
    ASSERT_FALSE(not_there);
    EXPECT_EQ(not_there.error(),
              failure_for(missing) + "fluid_sfloader_load(): Failed to open '" + missing.string() + "': File does not exist.");

    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    const auto bytes = base::testing::read_file_bytes(kTimGM);
    ASSERT_GT(bytes.size(), 100000u);
    const fs::path cut = folder.path / "cut.sf2";
    ASSERT_TRUE(base::testing::write_file_bytes(cut, std::span(bytes).first(bytes.size() / 2)));
    const auto truncated = load_soundfont(cut);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), failure_for(cut) + "SoundFont file size mismatch");

    const auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font);
    const auto odd_rate = new_soundfont_synth(*font, 1000);
    ASSERT_FALSE(odd_rate);
    EXPECT_EQ(odd_rate.error(), "requested set value for 'synth.sample-rate' out of range");
    const auto instrument = new_soundfont_instrument(*font, *font, 1000);
    ASSERT_FALSE(instrument);
    EXPECT_EQ(instrument.error(), odd_rate.error());
}

// One A4 through our instrument and through the fluidsynth program, same font and settings.
TEST(SoundFontInstrument, MatchesTheFluidsynthProgram) {
    const auto program = base::testing::find_program("fluidsynth");
    if (!program) GTEST_SKIP() << "fluidsynth is not installed";
    if (!have_font(kTimGM)) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    base::testing::TempFolder folder("soundfont");
    namespace smf = core::testing::smf;
    const fs::path midi = folder.path / "a4.mid";
    const fs::path raw = folder.path / "a4.raw";
    ASSERT_TRUE(base::testing::write_file_bytes(
        midi, smf::midi_file(480, {{smf::tempo(0, 500000), smf::on(0, 69, 100), smf::off(480, 69)}})));
    const std::vector<fs::path> arguments = {"-ni", "-F", raw, "-T", "raw", "-O", "float", "-r", "48000",
                                             "-o", "synth.polyphony=64", "-o", "synth.reverb.active=1",
                                             "-o", "synth.chorus.active=1", kTimGM, midi};
    ASSERT_EQ(base::testing::run_program(*program, arguments), 0);
    const auto bytes = base::testing::read_file_bytes(raw);
    std::vector<float> theirs(bytes.size() / sizeof(float));
    std::memcpy(theirs.data(), bytes.data(), theirs.size() * sizeof(float));
    ASSERT_GT(theirs.size(), 2u * 48000);
    const std::size_t frames = theirs.size() / 2;
    std::vector<float> their_left(frames), their_right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        their_left[i] = theirs[2 * i];
        their_right[i] = theirs[2 * i + 1];
    }

    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font);
    auto instrument = new_soundfont_instrument(*font, nullptr, 48000);
    ASSERT_TRUE(instrument) << instrument.error();
    std::vector<float> left(frames), right(frames);
    (*instrument)->note(0, 69, 100, 0);
    (*instrument)->render(std::span(left).first(24000), std::span(right).first(24000));
    (*instrument)->handle_midi(0, 0x80, 69, 0);
    (*instrument)->render(std::span(left).subspan(24000), std::span(right).subspan(24000));

    const double ours = rms(left, right);
    const double reference = rms(their_left, their_right);
    ASSERT_GT(reference, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(ours / reference), 0.0, 1.0);

    // Its fundamental, found with numpy's FFT over the held half second.
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    ASSERT_TRUE(testing::write_floats(folder.path / "a4.f32", std::span(left).first(24000)));
    std::ofstream(folder.path / "cases.txt") << "a4 48000 440 0.005\n";
    EXPECT_EQ(testing::run_dsp_check("frequency_check.py", {folder.path}), 0);
}

}  // namespace
}  // namespace ortle::audio
