// The engine's real FFT against numpy.fft.rfft and FFTW at every size from 4 to 8192, its exact
// cases, the inverse, and the vector code against the scalar formulas bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if QZE_HAVE_FFTW
#include <fftw3.h>
#endif

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

namespace {

using qze_test::noise;

// Checks the real FFT three ways: against exact spectra, against a scalar rewrite of its formulas
// that must match bit for bit, and against numpy and FFTW within a rounding bound. The tests make
// a plan for each power of two, run it through the forward helper or the inverse call, and compare
// the resulting Spectrum or samples. The scalar reference reads the twiddle and bit-reversal
// tables from the plan under test, so it checks the arithmetic but not the tables; the exact and
// outside comparisons cover those. The deleter here frees a plan when its owner goes out of scope.
struct PlanDeleter {
    void operator()(qze_fft_t *p) const { qze_fft_free(p); }
};
using Plan = std::unique_ptr<qze_fft_t, PlanDeleter>;

// Holds n/2 + 1 bins for n real samples, both ends included; the remaining bins would only mirror
// these.
struct Spectrum {
    std::vector<float> re, im;
};

// The transform gets bare pointers and no length, so x must hold exactly as many samples as the
// plan was made for.
Spectrum forward(qze_fft_t *plan, const std::vector<float> &x) {
    const size_t bins = x.size() / 2 + 1;
    Spectrum s{std::vector<float>(bins), std::vector<float>(bins)};
    qze_fft_forward(plan, x.data(), s.re.data(), s.im.data());
    return s;
}

// The scalar formulas, one operation at a time, for a bit-for-bit comparison.
void reference_complex(const qze_fft_t *plan, std::vector<float> &re, std::vector<float> &im) {
    // Works in place on half as many complex points as there are real samples, and expects them
    // already in bit-reversed order.
    const int n = plan->half;
    // Two points need a single butterfly; the four-point pass below would read past the end.
    if (n == 2) {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    // The first two stages are merged into one four-point step. Their twiddles are only 1 and -i,
    // so no multiplication is needed: turning d by -i just swaps its parts and flips a sign, hence
    // br + di beside bi - dr.
    for (int g = 0; g < n; g += 4) {
        const float ar = re[g] + re[g + 1], ai = im[g] + im[g + 1];
        const float br = re[g] - re[g + 1], bi = im[g] - im[g + 1];
        const float cr = re[g + 2] + re[g + 3], ci = im[g + 2] + im[g + 3];
        const float dr = re[g + 2] - re[g + 3], di = im[g + 2] - im[g + 3];
        re[g] = ar + cr;
        im[g] = ai + ci;
        re[g + 2] = ar - cr;
        im[g + 2] = ai - ci;
        re[g + 1] = br + di;
        im[g + 1] = bi - dr;
        re[g + 3] = br - di;
        im[g + 3] = bi + dr;
    }
    for (int b = 4; b <= n / 2; b *= 2) {
        for (int top = 0; top < n; top += 2 * b) {
            for (int j = 0; j < b; ++j) {
                // The twiddles of all stages lie end to end, and the stage with half-size b starts
                // at index b - 1: b = 4 uses entries 3 to 6, b = 8 uses 7 to 14.
                const float wr = plan->tw_cos[b - 1 + j], wi = plan->tw_sin[b - 1 + j];
                const float xr = re[top + b + j], xi = im[top + b + j];
                // The grouping of these operations is part of the comparison. A reordered sum or a
                // fused multiply-add would round differently and break the bit match.
                const float tr = xr * wr - xi * wi;
                const float ti = xr * wi + wr * xi;
                // The upper half is written first because it still needs the old value at top + j,
                // which the last two lines overwrite.
                re[top + b + j] = re[top + j] - tr;
                im[top + b + j] = im[top + j] - ti;
                re[top + j] = re[top + j] + tr;
                im[top + j] = im[top + j] + ti;
            }
        }
    }
}

Spectrum reference_forward(const qze_fft_t *plan, const std::vector<float> &x) {
    const int n = plan->half;
    std::vector<float> zr(n), zi(n);
    // Packs even samples as real and odd samples as imaginary parts, so n real values need only a
    // complex transform of half the length.
    for (int i = 0; i < n; ++i) {
        zr[plan->bitrev[i]] = x[2 * i];
        zi[plan->bitrev[i]] = x[2 * i + 1];
    }
    reference_complex(plan, zr, zi);
    Spectrum s{std::vector<float>(n + 1), std::vector<float>(n + 1)};
    // The first and last bins are purely real. Their imaginary parts keep the zero the vectors
    // were created with.
    s.re[0] = zr[0] + zi[0];
    s.re[n] = zr[0] - zi[0];
    // Bins k and n - k together separate the two interleaved transforms: half of a + c and half of
    // b - d belong to the even samples, P and Q to the odd ones, which are turned by the split
    // twiddle before being added.
    for (int k = 1; k < n; ++k) {
        const float a = zr[k], b = zi[k], c = zr[n - k], d = zi[n - k];
        const float C = plan->split_cos[k], S = plan->split_sin[k];
        const float P = (b + d) * 0.5f;
        const float Q = (a - c) * -0.5f;
        s.re[k] = (a + c) * 0.5f + P * C - Q * S;
        s.im[k] = (b - d) * 0.5f + P * S + Q * C;
    }
    return s;
}

std::vector<float> reference_inverse(const qze_fft_t *plan, const Spectrum &s) {
    const int n = plan->half;
    std::vector<float> zr(n), zi(n);
    // Starts at 0, where n - k is n, so the spectrum needs its last bin too. The imaginary part is
    // stored negated and negated again on output, which lets the forward transform do the inverse.
    // Nothing is halved or divided, so the result is the input times the full size.
    for (int k = 0; k < n; ++k) {
        const float a = s.re[k], b = s.im[k], c = s.re[n - k], d = s.im[n - k];
        const float C = plan->split_cos[k], S = plan->split_sin[k];
        zr[plan->bitrev[k]] = a + c - ((b + d) * C - (a - c) * S);
        zi[plan->bitrev[k]] = -((a - c) * C + (b + d) * S + (b - d));
    }
    reference_complex(plan, zr, zi);
    std::vector<float> out(2 * n);
    for (int i = 0; i < n; ++i) {
        out[2 * i] = zr[i];
        out[2 * i + 1] = -zi[i];
    }
    return out;
}

// Stricter than comparing floats: 0 and -0 count as different here.
bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Largest bin error over the spectrum's RMS.
double relative_error(const Spectrum &s, const std::vector<double> &re, const std::vector<double> &im) {
    double err = 0, power = 0;
    for (size_t k = 0; k < s.re.size(); ++k) {
        // The distance between the complex values, so an error in phase counts as much as one in
        // size. The reference must not be all zero, since its RMS is the divisor below.
        err = std::max(err, std::hypot(s.re[k] - re[k], s.im[k] - im[k]));
        power += re[k] * re[k] + im[k] * im[k];
    }
    return err / std::sqrt(power / static_cast<double>(s.re.size()));
}

TEST(Fft, RefusedSizesGiveNoPlan) {
    // Refused are sizes below 4, sizes that are not powers of two, and 0x80000000, which is a
    // power of two but does not fit the plan's signed 32-bit size.
    for (uint32_t n : {0u, 1u, 2u, 3u, 6u, 12u, 100u, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) EXPECT_EQ(qze_fft_create(n), nullptr) << n;
    qze_fft_free(nullptr);
    for (uint32_t n : {4u, 8u, 16u, 65536u}) {
        Plan p(qze_fft_create(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->n, static_cast<int32_t>(n));
        EXPECT_EQ(p->half, static_cast<int32_t>(n / 2));
    }
}

TEST(Fft, ExactCasesAtEverySize) {
    for (int n = 4; n <= 8192; n *= 2) {
        Plan p(qze_fft_create(static_cast<uint32_t>(n)));
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        const Spectrum a = forward(p.get(), impulse);
        // An impulse gives 1 in every bin, and a constant puts everything into bin 0, n in total.
        // Both are exact in floats, so no tolerance is allowed.
        const Spectrum b = forward(p.get(), std::vector<float>(n, 1.0f));
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_EQ(a.re[k], 1.0f) << n << " bin " << k;
            ASSERT_EQ(a.im[k], 0.0f) << n << " bin " << k;
            ASSERT_EQ(b.re[k], k == 0 ? static_cast<float>(n) : 0.0f) << n << " bin " << k;
            ASSERT_EQ(b.im[k], 0.0f) << n << " bin " << k;
        }
    }
}

TEST(Fft, VectorCodeEqualsTheScalarFormulasBitForBit) {
    for (int n = 4; n <= 8192; n *= 2) {
        Plan p(qze_fft_create(static_cast<uint32_t>(n)));
        const std::vector<float> x = noise(n, static_cast<unsigned>(n));
        const Spectrum got = forward(p.get(), x);
        const Spectrum want = reference_forward(p.get(), x);
        EXPECT_TRUE(same_bits(got.re, want.re) && same_bits(got.im, want.im)) << "forward " << n;
        std::vector<float> back(n);
        // Both inverses start from the spectrum the engine produced, so a forward mismatch cannot
        // cause an inverse one.
        qze_fft_inverse(p.get(), got.re.data(), got.im.data(), back.data());
        EXPECT_TRUE(same_bits(back, reference_inverse(p.get(), got))) << "inverse " << n;
    }
}

TEST(Fft, InverseOfForwardIsNTimesTheInput) {
    for (int n = 4; n <= 8192; n *= 2) {
        Plan p(qze_fft_create(static_cast<uint32_t>(n)));
        const std::vector<float> x = noise(n, 100u + static_cast<unsigned>(n));
        const Spectrum s = forward(p.get(), x);
        EXPECT_EQ(s.im[0], 0.0f);
        EXPECT_EQ(s.im[n / 2], 0.0f);
        std::vector<float> back(n);
        qze_fft_inverse(p.get(), s.re.data(), s.im.data(), back.data());
        double err = 0;
        // The inverse is unscaled, so the division by n happens here before comparing with the
        // input.
        for (int i = 0; i < n; ++i) err = std::max(err, std::fabs(back[i] / n - static_cast<double>(x[i])));
        EXPECT_LT(err, 2e-6) << n;
    }
}

TEST(Fft, AgreesWithNumpyAndFftwAtEverySize) {
    const bool numpy = qze_test::have_numpy();
#if QZE_HAVE_FFTW
    const bool fftw = true;
#else
    const bool fftw = false;
#endif
    if (!numpy && !fftw) GTEST_SKIP() << "neither numpy nor FFTW is available";
    std::vector<double> all;
    std::vector<std::vector<float>> inputs;
    // The inputs are joined in one array, each starting where the last ended: 4 at 0, 8 at 4, 16
    // at 12. The script walks the same sizes in the same order, so the two loops must change
    // together.
    for (int n = 4; n <= 8192; n *= 2) {
        inputs.push_back(noise(n, 7u * static_cast<unsigned>(n)));
        all.insert(all.end(), inputs.back().begin(), inputs.back().end());
    }
    qze_test::NumpyResult r;
    if (numpy) {
        r = qze_test::numpy(R"(
x = loadf('x')
at, n = 0, 4
while n <= 8192:
    X = np.fft.rfft(x[at:at + n])
    save('re%d' % n, X.real)
    save('im%d' % n, X.imag)
    at += n
    n *= 2
)",
                            {}, {{"x", all}});
        ASSERT_TRUE(r.ran) << r.error;
    }
    size_t index = 0;
    for (int n = 4; n <= 8192; n *= 2, ++index) {
        Plan p(qze_fft_create(static_cast<uint32_t>(n)));
        const Spectrum s = forward(p.get(), inputs[index]);
        // Single precision: the error grows with the transform's depth.
        const double bound = 1.5e-7 * std::log2(n);
        if (numpy) {
            const double e = relative_error(s, r.array("re" + std::to_string(n)), r.array("im" + std::to_string(n)));
            EXPECT_LT(e, bound) << "numpy, n = " << n;
            std::printf("rfft %5d: largest bin error %.3g of the RMS bin\n", n, e);
        }
#if QZE_HAVE_FFTW
        // FFTW takes a non-const input pointer, so it gets a copy. With FFTW_ESTIMATE, planning
        // leaves the arrays untouched; a measuring flag would overwrite the samples before they
        // are transformed.
        std::vector<float> in = inputs[index];
        auto *out = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
        fftwf_execute(plan);
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
        for (int k = 0; k <= n / 2; ++k) {
            re[k] = out[k][0];
            im[k] = out[k][1];
        }
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        // FFTW runs in single precision here and adds rounding of its own, hence twice the bound
        // used for numpy: at n = 8192 that is 3.9e-6 instead of 1.95e-6.
        EXPECT_LT(relative_error(s, re, im), 2 * bound) << "FFTW, n = " << n;
#endif
    }
}

}  // namespace
