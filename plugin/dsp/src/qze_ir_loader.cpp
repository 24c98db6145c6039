// The progressive impulse loader on the audio thread: it fills a preallocated impulse a few
// partitions per call and makes a stage visible (its partition count) only once every partition
// of it is in place, so a convolver reading the impulse between two calls always sees a
// consistent one. Nothing here allocates.

#include <cstring>

#include "qze_conv.h"

using namespace qze_conv;

extern "C" {

void qze_ir_loader_begin(qze_ir_loader_t *loader, qze_ir_t *ir, const float *samples, int length, float gain) {
    if (loader == nullptr || ir == nullptr || samples == nullptr) return;
    loader->target = ir;
    loader->source = samples;
    loader->gain = gain;
    int32_t len = length < loader->maxlen ? length : loader->maxlen;
    if (len < 1) len = 1;
    loader->length = len;
    loader->stage = 0;
    loader->part = 0;
    loader->done = 0;
    std::memset(ir->head, 0, sizeof ir->head);
    const int32_t head = len < QZE_HEAD ? len : QZE_HEAD;
    for (int32_t k = 0; k < head; ++k) ir->head[0][QZE_HEAD - 1 - k] = gain * samples[k];
    ir->channels = 1;
    ir->length = len;
    for (int32_t &c : ir->count) c = 0;
}

int qze_ir_loader_step(qze_ir_loader_t *loader, int n) {
    if (loader == nullptr || loader->done) return 1;
    qze_ir_t *ir = loader->target;
    while (n > 0) {
        if (loader->stage > 2) {
            loader->done = 1;
            return 1;
        }
        const int s = loader->stage;
        const int32_t count = stage_count(s, loader->length);
        if (loader->part >= count) {
            ir->count[s] = count;
            loader->stage += 1;
            loader->part = 0;
            continue;
        }
        if (ir->re[s][0] == nullptr || ir->im[s][0] == nullptr) {
            // A target without room for this stage: the load ends with the stages it could fill.
            loader->done = 1;
            return 1;
        }
        transform_partition(loader->fft[s], loader->scratch, loader->source, s, loader->part, loader->length,
                            loader->gain, ir->re[s][0], ir->im[s][0]);
        loader->part += 1;
        n -= 1;
    }
    if (loader->stage > 2) {
        loader->done = 1;
        return 1;
    }
    return 0;
}

}  // extern "C"
