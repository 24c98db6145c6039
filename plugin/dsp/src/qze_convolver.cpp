// The zero-latency partitioned convolver on the audio thread: a direct 64-tap head plus three
// uniformly partitioned overlap-save stages (partitions of 64, 512 and 4096), each delayed by its
// own partition size, which is where its taps begin. A stage transforms its input frame and
// produces its output on its own period boundaries; the multiply-adds of its older partitions are
// spread evenly over the period's 64-sample sub-blocks. Nothing here allocates or locks.

#include <cstring>

#include "qze_conv.h"

using namespace qze_conv;

namespace {

// Silences a stage's sums and outputs.
void clear_sums(qze_conv_stage_t &st) {
    const size_t bins = static_cast<size_t>(st.size + 1) * sizeof(float);
    for (int c = 0; c < 2; ++c) {
        std::memset(st.acc_re[c], 0, bins);
        std::memset(st.acc_im[c], 0, bins);
        std::memset(st.out[c], 0, static_cast<size_t>(st.size) * sizeof(float));
    }
}

// Adds partition `part` of impulse channel h, met with the input spectrum `age` periods old of
// input channel g, to the accumulator of output c.
void add_partition(qze_conv_stage_t &st, const qze_ir_t *ir, int s, int c, int g, int h, int32_t slot,
                   int32_t part) {
    const int32_t bins = st.size + 1;
    const size_t x = static_cast<size_t>(slot) * bins;
    const size_t k = static_cast<size_t>(part) * bins;
    multiply_add(st.acc_re[c], st.acc_im[c], st.line_re[g] + x, st.line_im[g] + x, ir->re[s][h] + k,
                 ir->im[s][h] + k, bins);
}

// The work of one stage at the start of a 64-sample sub-block.
void stage_sub_block(qze_convolver_t *conv, const qze_ir_t *ir, int s) {
    qze_conv_stage_t &st = conv->stage[s];
    const int32_t p = st.size;
    const int32_t cap = st.capacity;
    int32_t used = ir != nullptr ? (ir->count[s] < cap ? ir->count[s] : cap) : 0;
    if (used < 0) used = 0;
    // Sums made with an impulse that is gone must never play when partitions come back.
    if (used == 0 && st.used != 0) clear_sums(st);
    st.used = used;

    const bool wide = conv->channels == 2 || (ir != nullptr && ir->channels == 2);
    const int32_t phase = static_cast<int32_t>(conv->position % p);
    const int inputs = conv->channels;
    const int in1 = conv->channels == 2 ? 1 : 0;
    const int h1 = ir != nullptr && ir->channels == 2 ? 1 : 0;

    if (phase == 0) {
        st.index = (st.index + cap - 1) % cap;
        const size_t slot = static_cast<size_t>(st.index) * (p + 1);
        for (int g = 0; g < inputs; ++g) {
            qze_fft_forward(st.fft, st.frame[g], st.line_re[g] + slot, st.line_im[g] + slot);
            std::memcpy(st.frame[g], st.frame[g] + p, static_cast<size_t>(p) * sizeof(float));
        }
        if (used > 0) {
            for (int c = 0; c < (wide ? 2 : 1); ++c) {
                add_partition(st, ir, s, c, c == 0 ? 0 : in1, c == 0 ? 0 : h1, st.index, 0);
                qze_fft_inverse(st.fft, st.acc_re[c], st.acc_im[c], st.scratch);
                std::memcpy(st.out[c], st.scratch + p, static_cast<size_t>(p) * sizeof(float));
                std::memset(st.acc_re[c], 0, static_cast<size_t>(p + 1) * sizeof(float));
                std::memset(st.acc_im[c], 0, static_cast<size_t>(p + 1) * sizeof(float));
            }
            if (!wide) std::memcpy(st.out[1], st.out[0], static_cast<size_t>(p) * sizeof(float));
        } else {
            std::memset(st.out[0], 0, static_cast<size_t>(p) * sizeof(float));
            std::memset(st.out[1], 0, static_cast<size_t>(p) * sizeof(float));
        }
    }

    if (used > 1) {
        const int32_t u = p / QZE_HEAD;
        const int32_t v = phase / QZE_HEAD;
        const int32_t m = used - 1;
        const int32_t from = v * m / u + 1;
        const int32_t to = (v + 1) * m / u;
        for (int32_t j = from; j <= to; ++j) {
            const int32_t slot = (st.index + j - 1) % cap;
            for (int c = 0; c < (wide ? 2 : 1); ++c)
                add_partition(st, ir, s, c, c == 0 ? 0 : in1, c == 0 ? 0 : h1, slot, j);
        }
    }
}

// out[i] = sum over k of head[k] * history[i + k], the terms added in order of k.
void head_dot(const float *head, const float *history, float *out, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < QZE_HEAD; ++k)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(head[k]), _mm_loadu_ps(history + i + k)));
        _mm_storeu_ps(out + i, acc);
    }
#endif
    for (; i < n; ++i) {
        float acc = 0.0f;
        for (int k = 0; k < QZE_HEAD; ++k) acc += head[k] * history[i + k];
        out[i] = acc;
    }
}

}  // namespace

extern "C" {

void qze_convolver_set_offset(qze_convolver_t *conv, int offset) {
    conv->restart = offset < 1 ? 0 : (offset & ~63);
    qze_convolver_reset(conv);
}

void qze_convolver_reset(qze_convolver_t *conv) {
    conv->position = conv->restart;
    std::memset(conv->history, 0, sizeof conv->history);
    for (qze_conv_stage_t &st : conv->stage) {
        st.index = 0;
        st.used = 0;
        if (st.capacity == 0) continue;
        const int32_t p = st.size;
        const size_t line = static_cast<size_t>(st.capacity) * (p + 1) * sizeof(float);
        for (int g = 0; g < conv->channels; ++g) {
            std::memset(st.frame[g], 0, static_cast<size_t>(2 * p) * sizeof(float));
            std::memset(st.line_re[g], 0, line);
            std::memset(st.line_im[g], 0, line);
        }
        clear_sums(st);
    }
}

void qze_convolver_process(qze_convolver_t *conv, const qze_ir_t *ir, const float *const in[2],
                           float *const out[2], int n) {
    if (n < 1) return;
    const int outputs = out[1] != nullptr ? 2 : 1;
    const bool wide = conv->channels == 2 || (ir != nullptr && ir->channels == 2);
    int done = 0;
    while (done < n) {
        const int32_t offset = static_cast<int32_t>(conv->position % QZE_HEAD);
        const int32_t left = n - done;
        const int32_t chunk = left < QZE_HEAD - offset ? left : QZE_HEAD - offset;

        if (offset == 0)
            for (int s = 0; s < QZE_STAGES; ++s)
                if (conv->stage[s].capacity > 0) stage_sub_block(conv, ir, s);

        for (int g = 0; g < conv->channels; ++g) {
            const float *src = in[g] + done;
            std::memcpy(conv->history[g] + 63, src, static_cast<size_t>(chunk) * sizeof(float));
            for (qze_conv_stage_t &st : conv->stage) {
                if (st.capacity == 0) continue;
                const int32_t at = st.size + static_cast<int32_t>(conv->position % st.size);
                std::memcpy(st.frame[g] + at, src, static_cast<size_t>(chunk) * sizeof(float));
            }
        }

        for (int l = 0; l < outputs; ++l) {
            float *dst = out[l] + done;
            if (ir == nullptr) {
                std::memset(dst, 0, static_cast<size_t>(chunk) * sizeof(float));
            } else if (l == 0 || wide) {
                const int h = ir->channels == 2 ? l : 0;
                const int g = conv->channels == 2 ? l : 0;
                head_dot(ir->head[h], conv->history[g], dst, chunk);
            } else {
                std::memcpy(dst, out[0] + done, static_cast<size_t>(chunk) * sizeof(float));
            }
        }

        for (int g = 0; g < conv->channels; ++g)
            std::memmove(conv->history[g], conv->history[g] + chunk, 63 * sizeof(float));

        if (ir != nullptr) {
            for (int s = 0; s < QZE_STAGES; ++s) {
                const qze_conv_stage_t &st = conv->stage[s];
                if (st.capacity == 0 || ir->count[s] == 0) continue;
                const int32_t phase = static_cast<int32_t>(conv->position % st.size);
                for (int l = 0; l < outputs; ++l) {
                    float *dst = out[l] + done;
                    const float *src = st.out[l] + phase;
                    for (int32_t i = 0; i < chunk; ++i) dst[i] += src[i];
                }
            }
        }
        conv->position += chunk;
        done += chunk;
    }
}

}  // extern "C"
