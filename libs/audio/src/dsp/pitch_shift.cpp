// Transposing takes on the caller's (task) thread: a stretch, then a resample per channel.
#include "ortle/audio/dsp/pitch_shift.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "ortle/base/numbers.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio {

namespace {

constexpr std::size_t kTableLast = 16384;  // entries 16384 and 16385 both hold t = 1
constexpr std::size_t kChunk = 4096;

// z must not be negative: anything below 1e-12 counts as zero and gives the limit, 1.
double sinc(double z) { return z < 1e-12 ? 1.0 : std::sin(std::numbers::pi * z) / (std::numbers::pi * z); }

}  // namespace

std::span<const float> lanczos_table() {
    // Built on the first call; the language guards that initialisation, which matters because
    // pitch_shift_take_with may resample on two threads at once. The spare last entry lets
    // kernel_resample read k + 1 when k is kTableLast.
    static const std::array<float, kTableLast + 2> table = [] {
        std::array<float, kTableLast + 2> t{};
        for (std::size_t k = 0; k < t.size(); ++k) {
            const double x = std::min(static_cast<double>(k) / static_cast<double>(kTableLast), 1.0);
            t[k] = static_cast<float>(sinc(16.0 * x) * sinc(x));
        }
        return t;
    }();
    return table;
}

// x is the input step per output sample, c the kernel's half width in input samples and h the
// table entries per input sample. Output is appended to out, and indices count from the start of
// the whole result, so a range can begin anywhere.
void kernel_resample(std::span<const float> samples, double x, double c, double h, std::span<const float> table,
                     std::size_t first_index, std::size_t end_index, std::vector<float>& out) {
    const std::size_t n = samples.size();
    for (std::size_t i = first_index; i < end_index; ++i) {
        const double d = static_cast<double>(i) * x;
        // Taps u from ⌈d − c⌉ to ⌊d + c⌋ inside the input; none when the centre lies past its end.
        const double lo = std::max(std::ceil(d - c), 0.0);
        const double hi = std::floor(d + c);
        double weights = 0, sum = 0;
        if (n > 0 && lo <= static_cast<double>(n - 1)) {
            const auto first = static_cast<std::size_t>(lo);
            const std::size_t last = hi >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(hi);
            for (std::size_t u = first; u <= last; ++u) {
                const double p = std::abs(static_cast<double>(u) - d) * h;
                // A tap at the very edge of the kernel can land on kTableLast or, by rounding,
                // just above it; the cap keeps k + 1 inside the table, where the two equal last
                // entries make the slope zero.
                const std::size_t k = std::min(static_cast<std::size_t>(p), kTableLast);
                const float frac = static_cast<float>(p - static_cast<double>(k));
                const float w = table[k] + frac * (table[k + 1] - table[k]);
                weights += w;
                sum += static_cast<double>(w) * samples[u];
            }
        }
        // Dividing by the sum of the weights keeps the level steady where the kernel is cut off at
        // either end of the input. Without taps the sum is 0 and the sample is silent.
        out.push_back(std::abs(weights) > 1e-9 ? static_cast<float>(sum / weights) : 0.0f);
    }
}

// An x of 2 turns 1000 samples into 500. An empty input or an unusable ratio gives an empty
// result.
std::vector<float> ratio_resample(std::span<const float> samples, double x) {
    const std::size_t n = samples.size();
    if (n == 0 || !std::isfinite(x) || x <= 0.0) return {};
    const std::size_t m = base::round_to<std::size_t>(static_cast<double>(n) / x);
    if (std::abs(x - 1.0) < 1e-12) return std::vector<float>(samples.begin(), samples.begin() + std::min(n, m));

    // When shortening, the kernel widens to filter out what the lower rate cannot hold: x = 2
    // gives c = 32 and h = 512. When lengthening, c stays 16.
    const double c = 16.0 / std::min(1.0 / x, 1.0);
    const double h = static_cast<double>(kTableLast) / c;
    std::vector<float> out;
    out.reserve(m);
    kernel_resample(samples, x, c, h, lanczos_table(), 0, m, out);
    return out;
}

TakeSource::TakeSource(std::span<const float> left, std::span<const float> right, double sample_rate)
    : left_(left.first(std::min(left.size(), right.size()))),
      right_(right.first(std::min(left.size(), right.size()))),
      sample_rate_(sample_rate) {}

// Adds to what the spans already hold, and leaves them alone wherever the position falls outside
// the take.
void TakeSource::read(double time, std::span<float> left, std::span<float> right) {
    const std::int64_t p = base::round_to<std::int64_t>(time * sample_rate_);
    const auto n = static_cast<std::int64_t>(left_.size());
    const auto count = static_cast<std::int64_t>(std::min(left.size(), right.size()));
    // Positions p + i inside 0..n−1 only; computed without overflow for any p.
    const std::int64_t first = p >= 0 ? 0 : (p < -count ? count : -p);
    // With p = −3 and a count of 8 the loop starts at i = 3, which reads entry 0.
    for (std::int64_t i = first; i < count; ++i) {
        if (p > n - 1 - i) break;
        const auto at = static_cast<std::size_t>(p + i);
        left[static_cast<std::size_t>(i)] += left_[at];
        right[static_cast<std::size_t>(i)] += right_[at];
    }
}

base::Result<StereoSamples> pitch_shift_take(std::span<const float> left, std::span<const float> right,
                                             double sample_rate, double semitones) {
    return detail::pitch_shift_take_with(left, right, sample_rate, semitones, &ratio_resample);
}

namespace detail {

// Stretches the take by h without changing its pitch, then resamples it by h back to n samples,
// which moves the pitch. For 12 semitones h is 2: 1000 samples become 2000, and reading every
// second one gives 1000 again, an octave up.
base::Result<StereoSamples> pitch_shift_take_with(std::span<const float> left, std::span<const float> right,
                                                  double sample_rate, double semitones, ChannelResampler resample) {
    // NaN needs its own test, as it would pass the comparison.
    if (std::isnan(semitones) || std::abs(semitones) > 24.0) {
        return base::fail("Transpose goes up to two octaves either way.");
    }
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0 || std::abs(semitones) < 1e-9) {
        return StereoSamples{std::vector<float>(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n)),
                             std::vector<float>(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n))};
    }

    const double h = std::exp2(semitones / 12.0);
    const auto stretched = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * h));
    WsolaStretcher stretcher = wsola_new(StretchQuality::balanced, sample_rate);
    const std::size_t hop = stretcher.hop();
    std::vector<float> wide_left(stretched + hop), wide_right(stretched + hop);
    TakeSource source(left, right, sample_rate);
    for (std::size_t from = 0; from < wide_left.size(); from += kChunk) {
        const std::size_t count = std::min(kChunk, wide_left.size() - from);
        // Output index hop corresponds to time 0 of the take, so the first chunk starts at a
        // negative time, for which TakeSource adds nothing.
        const double start = (static_cast<double>(from) - static_cast<double>(hop)) / (h * sample_rate);
        wsola_stretch(stretcher, source, start, 1.0 / h, sample_rate, std::span(wide_left).subspan(from, count),
                      std::span(wide_right).subspan(from, count));
    }

    // The stretched take lies from index H on; the first H samples are the first window's rise.
    const auto finish = [&](const std::vector<float>& wide) {
        std::vector<float> out = resample(std::span(wide).subspan(hop, stretched), h);
        // Rounding can miss n: 3 samples at h = 0.25 stretch to 1, which resamples to 4, so one is
        // cut.
        out.resize(n, 0.0f);
        return out;
    };
    // Identical channels need only one resampling, and the copy keeps them identical.
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = left[i] == right[i];
    if (same) {
        std::vector<float> out = finish(wide_left);
        std::vector<float> copy = out;
        return StereoSamples{std::move(out), std::move(copy)};
    }

    std::vector<float> out_right;
    auto worker = base::start_thread("", [&] { out_right = finish(wide_right); });
    if (!worker) return base::fail("resampling thread: " + worker.error());
    std::vector<float> out_left;
    std::string left_failure;
    // The worker refers to locals of this function, so an exception here is held back until the
    // join.
    try {
        out_left = finish(wide_left);
    } catch (const std::exception& e) {
        left_failure = e.what();
    }
    const auto joined = worker->join();
    if (!joined) return base::fail("resampling thread: " + joined.error());
    if (!left_failure.empty()) return base::fail(left_failure);
    return StereoSamples{std::move(out_left), std::move(out_right)};
}

}  // namespace detail

}  // namespace ortle::audio
