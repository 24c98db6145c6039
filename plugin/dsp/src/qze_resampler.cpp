// The streaming resampler's push and read, on the audio thread: a fixed 256-sample history per
// channel, no allocation.

#include <cstring>

#include "qze_dsp.h"

extern "C" {

// Takes as many of the n frames as still fit and returns that number, so the caller must offer the
// rest again after a read has freed room. A null right channel is filled from left, keeping both
// histories the same length.
int qze_resampler_push(qze_resampler_t *rs, const float *left, const float *right, int n) {
    if (n < 1 || left == nullptr) return 0;
    const int room = QZE_RESAMPLER_HISTORY - rs->count;
    const int k = n < room ? n : room;
    if (k <= 0) return 0;
    std::memcpy(rs->left + rs->count, left, static_cast<size_t>(k) * sizeof(float));
    std::memcpy(rs->right + rs->count, right != nullptr ? right : left, static_cast<size_t>(k) * sizeof(float));
    rs->count += k;
    return k;
}

int qze_resampler_read(qze_resampler_t *rs, float *out_left, float *out_right, int n) {
    int i = 0;
    if (rs->table != nullptr && out_left != nullptr) {
        for (; i < n; ++i) {
            const double a = rs->pos;
            const int idx = static_cast<int>(a);
            // The window starts at idx - 15, and output stops unless the history also holds idx +
            // 16. The position stays put, so the next read resumes at the same fraction.
            if (rs->count < idx + 17) break;
            const double frac = a - idx;
            out_left[i] = qze_dsp::sinc_interpolate(rs->table, rs->left + idx - 15, frac);
            if (out_right != nullptr)
                out_right[i] = qze_dsp::sinc_interpolate(rs->table, rs->right + idx - 15, frac);
            rs->pos += rs->step;
        }
    }
    const int whole = static_cast<int>(rs->pos);
    if (whole >= 16) {
        // Keeps 15 samples behind the position for the next window: at 20.25 with 40 held, 5 are
        // dropped, 35 stay and the position becomes 15.25.
        const int drop = whole - 15;
        const int keep = rs->count - drop;
        rs->count = keep > 0 ? keep : 0;
        if (rs->count > 0) {
            std::memmove(rs->left, rs->left + drop, static_cast<size_t>(rs->count) * sizeof(float));
            std::memmove(rs->right, rs->right + drop, static_cast<size_t>(rs->count) * sizeof(float));
        }
        rs->pos -= drop;
    }
    return i;
}

}  // extern "C"
