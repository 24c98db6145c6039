// Real FFT transforms: a complex transform of n/2 points on the packed even and odd samples, then
// the split step; the inverse runs the same complex transform on the conjugated, un-split
// spectrum. Single precision; no allocation and no trigonometric call per transform. The
// butterflies, the split and the un-split work on four values at a time with SSE2; each value
// goes through exactly the operations of the scalar formulas, in the same order.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qze.h"

namespace {

#if defined(__SSE2__)
// Elements 3, 2, 1, 0 of four floats starting at p.
inline __m128 load_reversed(const float *p) {
    // The shuffle takes its two low lanes from the first operand and its two high lanes from the
    // second. With the same load in both places, the selectors 3, 2, 1, 0 reverse the whole
    // vector.
    return _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p), _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

// The first two radix-2 stages on one group of four.
inline void radix4(float *re, float *im, int32_t g) {
    // The input must already be in bit-reversed order. The factors of these two stages are just 1
    // and -j, so no table is read and nothing is multiplied: -j times (dr, di) is (di, -dr). Real
    // input 1, 2, 3, 4 gives ar 3, br -1, cr 7, dr -1, so the outputs are 10, (-1, 1), -4 and (-1,
    // -1).
    const float ar = re[g] + re[g + 1], ai = im[g] + im[g + 1];
    const float br = re[g] - re[g + 1], bi = im[g] - im[g + 1];
    const float cr = re[g + 2] + re[g + 3], ci = im[g + 2] + im[g + 3];
    const float dr = re[g + 2] - re[g + 3], di = im[g + 2] - im[g + 3];
    re[g] = ar + cr;
    im[g] = ai + ci;
    re[g + 2] = ar - cr;
    im[g + 2] = ai - ci;
    re[g + 1] = br + di;  // B - jD
    im[g + 1] = bi - dr;
    re[g + 3] = br - di;  // B + jD
    im[g + 3] = bi + dr;
}

void first_pass(float *re, float *im, int32_t n) {
    // Needs n to be a multiple of four, because radix4 touches g to g + 3. The complex transform
    // handles n = 2 itself for that reason.
    int32_t g = 0;
#if defined(__SSE2__)
    // Sixteen values are four groups of radix4, worked on side by side.
    for (; g + 16 <= n; g += 16) {
        __m128 r0 = _mm_loadu_ps(re + g), r1 = _mm_loadu_ps(re + g + 4);
        __m128 r2 = _mm_loadu_ps(re + g + 8), r3 = _mm_loadu_ps(re + g + 12);
        __m128 i0 = _mm_loadu_ps(im + g), i1 = _mm_loadu_ps(im + g + 4);
        __m128 i2 = _mm_loadu_ps(im + g + 8), i3 = _mm_loadu_ps(im + g + 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // r0 = the x0 of four groups, and so on
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        const __m128 ar = _mm_add_ps(r0, r1), ai = _mm_add_ps(i0, i1);
        const __m128 br = _mm_sub_ps(r0, r1), bi = _mm_sub_ps(i0, i1);
        const __m128 cr = _mm_add_ps(r2, r3), ci = _mm_add_ps(i2, i3);
        const __m128 dr = _mm_sub_ps(r2, r3), di = _mm_sub_ps(i2, i3);
        r0 = _mm_add_ps(ar, cr);
        i0 = _mm_add_ps(ai, ci);
        r2 = _mm_sub_ps(ar, cr);
        i2 = _mm_sub_ps(ai, ci);
        r1 = _mm_add_ps(br, di);
        i1 = _mm_sub_ps(bi, dr);
        r3 = _mm_sub_ps(br, di);
        i3 = _mm_add_ps(bi, dr);
        // After the arithmetic each register holds one output position of four groups. The second
        // transpose restores group order, so the stores land where the loads came from.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        _mm_storeu_ps(re + g, r0);
        _mm_storeu_ps(re + g + 4, r1);
        _mm_storeu_ps(re + g + 8, r2);
        _mm_storeu_ps(re + g + 12, r3);
        _mm_storeu_ps(im + g, i0);
        _mm_storeu_ps(im + g + 4, i1);
        _mm_storeu_ps(im + g + 8, i2);
        _mm_storeu_ps(im + g + 12, i3);
    }
#endif
    // With SSE2 this loop does work only for n = 4 or 8, since larger powers of two are multiples
    // of 16. Without SSE2 it does the whole pass.
    for (; g < n; g += 4) radix4(re, im, g);
}

// One radix-2 stage of half-width b (a multiple of four) over the whole array.
void stage(float *re, float *im, const float *wc, const float *ws, int32_t n, int32_t b) {
    // Each block of 2b values has an upper half u and a lower half l, and every block reuses the
    // same b factors from wc and ws.
    for (int32_t top = 0; top < n; top += 2 * b) {
        float *ur = re + top, *ui = im + top;
        float *lr = re + top + b, *li = im + top + b;
        int32_t j = 0;
#if defined(__SSE2__)
        // As b is a multiple of four, j ends exactly at b and the scalar loop below finds nothing
        // left.
        for (; j < b; j += 4) {
            const __m128 wr = _mm_loadu_ps(wc + j), wi = _mm_loadu_ps(ws + j);
            const __m128 xr = _mm_loadu_ps(lr + j), xi = _mm_loadu_ps(li + j);
            const __m128 tr = _mm_sub_ps(_mm_mul_ps(xr, wr), _mm_mul_ps(xi, wi));
            const __m128 ti = _mm_add_ps(_mm_mul_ps(xr, wi), _mm_mul_ps(wr, xi));
            const __m128 ar = _mm_loadu_ps(ur + j), ai = _mm_loadu_ps(ui + j);
            _mm_storeu_ps(lr + j, _mm_sub_ps(ar, tr));
            _mm_storeu_ps(li + j, _mm_sub_ps(ai, ti));
            _mm_storeu_ps(ur + j, _mm_add_ps(ar, tr));
            _mm_storeu_ps(ui + j, _mm_add_ps(ai, ti));
        }
#endif
        for (; j < b; ++j) {
            const float wr = wc[j], wi = ws[j];
            const float xr = lr[j], xi = li[j];
            const float tr = xr * wr - xi * wi;
            const float ti = xr * wi + wr * xi;
            // The lower half is written first because it needs the old ur[j] and ui[j], which the
            // next two lines overwrite.
            lr[j] = ur[j] - tr;
            li[j] = ui[j] - ti;
            ur[j] = ur[j] + tr;
            ui[j] = ui[j] + ti;
        }
    }
}

#if defined(__SSE2__)
// One butterfly of the stage: (u, l) becomes (u + l w, u - l w).
inline void butterfly(__m128 &ur, __m128 &ui, __m128 &lr, __m128 &li, __m128 wr, __m128 wi) {
    // Both parts of the product are taken before lr or li changes, and the differences before ur
    // and ui change. The arguments are updated in place, so this order matters.
    const __m128 tr = _mm_sub_ps(_mm_mul_ps(lr, wr), _mm_mul_ps(li, wi));
    const __m128 ti = _mm_add_ps(_mm_mul_ps(lr, wi), _mm_mul_ps(wr, li));
    lr = _mm_sub_ps(ur, tr);
    li = _mm_sub_ps(ui, ti);
    ur = _mm_add_ps(ur, tr);
    ui = _mm_add_ps(ui, ti);
}

// The stages of half-width b and 2b in one pass over the data: each value meets exactly the
// operations of the two stages run one after the other, with half the trips through memory.
void two_stages(float *re, float *im, const float *tw_cos, const float *tw_sin, int32_t n, int32_t b) {
    // The tables hold the factor sets of half-width 1, 2, 4 and so on end to end. The set for b
    // therefore starts at 1 + 2 + ... + b/2 = b - 1: for b = 4 at entry 3, for 2b = 8 at entry 7.
    const float *c1 = tw_cos + b - 1, *s1 = tw_sin + b - 1;
    const float *c2 = tw_cos + 2 * b - 1, *s2 = tw_sin + 2 * b - 1;
    for (int32_t top = 0; top < n; top += 4 * b) {
        float *r0 = re + top, *i0 = im + top;
        for (int32_t j = 0; j < b; j += 4) {
            __m128 ar = _mm_loadu_ps(r0 + j), ai = _mm_loadu_ps(i0 + j);
            __m128 br = _mm_loadu_ps(r0 + b + j), bi = _mm_loadu_ps(i0 + b + j);
            __m128 cr = _mm_loadu_ps(r0 + 2 * b + j), ci = _mm_loadu_ps(i0 + 2 * b + j);
            __m128 dr = _mm_loadu_ps(r0 + 3 * b + j), di = _mm_loadu_ps(i0 + 3 * b + j);
            const __m128 w1r = _mm_loadu_ps(c1 + j), w1i = _mm_loadu_ps(s1 + j);
            // Stage b comes first, on two neighbouring blocks that share one set of factors.
            butterfly(ar, ai, br, bi, w1r, w1i);
            butterfly(cr, ci, dr, di, w1r, w1i);
            // Stage 2b pairs quarter a with c and b with d. The second pair lies b places further
            // into the half-block, hence the factors at c2 + b + j.
            butterfly(ar, ai, cr, ci, _mm_loadu_ps(c2 + j), _mm_loadu_ps(s2 + j));
            butterfly(br, bi, dr, di, _mm_loadu_ps(c2 + b + j), _mm_loadu_ps(s2 + b + j));
            _mm_storeu_ps(r0 + j, ar);
            _mm_storeu_ps(i0 + j, ai);
            _mm_storeu_ps(r0 + b + j, br);
            _mm_storeu_ps(i0 + b + j, bi);
            _mm_storeu_ps(r0 + 2 * b + j, cr);
            _mm_storeu_ps(i0 + 2 * b + j, ci);
            _mm_storeu_ps(r0 + 3 * b + j, dr);
            _mm_storeu_ps(i0 + 3 * b + j, di);
        }
    }
}
#endif

}  // namespace

extern "C" {

// Works in place on values already in bit-reversed order and leaves them in natural order. Both
// callers do the reordering while filling the work arrays.
void qze_fft_complex(qze_fft_t *plan, float *re, float *im) {
    const int32_t n = plan->half;
    // Two points need a single butterfly; first_pass would run past the end of the arrays.
    if (n == 2) {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    first_pass(re, im, n);
    // first_pass has covered half-widths 1 and 2.
    int32_t b = 4;
#if defined(__SSE2__)
    // A double pass needs both b and 2b to be stages of this size. For n = 64 the passes are (4,
    // 8) and (16, 32) and nothing remains; for n = 32 the pass (4, 8) leaves the single stage 16
    // to the loop below.
    for (; 2 * b <= n / 2; b *= 4) two_stages(re, im, plan->tw_cos, plan->tw_sin, n, b);
#endif
    for (; b <= n / 2; b *= 2) stage(re, im, plan->tw_cos + b - 1, plan->tw_sin + b - 1, n, b);
}

// Reads 2n samples and writes n + 1 bins to re and im, where n is plan->half. The work arrays
// belong to the plan, so one plan can't run two transforms at the same time.
void qze_fft_forward(qze_fft_t *plan, const float *in, float *re, float *im) {
    const int32_t n = plan->half;
    float *zr = plan->work_re;
    float *zi = plan->work_im;
    const int32_t *rev = plan->bitrev;
    for (int32_t i = 0; i < n; ++i) {
        zr[rev[i]] = in[2 * i];
        zi[rev[i]] = in[2 * i + 1];
    }
    qze_fft_complex(plan, zr, zi);

    // Bins 0 and n are purely real and both come from point 0: sum of the even samples plus or
    // minus the sum of the odd ones. The general formula would read zr[n] for k = 0, one past the
    // work array.
    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[n] = zr[0] - zi[0];
    im[n] = 0.0f;
    const float *cs = plan->split_cos;
    const float *sn = plan->split_sin;
    int32_t k = 1;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 minus_half = _mm_set1_ps(-0.5f);
    // The mirrored load covers n - k - 3 to n - k, and starting at k = 1 keeps it below n. For n =
    // 8 one round does bins 1 to 4 and the scalar loop does 5 to 7.
    for (; k + 3 <= n - 1; k += 4) {
        const __m128 a = _mm_loadu_ps(zr + k), b = _mm_loadu_ps(zi + k);
        const __m128 c = load_reversed(zr + n - k - 3), d = load_reversed(zi + n - k - 3);
        const __m128 C = _mm_loadu_ps(cs + k), S = _mm_loadu_ps(sn + k);
        const __m128 P = _mm_mul_ps(_mm_add_ps(b, d), half);
        const __m128 Q = _mm_mul_ps(_mm_sub_ps(a, c), minus_half);
        const __m128 r = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(a, c), half), _mm_mul_ps(P, C)),
                                    _mm_mul_ps(Q, S));
        const __m128 i = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, d), half), _mm_mul_ps(P, S)),
                                    _mm_mul_ps(Q, C));
        _mm_storeu_ps(re + k, r);
        _mm_storeu_ps(im + k, i);
    }
#endif
    for (; k < n; ++k) {
        const float a = zr[k], b = zi[k], c = zr[n - k], d = zi[n - k];
        const float C = cs[k], S = sn[k];
        // (a, b) is point k and (c, d) its mirror. Their half sum and difference give the spectrum
        // of the even samples, ((a + c) / 2, (b - d) / 2), and that of the odd ones, (P, Q). The
        // bin is the even part plus (P, Q) times (C, S).
        const float P = (b + d) * 0.5f;
        const float Q = (a - c) * -0.5f;
        re[k] = (a + c) * 0.5f + P * C - Q * S;
        im[k] = (b - d) * 0.5f + P * S + Q * C;
    }
}

// Reads n + 1 bins and writes 2n samples without scaling: a forward and an inverse transform
// together multiply the signal by 2n. Four samples of 1 give bin 0 = 4 and come back as four
// samples of 4.
void qze_fft_inverse(qze_fft_t *plan, const float *re, const float *im, float *out) {
    const int32_t n = plan->half;
    float *zr = plan->work_re;
    float *zi = plan->work_im;
    const int32_t *rev = plan->bitrev;
    const float *cs = plan->split_cos;
    const float *sn = plan->split_sin;
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    alignas(16) float vr[4];
    alignas(16) float vi[4];
    // Unlike the forward split this starts at k = 0, because the spectrum does have an entry n to
    // mirror it.
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_loadu_ps(re + k), b = _mm_loadu_ps(im + k);
        const __m128 c = load_reversed(re + n - k - 3), d = load_reversed(im + n - k - 3);
        const __m128 C = _mm_loadu_ps(cs + k), S = _mm_loadu_ps(sn + k);
        const __m128 bd = _mm_add_ps(b, d);
        const __m128 amc = _mm_sub_ps(a, c);
        const __m128 r = _mm_sub_ps(_mm_add_ps(a, c), _mm_sub_ps(_mm_mul_ps(bd, C), _mm_mul_ps(amc, S)));
        const __m128 i = _mm_xor_ps(
            sign, _mm_add_ps(_mm_add_ps(_mm_mul_ps(amc, C), _mm_mul_ps(bd, S)), _mm_sub_ps(b, d)));
        _mm_store_ps(vr, r);
        _mm_store_ps(vi, i);
        // The targets are scattered by the bit-reversal table, so the four results go through
        // small arrays and are stored one by one.
        for (int q = 0; q < 4; ++q) {
            zr[rev[k + q]] = vr[q];
            zi[rev[k + q]] = vi[q];
        }
    }
#endif
    for (; k < n; ++k) {
        const float a = re[k], b = im[k], c = re[n - k], d = im[n - k];
        const float C = cs[k], S = sn[k];
        // Without the halving of the forward split this yields twice the packed point. The
        // imaginary part is negated here and again on output, which makes the forward complex
        // transform act as an inverse one.
        zr[rev[k]] = a + c - ((b + d) * C - (a - c) * S);
        zi[rev[k]] = -((a - c) * C + (b + d) * S + (b - d));
    }
    qze_fft_complex(plan, zr, zi);
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 flip = _mm_set1_ps(-0.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128 r = _mm_loadu_ps(zr + i);
        const __m128 m = _mm_xor_ps(flip, _mm_loadu_ps(zi + i));
        // Real parts are the even samples and negated imaginary parts the odd ones; the unpacks
        // interleave them as r0, m0, r1, m1.
        _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(r, m));
        _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(r, m));
    }
#endif
    for (; i < n; ++i) {
        out[2 * i] = zr[i];
        out[2 * i + 1] = -zi[i];
    }
}

}  // extern "C"
