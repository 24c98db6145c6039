/*
 * Drives the WSOLA time stretcher with made-up sources whose sample at any position is known, and
 * checks the output, the reads it makes and its debug lines. The caller owns the source position:
 * each call passes it in, and it has to advance by samples × rate / sample rate, or the stretcher
 * sees a jump. Sources and stretcher both add into the buffers they are given, so buffers start at
 * zero. Clicks show whether an attack is played once and on time, noise shows exact
 * reconstruction, and the recorded reads show where frames were placed and whether a search took
 * place.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/base/numbers.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRateHz;

// Material defined at every integer sample position, read to the nearest sample.
class SampledSource : public StretchSource {
public:
    explicit SampledSource(double rate = kRateHz)
        : rate_(rate) {}
    void read(double time, std::span<float> left, std::span<float> right) override {
        // Tests tell the kinds of read apart by length, so the length is kept along with the time.
        // Growing this vector allocates, which is why the allocation test turns recording off.
        if (record) reads.push_back({time, left.size()});
        // Only the start is rounded, and the rest follows one sample at a time, so a read never
        // skips or repeats a position. At 48 kHz a time of 0.25 s gives sample 12000. Negative
        // positions are valid and do occur, as frames can begin before time 0.
        const std::int64_t p = base::round_to<std::int64_t>(time * rate_);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] += sample(p + static_cast<std::int64_t>(i), 0);
            right[i] += sample(p + static_cast<std::int64_t>(i), 1);
        }
    }
    virtual float sample(std::int64_t position, int channel) const = 0;

    struct Read {
        double time;
        std::size_t length;
    };
    std::vector<Read> reads;
    bool record = true;

private:
    double rate_;
};

// Steady white noise everywhere (a hash of the position, so any stretch reads the same).
class NoiseSource final : public SampledSource {
public:
    float sample(std::int64_t position, int channel) const override {
        // Doubling the position and adding the channel gives each position and channel pair its
        // own input, so left and right differ. A negative position wraps to a large unsigned
        // value, which is well defined.
        std::uint64_t x = static_cast<std::uint64_t>(position) * 2 + static_cast<std::uint64_t>(channel) + 0x9E3779B97F4A7C15u;
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBu;
        x ^= x >> 31;
        // The top 24 bits become a value in [0, 1), and shifting and halving bring it to [−0.25,
        // 0.25).
        return static_cast<float>(static_cast<double>(x >> 40) / static_cast<double>(1u << 24) - 0.5) * 0.5f;
    }
};

// Silence with full-scale one-sample clicks.
class ClickSource final : public SampledSource {
public:
    explicit ClickSource(std::vector<std::int64_t> clicks) : clicks_(std::move(clicks)) {}
    float sample(std::int64_t position, int) const override {
        for (std::int64_t c : clicks_) {
            if (c == position) return 1.0f;
        }
        return 0.0f;
    }

private:
    std::vector<std::int64_t> clicks_;
};

class ConstantSource final : public SampledSource {
public:
    float sample(std::int64_t, int) const override { return 0.5f; }
};

class SilentSource final : public SampledSource {
public:
    float sample(std::int64_t, int) const override { return 0.0f; }
};

struct Output {
    std::vector<float> left, right;
};

// Stretches `seconds` of output in calls of `block` samples from source time `start`.
Output stretch(WsolaStretcher& s, StretchSource& source, double rate, double seconds, double start = 0.0,
               std::size_t block = 480) {
    const auto total = static_cast<std::size_t>(seconds * kRateHz);
    Output out{std::vector<float>(total), std::vector<float>(total)};
    // x follows the source while the loop counts output. At rate 0.5 a block of 480 moves it by
    // 240 samples, or 5 ms at 48 kHz, so the stretcher sees unbroken playback at any block size.
    double x = start;
    for (std::size_t from = 0; from < total; from += block) {
        const std::size_t n = std::min(block, total - from);
        wsola_stretch(s, source, x, rate, kRateHz, std::span(out.left).subspan(from, n),
                      std::span(out.right).subspan(from, n));
        x += static_cast<double>(n) * rate / kRateHz;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sets or clears WSOLA_DBG for the life of the object.
class DebugVariable {
public:
    // Null removes the variable, which differs from setting it to some value. The destructor
    // clears it in either case and does not bring back an earlier value, so no setting leaks into
    // the next test.
    explicit DebugVariable(const char* value) {
        if (value != nullptr) {
            setenv("WSOLA_DBG", value, 1);
        } else {
            unsetenv("WSOLA_DBG");
        }
    }
    ~DebugVariable() { unsetenv("WSOLA_DBG"); }
};

TEST(Wsola, SizesByQualityAndRate) {
    struct Case {
        StretchQuality quality;
        double rate;
        std::size_t window, hop, radius, coarse, correlation;
    };
    // The hop is half the window in each case. Sizes scale with the rate and round down: the
    // balanced radius at 44100 is 448 × 44100 / 48000 = 411.6, giving 411. Scaling alone would
    // give the 1000 Hz case a window of 32 and a radius of 6, but they stop at 256 and 8. The two
    // steps depend on the quality only.
    const std::vector<Case> cases = {
        {StretchQuality::fast, 48000, 1536, 768, 288, 3, 4},     {StretchQuality::balanced, 48000, 2048, 1024, 448, 2, 4},
        {StretchQuality::best, 48000, 3072, 1536, 640, 2, 2},    {StretchQuality::balanced, 44100, 1880, 940, 411, 2, 4},
        {StretchQuality::balanced, 96000, 4096, 2048, 896, 2, 4}, {StretchQuality::fast, 8000, 256, 128, 48, 3, 4},
        {StretchQuality::fast, 1000, 256, 128, 8, 3, 4},
    };
    for (const Case& c : cases) {
        WsolaStretcher s = wsola_new(c.quality, c.rate);
        EXPECT_EQ(s.window(), c.window) << c.rate;
        EXPECT_EQ(s.hop(), c.hop) << c.rate;
        EXPECT_EQ(s.search_radius(), c.radius) << c.rate;
        EXPECT_EQ(s.coarse_step(), c.coarse) << c.rate;
        EXPECT_EQ(s.correlation_step(), c.correlation) << c.rate;
    }
    WsolaStretcher s = wsola_new(StretchQuality::fast, 48000);
    wsola_set_quality(s, StretchQuality::best);
    EXPECT_EQ(s.window(), 3072u);
    EXPECT_EQ(s.quality(), StretchQuality::best);
}

// At rate 1 each window continues the previous one exactly, so the overlap-add gives the input
// back once the first window has risen.
TEST(Wsola, RateOneReproducesTheInput) {
    for (const auto quality : {StretchQuality::fast, StretchQuality::balanced, StretchQuality::best}) {
        WsolaStretcher s = wsola_new(quality, kRateHz);
        NoiseSource source;
        const Output out = stretch(s, source, 1.0, 1.0);
        double worst = 0;
        // The first hop only has the rising half of the first window, with no earlier window to
        // fill it up to full level, so the comparison starts after it.
        for (std::size_t j = s.hop(); j < out.left.size(); ++j) {
            worst = std::max(worst, std::abs(static_cast<double>(out.left[j]) - source.sample(static_cast<std::int64_t>(j), 0)));
            worst = std::max(worst, std::abs(static_cast<double>(out.right[j]) - source.sample(static_cast<std::int64_t>(j), 1)));
        }
        EXPECT_LE(worst, 1e-6) << static_cast<int>(quality);
    }
}

TEST(Wsola, AddsIntoItsOutputs) {
    NoiseSource source;
    WsolaStretcher a = wsola_new(StretchQuality::balanced, kRateHz),
                   b = wsola_new(StretchQuality::balanced, kRateHz);
    std::vector<float> once_l(5000), once_r(5000), twice_l(5000), twice_r(5000);
    wsola_stretch(a, source, 0.0, 0.8, kRateHz, once_l, once_r);
    // Assigning a new stretcher to a restarts it, so this pass makes the same samples as the first
    // one, and b then adds them again on top.
    wsola_stretch(a = wsola_new(StretchQuality::balanced, kRateHz), source, 0.0, 0.8, kRateHz, twice_l,
                  twice_r);
    wsola_stretch(b, source, 0.0, 0.8, kRateHz, twice_l, twice_r);
    for (std::size_t i = 0; i < once_l.size(); ++i) {
        // Doubling a float is exact, so equality can be asked for. It holds only if a sample is
        // finished before it is added to the output; adding the two overlapping windows one by one
        // could round differently.
        ASSERT_EQ(twice_l[i], 2.0f * once_l[i]) << i;
        ASSERT_EQ(twice_r[i], 2.0f * once_r[i]) << i;
    }
    std::vector<float> none;
    wsola_stretch(b, source, 0.0, 0.8, kRateHz, none, none); // nothing happens
}

// Frames that find nothing to follow (silence) sit at their nominal places.
TEST(Wsola, SilenceKeepsFramesAtTheirNominalPlaces) {
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    SilentSource source;
    const double rate = 0.75;
    // Twenty hops of 1024 samples, so twenty frames are expected below.
    std::vector<float> l(20 * 1024), r(l.size());
    wsola_stretch(s, source, 0.0, rate, kRateHz, l, r);
    const double H = 1024;
    std::size_t frame = 0;
    for (const auto& read : source.reads) {
        // Only reads of 2048 + 768 = 2816 samples are looked at; other lengths serve other
        // purposes, such as the 2944 of a search.
        if (read.length != s.window() + 768) continue;
        const double now = static_cast<double>(frame) * H * rate / kRateHz;
        // The middle of a window sounds one hop after its start, when the source has moved on by H
        // × rate. Placing the middle there puts the start one hop earlier: at rate 0.75 that is 16
        // ms − 21.33 ms, or 5.33 ms before now.
        const double nominal = now + H * rate / kRateHz - H / kRateHz;
        // The read begins 768 samples, 16 ms, ahead of the window and runs to its end, so frame 0
        // is read from about −21.3 ms.
        EXPECT_NEAR(read.time, nominal - 768 / kRateHz, 1e-12) << frame;
        ++frame;
    }
    EXPECT_EQ(frame, 20u);
}

TEST(Wsola, JumpsOfAQuarterSecondOrMoreAreNotSearched) {
    // A search reads the window plus the radius on both sides: 2944 samples. That length marks it
    // among the recorded reads.
    const std::size_t candidate = 2048 + 2 * 448;
    for (const double jump : {0.1, 0.2499, 0.2501, 0.3, -0.5}) {
        WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
        NoiseSource source;
        std::vector<float> l(4096), r(4096);
        wsola_stretch(s, source, 1.0, 1.0, kRateHz, l, r);
        // Dropping the reads of the first call leaves only those made after the jump.
        source.reads.clear();
        // 1.0 + 4096 / 48000 is where unbroken playback would be, so jump is the exact distance
        // from the expected place. 0.2499 and 0.2501 sit either side of the limit, and −0.5 shows
        // that the direction does not matter. One hop of output is enough to start one frame.
        wsola_stretch(s, source, 1.0 + 4096 / kRateHz + jump, 1.0, kRateHz, std::span(l).first(1024),
                      std::span(r).first(1024));
        bool searched = false;
        for (const auto& read : source.reads) searched = searched || read.length == candidate;
        EXPECT_EQ(searched, std::abs(jump) < 0.25) << jump;
    }
}

TEST(Wsola, JumpForgetsTheHoldAndThePlayedAttack) {
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    ClickSource source({12000});
    std::vector<float> l(64), r(64);
    double x = 0;
    // Blocks of 64 let the loop stop soon after the hold begins. The cap of 2000 calls covers 1.33
    // s of source, well past the click at 0.25 s. On leaving, x is already the next expected
    // position, so adding 0.3 below is a jump of exactly 0.3 s.
    for (int i = 0; i < 2000 && !s.holding(); ++i, x += 64 * 0.5 / kRateHz)
        wsola_stretch(s, source, x, 0.5, kRateHz, l, r);
    ASSERT_TRUE(s.holding());
    std::vector<float> more_l(1024), more_r(1024);
    wsola_stretch(s, source, x + 0.3, 0.5, kRateHz, more_l, more_r);
    EXPECT_FALSE(s.holding());
    // Minus infinity stands for no attack played yet, so any later onset counts as new.
    EXPECT_EQ(s.played_onset(), -std::numeric_limits<double>::infinity());
}

TEST(Wsola, StaggerDelaysTheFirstFrame) {
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    ASSERT_EQ(s.hop(), 1024u);
    wsola_set_stagger(s, 5);
    wsola_reset(s);
    ConstantSource source;
    std::vector<float> l(2000), r(2000);
    wsola_stretch(s, source, 0.0, 1.0, kRateHz, l, r);
    // A stagger of 5 delays the start by 5/8 of the hop: 5 × 1024 / 8 = 640 samples. The source is
    // a constant 0.5, so silence here can only come from the delay.
    for (std::size_t i = 0; i < 640; ++i) ASSERT_EQ(l[i], 0.0f) << i;
    EXPECT_NE(l[641], 0.0f);
    EXPECT_EQ(s.stagger(), 5);
    wsola_set_stagger(s, 13);
    // The stagger counts in eighths of a hop and wraps: 13 mod 8 = 5.
    EXPECT_EQ(s.stagger(), 5);
}

struct Pulse {
    std::size_t at;
    float height;
};

// Runs of samples above a tenth of full scale, each with its largest sample.
std::vector<Pulse> pulses(const std::vector<float>& x) {
    std::vector<Pulse> found;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) < 0.1f) continue;
        // The distance is taken from the largest sample so far, so a smeared click stays one pulse
        // while clicks 480 samples apart stay two.
        if (!found.empty() && i - found.back().at < 32) {
            if (std::abs(x[i]) > found.back().height) found.back() = {i, std::abs(x[i])};
        } else {
            found.push_back({i, std::abs(x[i])});
        }
    }
    return found;
}

TEST(Wsola, ClickIsLockedOnceAndSoundsOnceOnTime) {
    // This has to come before wsola_new, which is when the stretcher reads the variable.
    const DebugVariable debug("1");
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    ASSERT_TRUE(s.writes_debug_lines());
    ClickSource source({12000});  // 0.25 s
    ::testing::internal::CaptureStderr();
    const Output out = stretch(s, source, 0.5, 1.5);
    const std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "HIT 0.2500"), 1) << ::testing::PrintToString(lines);
    const auto found = pulses(out.left);
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(lines);
    // At rate 0.5 each source sample is due at twice its position: 12000 becomes 24000. Without
    // the lock, overlapping windows could play the click twice or off its time.
    EXPECT_NEAR(static_cast<double>(found[0].at), 24000.0, 1.0);
    EXPECT_NEAR(found[0].height, 1.0f, 0.02f);
}

TEST(Wsola, OnsetsTenMillisecondsApartAreOneAttack) {
    const DebugVariable debug("yes");
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    ClickSource source({12000, 12480});
    ::testing::internal::CaptureStderr();
    const Output out = stretch(s, source, 0.5, 1.5);
    const std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
    std::size_t hits = 0;
    for (const auto& line : lines) hits += line.rfind("HIT ", 0) == 0;
    EXPECT_EQ(hits, 1u) << ::testing::PrintToString(lines);
    // Both clicks sound once, 10 ms apart as in the source (the hold plays them at their own speed).
    const auto found = pulses(out.left);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(static_cast<double>(found[0].at), 24000.0, 1.0);
    // Stretched like the rest, the gap would be 960 samples. It stays 480 because the second click
    // falls inside the hold that the first one started.
    EXPECT_EQ(found[1].at - found[0].at, 480u);
    EXPECT_NEAR(found[0].height, 1.0f, 0.02f);
    EXPECT_NEAR(found[1].height, 1.0f, 0.02f);
}

// A number written with exactly four decimals ("0.2500"), or "-inf" when allowed.
bool four_decimals(const std::string& text, bool may_be_minus_infinity = false) {
    if (may_be_minus_infinity && text == "-inf") return true;
    const std::size_t point = text.find('.');
    // Counting from the point, five characters are left: the point itself and four digits. A text
    // starting with the point is refused.
    if (point == std::string::npos || point == 0 || text.size() - point != 5) return false;
    // isdigit is undefined for negative values, and char may be signed, hence the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

bool whole_number(const std::string& text) {
    // A lone minus fails, since its size of 1 is not greater than from.
    const std::size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > from && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

TEST(Wsola, DebugLinesKeepTheirForm) {
    const DebugVariable debug("1");
    WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
    ClickSource source({12000, 14400});  // 0.25 s and 0.3 s
    ::testing::internal::CaptureStderr();
    stretch(s, source, 0.5, 1.5);
    const std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
    bool carried = false;
    std::size_t candidates = 0, hits = 0;
    for (const auto& line : lines) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() == 2 && w[0] == "HIT") {
            EXPECT_TRUE(four_decimals(w[1])) << line;
            ++hits;
            continue;
        }
        // CAND <onset> want <due> forced <bool> carry <Some(t)|None> played <time|-inf> t0 <count>
        ASSERT_EQ(w.size(), 12u) << line;
        EXPECT_EQ(w[0], "CAND");
        EXPECT_EQ(w[2], "want");
        EXPECT_EQ(w[4], "forced");
        EXPECT_EQ(w[6], "carry");
        EXPECT_EQ(w[8], "played");
        EXPECT_EQ(w[10], "t0");
        EXPECT_TRUE(four_decimals(w[1])) << line;
        EXPECT_TRUE(whole_number(w[3])) << line;
        EXPECT_TRUE(w[5] == "true" || w[5] == "false") << line;
        EXPECT_TRUE(w[7] == "None" || (w[7].rfind("Some(", 0) == 0 && w[7].back() == ')')) << line;
        EXPECT_TRUE(four_decimals(w[9], true)) << line;
        EXPECT_TRUE(whole_number(w[11]) && w[11][0] != '-') << line;
        ++candidates;
        const double onset = std::stod(w[1]);
        const double t0 = std::stod(w[11]);
        // t0 counts output samples at a frame's start, and frames start on whole hops of 1024.
        EXPECT_EQ(static_cast<std::uint64_t>(t0) % 1024, 0u) << line;
        // Due = (onset − now) / rate × R with now = t0 × rate / R here.
        EXPECT_NEAR(std::stod(w[3]), onset * kRateHz / 0.5 - t0, 6.0) << line;
        // Looks for a line on which the first click, at 0.25 s, was carried over from an earlier
        // frame. 0.2499 allows for a time just under it.
        carried = carried || w[7].rfind("Some(0.25", 0) == 0 || w[7].rfind("Some(0.2499", 0) == 0;
    }
    EXPECT_EQ(hits, 2u);
    EXPECT_GT(candidates, 0u);
    EXPECT_TRUE(carried) << ::testing::PrintToString(lines);
}

TEST(Wsola, DebugVariableIsReadOnceAtConstruction) {
    struct Case {
        const char* at_construction;
        const char* while_stretching;
        bool lines;
    };
    for (const Case c : {Case{nullptr, "1", false}, Case{"1", nullptr, true}, Case{"\xff\xfe", "1", false},
                         Case{"", nullptr, true}}) {
        std::string text;
        {
            const DebugVariable before(c.at_construction);
            WsolaStretcher s = wsola_new(StretchQuality::balanced, kRateHz);
            // Changes the variable once the stretcher exists, so the result shows which of the two
            // values counts. The third case expects a set variable to print nothing, so being set
            // is not enough by itself.
            const DebugVariable during(c.while_stretching);
            ClickSource source({12000});
            ::testing::internal::CaptureStderr();
            stretch(s, source, 0.5, 1.0);
            text = ::testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(!text.empty(), c.lines) << (c.at_construction ? c.at_construction : "unset");
    }
}

TEST(Wsola, StretchingResettingAndChangingQualityAllocateNothing) {
    WsolaStretcher s = wsola_new(StretchQuality::fast, kRateHz);
    ClickSource clicks({6000, 30000});
    NoiseSource noise;
    clicks.record = noise.record = false;
    std::vector<float> l(512), r(512);
    // Counting starts once the stretcher, the sources and the buffers exist, so only the calls in
    // the loop are measured.
    base::testing::AllocationCounter counter;
    double x = 0;
    for (int i = 0; i < 200; ++i, x += 512 * 0.7 / kRateHz) {
        // The cast gives both branches the common base type, which the conditional needs to yield
        // a reference.
        wsola_stretch(s, i % 2 ? static_cast<StretchSource&>(clicks) : noise, x, 0.7, kRateHz, l, r);
        // Best needs a window of 3072 where fast needs 1536, so the room for it must be there from
        // construction. The clicks at 0.125 s and 0.625 s fall near calls 17 and 84, one under
        // each quality.
        if (i == 50) wsola_set_quality(s, StretchQuality::best);
        if (i == 120) wsola_reset(s);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
