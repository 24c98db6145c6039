#pragma once
// Transposing the two channels of a take by up to two octaves while keeping their length: the
// take is time-stretched by the pitch ratio (a `balanced` WSOLA stretcher) and then resampled by
// the same ratio with a 16-lobe Lanczos kernel. Differing channels are resampled in parallel,
// the right one on a worker thread that is joined before the call returns.

#include <span>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// The kernel: 16386 entries, sinc(16t)·sinc(t) for t = min(k / 16384, 1), 1024 per lobe. Built
// once per process on first use (other threads wait for it), read without locking afterwards.
std::span<const float> lanczos_table();

// One channel resampled: `ratio` input samples per output sample, round(n / ratio) samples out,
// each normalised by its weights' sum (a constant stays constant, edges included). Empty for
// no input or a ratio that is not a finite number above 0.
std::vector<float> ratio_resample(std::span<const float> samples, double ratio);

// The output samples of indexes first..end − 1 of a resampling at `ratio`, appended to `out`:
// the kernel of half-width `c` input samples read from `table` at `h` entries per sample,
// centred on index × ratio over the input's taps, normalised by the weights' sum (0 when it is
// about 0 or no tap lies in the input).
void kernel_resample(std::span<const float> samples, double ratio, double c, double h, std::span<const float> table,
                     std::size_t first, std::size_t end, std::vector<float>& out);

// The take's first n = min(left, right) samples as a stretcher's material, taken to the nearest
// sample (no interpolation).
class TakeSource final : public StretchSource {
public:
    TakeSource(std::span<const float> left, std::span<const float> right, double sample_rate);
    void read(double time, std::span<float> left, std::span<float> right) override;

private:
    std::span<const float> left_;
    std::span<const float> right_;
    double sample_rate_;
};

using StereoSamples = std::pair<std::vector<float>, std::vector<float>>;

// Both channels transposed by `semitones` (−24..24), n samples each; "Transpose goes up to two
// octaves either way." beyond that or for a number that is not one; a failure of the
// resampling worker fails the whole call.
base::Result<StereoSamples> pitch_shift_take(std::span<const float> left, std::span<const float> right,
                                             double sample_rate, double semitones);

namespace detail {
// pitch_shift_take with the channel resampler given (a seam for tests of worker failures).
using ChannelResampler = std::vector<float> (*)(std::span<const float>, double);
base::Result<StereoSamples> pitch_shift_take_with(std::span<const float> left, std::span<const float> right,
                                                  double sample_rate, double semitones, ChannelResampler resample);
}  // namespace detail

}  // namespace ortle::audio
