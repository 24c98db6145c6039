// Prepared impulses and the records around them: loading an impulse into head and partition
// spectra, empty impulses for the progressive loader, and the creation of convolvers and loaders.
// Everything here allocates and runs outside the audio thread; a failure frees what was built.

#include <cstdlib>
#include <cstring>

#include "qze_conv.h"

using namespace qze_conv;

namespace {

// The memory is zeroed, which the rest of the file relies on: fresh delay lines, spectra and
// outputs are silence.
float *floats(int32_t count) {
    return static_cast<float *>(std::calloc(static_cast<size_t>(count), sizeof(float)));
}

// Room for `partitions` spectra of P + 1 bins; null when that many floats lie beyond the int32
// indices the convolver uses (impulses of about 2^31 samples), or memory is short.
float *spectra(int32_t partitions, int32_t p) {
    // The product is formed in 64 bits before the range check. A partition of 64 samples takes 65
    // bins, from DC to Nyquist.
    const int64_t count = static_cast<int64_t>(partitions) * (p + 1);
    return count <= INT32_MAX ? floats(static_cast<int32_t>(count)) : nullptr;
}

// Partitions a stage of a convolver or empty impulse holds for impulses up to maxlen.
int32_t capacity(int s, int32_t maxlen) { return stage_count(s, maxlen); }

void free_stage(qze_conv_stage_t &st) {
    qze_fft_free(st.fft);
    for (int c = 0; c < 2; ++c) {
        std::free(st.frame[c]);
        std::free(st.line_re[c]);
        std::free(st.line_im[c]);
        std::free(st.acc_re[c]);
        std::free(st.acc_im[c]);
        std::free(st.out[c]);
    }
    std::free(st.scratch);
    // Clearing the record drops the freed pointers along with size and capacity.
    std::memset(&st, 0, sizeof st);
}

// On failure this returns false with the stage half built; qze_convolver_create then frees the
// whole convolver, and pointers never reached are still null.
bool make_stage(qze_conv_stage_t &st, int s, int channels, int32_t maxlen) {
    const int32_t p = qze_partition_size[s];
    st.size = p;
    st.capacity = capacity(s, maxlen);
    // An impulse limit too short for this stage is no error: the stage stays without buffers and
    // with capacity 0.
    if (st.capacity == 0) return true;
    st.fft = qze_fft_create(static_cast<uint32_t>(2 * p));
    bool ok = st.fft != nullptr;
    for (int c = 0; c < channels; ++c) {
        st.frame[c] = floats(2 * p);
        st.line_re[c] = spectra(st.capacity, p);
        st.line_im[c] = spectra(st.capacity, p);
        ok = ok && st.frame[c] != nullptr && st.line_re[c] != nullptr && st.line_im[c] != nullptr;
    }
    // Accumulators and outputs exist for two channels even in a mono convolver, while the input
    // frames and spectrum lines above follow the channel count.
    for (int c = 0; c < 2; ++c) {
        st.acc_re[c] = floats(p + 1);
        st.acc_im[c] = floats(p + 1);
        st.out[c] = floats(p);
        ok = ok && st.acc_re[c] != nullptr && st.acc_im[c] != nullptr && st.out[c] != nullptr;
    }
    st.scratch = floats(2 * p);
    return ok && st.scratch != nullptr;
}

// Spectrum arrays of every present stage for each channel, all zero.
bool alloc_spectra(qze_ir_t *ir, int channels, const int32_t counts[3]) {
    // On failure the arrays already made stay attached to ir, and the caller releases them with
    // qze_spectrum_free.
    for (int s = 0; s < QZE_STAGES; ++s) {
        if (counts[s] == 0) continue;
        for (int c = 0; c < channels; ++c) {
            ir->re[s][c] = spectra(counts[s], qze_partition_size[s]);
            ir->im[s][c] = spectra(counts[s], qze_partition_size[s]);
            if (ir->re[s][c] == nullptr || ir->im[s][c] == nullptr) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

const int32_t qze_partition_size[3] = {64, 512, 4096};

qze_ir_t *qze_impulse_load(const float *const samples[2], int channels, int length, float gain) {
    if (samples == nullptr || (channels != 1 && channels != 2) || length < 1) return nullptr;
    for (int c = 0; c < channels; ++c)
        if (samples[c] == nullptr) return nullptr;
    auto *ir = static_cast<qze_ir_t *>(std::calloc(1, sizeof(qze_ir_t)));
    if (ir == nullptr) return nullptr;
    ir->channels = channels;
    ir->length = length;
    const int32_t head = length < QZE_HEAD ? length : QZE_HEAD;
    // The head is stored backwards, with sample 0 in the last slot, so a convolution can run
    // forward over both history and head. An impulse shorter than QZE_HEAD leaves zeros in the
    // leading slots.
    for (int c = 0; c < channels; ++c)
        for (int32_t k = 0; k < head; ++k) ir->head[c][QZE_HEAD - 1 - k] = gain * samples[c][k];
    int32_t counts[3];
    for (int s = 0; s < QZE_STAGES; ++s) counts[s] = stage_count(s, length);
    if (!alloc_spectra(ir, channels, counts)) {
        qze_spectrum_free(ir);
        return nullptr;
    }
    for (int s = 0; s < QZE_STAGES; ++s) {
        if (counts[s] == 0) continue;
        const int32_t p = qze_partition_size[s];
        // Plan and frame are only needed while this stage is transformed. The frame holds 2p
        // samples, twice the partition, and is reused for every partition and channel.
        qze_fft_t *plan = qze_fft_create(static_cast<uint32_t>(2 * p));
        float *frame = floats(2 * p);
        if (plan == nullptr || frame == nullptr) {
            qze_fft_free(plan);
            std::free(frame);
            qze_spectrum_free(ir);
            return nullptr;
        }
        for (int c = 0; c < channels; ++c)
            for (int32_t part = 0; part < counts[s]; ++part)
                transform_partition(plan, frame, samples[c], s, part, length, gain, ir->re[s][c], ir->im[s][c]);
        qze_fft_free(plan);
        std::free(frame);
        // The count is set only after all partitions of the stage are filled; it tells a reader
        // how many are valid.
        ir->count[s] = counts[s];
    }
    return ir;
}

void qze_spectrum_free(qze_ir_t *ir) {
    if (ir == nullptr) return;
    for (int s = 0; s < QZE_STAGES; ++s) {
        // Both channels are visited whatever the impulse holds, since unused entries are null.
        // This also lets the function clean up after a partial allocation.
        for (int c = 0; c < 2; ++c) {
            std::free(ir->re[s][c]);
            std::free(ir->im[s][c]);
        }
    }
    std::free(ir);
}

int qze_ir_length(const qze_ir_t *ir) { return ir != nullptr ? ir->length : 0; }

// The result has room for maxlen samples, but its length and partition counts stay 0, so it reads
// as empty until qze_ir_loader_step publishes each stage.
qze_ir_t *qze_ir_alloc(int channels, int maxlen) {
    if ((channels != 1 && channels != 2) || maxlen < 1) return nullptr;
    auto *ir = static_cast<qze_ir_t *>(std::calloc(1, sizeof(qze_ir_t)));
    if (ir == nullptr) return nullptr;
    ir->channels = channels;
    int32_t counts[3];
    for (int s = 0; s < QZE_STAGES; ++s) counts[s] = capacity(s, maxlen);
    if (!alloc_spectra(ir, channels, counts)) {
        qze_spectrum_free(ir);
        return nullptr;
    }
    return ir;
}

qze_convolver_t *qze_convolver_create(int channels, int maxlen) {
    if (channels != 1 && channels != 2) return nullptr;
    auto *conv = static_cast<qze_convolver_t *>(std::calloc(1, sizeof(qze_convolver_t)));
    if (conv == nullptr) return nullptr;
    conv->channels = channels;
    // A limit below 1 is raised to 1 here, whereas qze_ir_alloc refuses it.
    const int32_t longest = maxlen < 1 ? 1 : maxlen;
    for (int s = 0; s < QZE_STAGES; ++s) {
        if (!make_stage(conv->stage[s], s, channels, longest)) {
            qze_convolver_free(conv);
            return nullptr;
        }
    }
    return conv;
}

void qze_convolver_free(qze_convolver_t *conv) {
    if (conv == nullptr) return;
    for (qze_conv_stage_t &st : conv->stage) free_stage(st);
    std::free(conv);
}

qze_ir_loader_t *qze_ir_loader_create(int maxlen) {
    auto *loader = static_cast<qze_ir_loader_t *>(std::calloc(1, sizeof(qze_ir_loader_t)));
    if (loader == nullptr) return nullptr;
    loader->maxlen = maxlen < 1 ? 1 : maxlen;
    // A new loader counts as finished, so qze_ir_loader_step returns at once until
    // qze_ir_loader_begin gives it a target and a source.
    loader->done = 1;
    // Each threshold is one more than the partition size of its stage, and shorter limits need no
    // plan for it. A maxlen of 600 creates the first two plans, one of 64 none.
    const int32_t thresholds[3] = {65, 513, 4097};
    bool ok = true;
    for (int s = 0; s < QZE_STAGES; ++s) {
        if (loader->maxlen < thresholds[s]) continue;
        loader->fft[s] = qze_fft_create(static_cast<uint32_t>(2 * qze_partition_size[s]));
        ok = ok && loader->fft[s] != nullptr;
    }
    // One scratch frame serves all stages, so it has the size the largest needs: 2 * 4096 = 8192
    // floats.
    loader->scratch = floats(2 * qze_partition_size[2]);
    if (!ok || loader->scratch == nullptr) {
        qze_ir_loader_free(loader);
        return nullptr;
    }
    return loader;
}

// Only the plans and the scratch frame belong to the loader. The target impulse and the source
// samples are borrowed and remain the caller's to free.
void qze_ir_loader_free(qze_ir_loader_t *loader) {
    if (loader == nullptr) return;
    for (qze_fft_t *plan : loader->fft) qze_fft_free(plan);
    std::free(loader->scratch);
    std::free(loader);
}

}  // extern "C"
