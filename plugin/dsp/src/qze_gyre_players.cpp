// The GYRE sample players on the audio thread, all on one four-point (Catmull-Rom) read: the
// plain player with its crossfaded loop and reverse, the stretch player's two grains placed by a
// short correlation search, and the scan player that plays a layer's impulse as a modulator.
// Reads outside the buffer give 0, so positions need no other checks; no allocation.

#include "qze_gyre.h"

namespace qze_gyre {

namespace {

// Channel 1 reads the right frames only when the sample has them.
const float *channel_data(const qze_sample_t &s, int channel) {
    return channel == 1 && s.channels >= 2 && s.right != nullptr ? s.right : s.left;
}

float frame_at(const float *data, int64_t frames, int64_t j, bool reverse) {
    // Checked before the mirroring, so both directions share the same limits. In reverse, index 0
    // of 100 frames reads frame 99, which lets the players count upwards in either direction.
    if (j < 0 || j >= frames) return 0.0f;
    return data[reverse ? frames - 1 - j : j];
}

// The stretch search's probe: channel 0 at frame trunc(x), 0 outside the buffer.
float probe(const qze_sample_t &s, double x, bool reverse) {
    const auto frames = static_cast<double>(s.frames);
    // Written as a negated range so that NaN is caught too and the cast below stays defined.
    // Positions between -1 and 0 truncate to frame 0.
    if (!(x > -1.0 && x < frames)) return 0.0f;
    return frame_at(s.left, s.frames, static_cast<int64_t>(x), reverse);
}

// The longest correlation search, in frames each side (6 ms of a 768 kHz source).
constexpr int32_t kMaxSearch = 4608;

}  // namespace

float read4(const qze_sample_t &s, int channel, double p, bool reverse) {
    const auto frames = static_cast<int64_t>(s.frames);
    // Beyond these limits all four points lie outside the buffer. The test also stops NaN and huge
    // positions before the integer cast.
    if (!(p > -3.0 && p < static_cast<double>(frames) + 2.0)) return 0.0f;
    const double fl = std::floor(p);
    const auto i = static_cast<int64_t>(fl);
    const float t = static_cast<float>(p - fl);
    const float *d = channel_data(s, channel);
    const float y0 = frame_at(d, frames, i - 1, reverse);
    const float y1 = frame_at(d, frames, i, reverse);
    const float y2 = frame_at(d, frames, i + 1, reverse);
    const float y3 = frame_at(d, frames, i + 2, reverse);
    // The cubic passes through the samples: t = 0 gives y1 and t = 1 gives y2, while y0 and y3
    // only shape the slopes. For the points 0, 0, 1, 1, t = 0.5 gives 0.5.
    const float c0 = y1;
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

void play_plain(qze_gyre_voice_t &v, const qze_sample_t &s, const Region &r, double step, float *left, float *right,
                int m) {
    const auto frames = static_cast<double>(s.frames);
    // A fade shorter than one frame is skipped, which also keeps the division by xfade away from
    // zero.
    const bool fade = r.loop && r.xfade >= 1.0;
    const bool stereo = s.channels >= 2;
    for (int i = 0; i < m; ++i) {
        // Wraps before the end-of-sample test, so a loop that ends on the last frame goes round
        // instead of finishing the voice.
        if (r.loop && v.pos >= r.end) v.pos -= r.length;
        if (v.pos >= frames) {
            v.done = 1;
            for (int j = i; j < m; ++j) left[j] = right[j] = 0.0f;
            return;
        }
        for (int c = 0; c < (stereo ? 2 : 1); ++c) {
            float value;
            // The last xfade frames blend into the audio that leads up to the loop start, so the
            // wrap continues what is already sounding. With start 1000, end 5000 and xfade 400,
            // position 4800 gives t = 0.5 and mixes frames 4800 and 800.
            if (fade && v.pos >= r.end - r.xfade) {
                const auto t = static_cast<float>((v.pos - (r.end - r.xfade)) / r.xfade);
                value = (1.0f - t) * read4(s, c, v.pos, r.reverse) + t * read4(s, c, v.pos - r.length, r.reverse);
            } else {
                value = read4(s, c, v.pos, r.reverse);
            }
            (c == 0 ? left : right)[i] = value;
        }
        if (!stereo) right[i] = left[i];
        v.pos += step;
    }
}

void play_stretch(qze_gyre_voice_t &v, const qze_sample_t &s, const Region &r, double step, float k, float stretch,
                  float rate, float *left, float *right, int m) {
    const auto frames = static_cast<double>(s.frames);
    // The time pointer moves independently of the note's pitch, which only `step` carries. At
    // equal rates, stretch 2 advances it half a frame per output sample.
    const double ts = static_cast<double>(s.rate / rate * k / stretch);
    // Each grain lasts 50 ms, or 2400 output samples at 48 kHz.
    const float gs = 1.0f / (0.05f * rate);
    const double z = r.loop ? r.end : frames;
    int32_t reach = trunc_i32(0.006 * static_cast<double>(s.rate));
    if (reach < 0) reach = 0;
    // Bounds the search cost for sources with a very high rate; at 48 kHz the reach is 288 frames.
    if (reach > kMaxSearch) reach = kMaxSearch;
    const bool stereo = s.channels >= 2;
    for (int i = 0; i < m; ++i) {
        float sl = 0.0f, sr = 0.0f;
        for (int h = 0; h < 2; ++h) {
            const float w = std::sin(kPi * v.grain_phase[h]);
            const float ww = w * w;
            double q = v.grain_pos[h];
            // Wraps only the read position; grain_pos itself runs on until the grain restarts.
            if (r.loop && q >= r.end) q -= r.length;
            const float a = read4(s, 0, q, r.reverse);
            sl += ww * a;
            sr += ww * (stereo ? read4(s, 1, q, r.reverse) : a);
            v.grain_pos[h] += step;
            v.grain_phase[h] += gs;
            // The window is near zero at this point, so the grain can jump to a new place without
            // a click.
            if (v.grain_phase[h] >= 1.0f) {
                v.grain_phase[h] -= 1.0f;
                // Restart near the time pointer where the first 32 probes best match the other grain.
                double best_score = -1e30;
                int32_t best = 0;
                const double other = v.grain_pos[1 - h];
                for (int32_t o = -reach; o <= reach; o += 2) {
                    double score = 0.0;
                    for (int n = 0; n < 32; ++n) {
                        // Probes lie four output samples apart at the current pitch, so the
                        // comparison covers what the two grains will actually play side by side.
                        const double at = 4.0 * n * step;
                        score += static_cast<double>(probe(s, v.stretch_pos + o + at, r.reverse)) *
                                 probe(s, other + at, r.reverse);
                    }
                    // Equal scores keep the earliest offset, so in silence the grain restarts at
                    // stretch_pos - reach.
                    if (score > best_score) {
                        best_score = score;
                        best = o;
                    }
                }
                const double start = v.stretch_pos + best;
                v.grain_pos[h] = start > 0.0 ? start : 0.0;
            }
        }
        left[i] = sl;
        right[i] = sr;
        v.stretch_pos += ts;
        if (v.stretch_pos >= z) {
            if (r.loop) {
                v.stretch_pos -= r.length;
            } else {
                v.stretch_pos = frames;
                // Without a loop the pointer stays at the end, and this is tested again on each
                // sample until a grain is in the first 2% of its cycle, about 1 ms.
                v.done = v.grain_phase[0] < 0.02f || v.grain_phase[1] < 0.02f ? 1 : 0;
            }
        }
    }
}

void play_scan(qze_gyre_t *g, int l, float *out, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    const qze_sample_t &s = layer.impulse;
    const auto frames = static_cast<double>(s.frames);
    const double ri = s.rate;
    const double ratio = std::exp2((layer_value(g, l, QZE_L_IR_PITCH) + 0.3f * global(g, QZE_G_DRIFT) * layer.drift[3]) / 12.0f) *
                         ri / g->rate;
    const float scan_rate = layer_value(g, l, QZE_L_SCAN_RATE);
    double step, end, length, xfade;
    bool loop;
    if (scan_rate >= 0.001f) {
        step = scan_rate * ratio;
        loop = !(layer_value(g, l, QZE_L_SCAN_LOOP) <= 0.5f);
        // The loop wraps to xfade, not to 0, as the first frames are heard in the crossfade. For
        // 10000 frames at 48 kHz xfade is 1250, so the position returns from 10000 to 1250.
        xfade = std::fmin(frames / 8.0, 0.05 * ri);
        end = frames;
        length = frames - xfade;
    } else {
        const double w = std::fmin(frames, 8192.0);
        // With the scan almost stopped, a short window around SCAN POS loops instead, and the
        // clamp keeps it inside the impulse. For 48000 frames and SCAN POS 0.5, centre is 24000,
        // end 30144 and xfade 2048.
        const double centre = std::fmax(0.0, std::fmin(frames - w + w / 4.0,
                                                       std::fmax(w / 4.0, layer_value(g, l, QZE_L_SCAN_POS) * frames)));
        step = ratio;
        loop = true;
        xfade = w / 4.0;
        end = centre + 3.0 * w / 4.0;
        length = 3.0 * w / 4.0;
        // A position still inside the window is kept, so small moves of SCAN POS do not make it
        // jump.
        if (layer.scan_pos < centre - w / 4.0 || layer.scan_pos > end) layer.scan_pos = centre;
    }
    const bool stereo = s.channels >= 2 && s.right != nullptr;
    auto y = [&](double p) {
        const float a = read4(s, 0, p, false);
        return stereo ? 0.5f * (a + read4(s, 1, p, false)) : a;
    };
    for (int i = 0; i < m; ++i) {
        // A reference into the layer, so the position carries over to the next sub-block.
        double &p = layer.scan_pos;
        if (loop && p >= end) p -= length;
        if (p >= frames) {
            out[i] = 0.0f;
        } else if (xfade >= 1.0 && loop && p >= end - xfade) {
            const auto t = static_cast<float>((p - (end - xfade)) / xfade);
            out[i] = (1.0f - t) * y(p) + t * y(p - length);
        } else {
            out[i] = y(p);
        }
        p += step;
    }
}

}  // namespace qze_gyre
