// The offline patch print: one note of a patch played on a private instance at 44100 Hz in whole
// 128-frame blocks, converted to floats and resampled to the caller's rate. Allocation happens at
// the start and the end only; the render loop is the engine's own.

#include <cstdlib>
#include <cstring>

#include "qze.h"

namespace {

constexpr float kEngineRate = 44100.0f;
// Counts above this are refused rather than allocated.
constexpr float kMaxFrames = 1073741824.0f;

}  // namespace

extern "C" {

int qze_print_patch(const qze_patch_t *patch, int note, int velocity, float release, float length, float rate,
                    float *left, float *right) {
    if (patch == nullptr || left == nullptr || !(length > 0.0f) || !(rate > 0.0f)) return 0;
    const float frames = kEngineRate * length;
    const float wanted = length * rate;
    if (!(frames < kMaxFrames) || !(wanted < kMaxFrames)) return 0;
    if (!qze_tables_ready()) return 0;

    const int n = static_cast<int>(frames);
    const int blocks = (n + 383) / QZE_BLOCK;
    const size_t total = static_cast<size_t>(blocks) * QZE_BLOCK;
    // A negative release (or none at all) holds the note to the end; so does one past the end.
    int release_block = -1;
    if (release >= 0.0f) {
        const float at = kEngineRate * release;
        if (at < kMaxFrames) release_block = static_cast<int>(at) / QZE_BLOCK;
    }

    auto *engine = static_cast<qze_engine_t *>(std::calloc(1, qze_state_size()));
    auto *work_l = static_cast<float *>(std::malloc(total * sizeof(float)));
    auto *work_r = static_cast<float *>(std::malloc(total * sizeof(float)));
    if (engine == nullptr || work_l == nullptr || work_r == nullptr) {
        std::free(engine);
        std::free(work_l);
        std::free(work_r);
        return 0;
    }
    qze_init(engine);
    qze_set_patch(engine, patch);
    const int vel = velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity);
    qze_note_on(engine, note & 127, vel);
    int32_t block[2 * QZE_BLOCK];
    for (int b = 0; b < blocks; ++b) {
        if (b == release_block) qze_note_off(engine, note & 127);
        qze_render(engine, block);
        float *l = work_l + static_cast<size_t>(b) * QZE_BLOCK;
        float *r = work_r + static_cast<size_t>(b) * QZE_BLOCK;
        for (int i = 0; i < QZE_BLOCK; ++i) {
            l[i] = static_cast<float>(block[2 * i]) * (1.0f / 32768.0f);
            r[i] = static_cast<float>(block[2 * i + 1]) * (1.0f / 32768.0f);
        }
    }
    std::free(engine);

    if (right == nullptr)
        for (size_t i = 0; i < total; ++i) work_l[i] = (work_l[i] + work_r[i]) * 0.5f;

    const double ratio = static_cast<double>(rate) / kEngineRate;
    int m_left = 0;
    int m_right = 0;
    float *out_l = qze_resample(work_l, static_cast<int>(total), ratio, &m_left);
    float *out_r = right != nullptr ? qze_resample(work_r, static_cast<int>(total), ratio, &m_right) : nullptr;
    std::free(work_l);
    std::free(work_r);
    if (out_l == nullptr || (right != nullptr && out_r == nullptr)) {
        std::free(out_l);
        std::free(out_r);
        return 0;
    }

    const int count = static_cast<int>(wanted);
    const int copy_l = m_left < count ? m_left : count;
    std::memcpy(left, out_l, static_cast<size_t>(copy_l) * sizeof(float));
    std::memset(left + copy_l, 0, static_cast<size_t>(count - copy_l) * sizeof(float));
    if (right != nullptr) {
        const int copy_r = m_right < count ? m_right : count;
        std::memcpy(right, out_r, static_cast<size_t>(copy_r) * sizeof(float));
        std::memset(right + copy_r, 0, static_cast<size_t>(count - copy_r) * sizeof(float));
    }
    std::free(out_l);
    std::free(out_r);
    return count;
}

}  // extern "C"
