// The GYRE parameter descriptors: 24 global ones and 42 per layer for three layers, built into
// one process-wide table on first use. The build runs exactly once under std::call_once, so the
// first callers on different threads never race on the table, and every later call reads it
// without a lock.

#include <cstdio>
#include <mutex>

#include "qze_gyre.h"

namespace {

// Marks a stepped parameter, which update_effective neither modulates nor smooths.
constexpr uint32_t I = QZE_GYRE_FLAG_INT;
// Marks a parameter modulated by ratio; its row needs a minimum above zero, because the range is
// taken as log2(max / min).
constexpr uint32_t G = QZE_GYRE_FLAG_LOG;

// The name is only a pointer to a literal; build() formats it into the descriptor's own buffer.
struct Row {
    const char *name;
    float min, max, def;
    uint32_t flags;
};

// A row's position is its parameter index, so inserting one in the middle renumbers all the global
// rows after it. A row too few would still compile and leave a null name for build() to print.
constexpr Row kGlobal[QZE_GYRE_GLOBALS] = {
    {"PUCK X", -1, 1, 0, 0},        {"PUCK Y", -1, 1, 0, 0},          {"NODE1 X", -1, 1, -0.7f, 0},
    {"NODE1 Y", -1, 1, 0.7f, 0},    {"NODE2 X", -1, 1, 0.7f, 0},      {"NODE2 Y", -1, 1, 0.7f, 0},
    {"NODE3 X", -1, 1, 0.7f, 0},    {"NODE3 Y", -1, 1, -0.7f, 0},     {"DRY X", -1, 1, -0.7f, 0},
    {"DRY Y", -1, 1, -0.7f, 0},     {"BLEND SHARP", 1, 6, 2, 0},      {"GYRE PATH", 0, 3, 0, I},
    {"GYRE RATE", 0.01f, 20, 0.1f, G}, {"GYRE SYNC", 0, 64, 0, I},    {"GYRE SIZE X", 0, 1, 0.7f, 0},
    {"GYRE SIZE Y", 0, 1, 0.45f, 0}, {"GYRE WOBBLE", 0, 1, 0, 0},     {"GYRE DIR", 0, 1, 0, I},
    {"GYRE ROTATE", 0, 1, 0, 0},    {"DRIFT", 0, 1, 0.2f, 0},         {"DRIVE", 0, 1, 0.1f, 0},
    {"MASTER", 0, 2, 0.8f, 0},      {"LFO1 RATE", 0.01f, 20, 0.3f, G}, {"LFO2 RATE", 0.01f, 20, 1.7f, G},
};

// One table serves all the layers, so they share ranges and defaults. The row position is the k
// given to param_index, and the order has to match the indices used with layer_value.
constexpr Row kLayer[QZE_GYRE_LAYER_PARAMS] = {
    {"LEVEL", 0, 2, 1, 0},          {"PAN", -1, 1, 0, 0},             {"BODY", 0, 1, 1, 0},
    {"TONE", 0, 1, 0, 0},           {"GRAIN", 0, 1, 0, 0},            {"MOTION", 0, 1, 0, 0},
    {"PITCH", 0, 1, 0, 0},          {"TUNE", -48, 48, 0, 0},          {"FINE", -100, 100, 0, 0},
    {"ATTACK", 0, 10, 0.005f, 0},   {"DECAY", 0, 10, 0.5f, 0},        {"SUSTAIN", 0, 1, 1, 0},
    {"RELEASE", 0, 20, 0.3f, 0},    {"VEL SENS", 0, 1, 0.6f, 0},      {"FILTER TYPE", 0, 4, 0, I},
    {"CUTOFF", 20, 20000, 20000, G}, {"RESO", 0, 1, 0, 0},            {"FDRIVE", 0, 1, 0, 0},
    {"FENV AMT", -1, 1, 0, 0},      {"FENV A", 0, 10, 0.01f, 0},      {"FENV D", 0, 10, 0.4f, 0},
    {"FENV S", 0, 1, 0, 0},         {"FENV R", 0, 20, 0.4f, 0},       {"MOD SOURCE", 0, 3, 0, I},
    {"SCAN RATE", 0, 4, 1, 0},      {"SCAN POS", 0, 1, 0, 0},         {"SCAN LOOP", 0, 1, 1, I},
    {"IR PITCH", -24, 24, 0, 0},    {"KEYTRACK", 0, 1, 0, I},         {"START", 0, 1, 0, 0},
    {"VEL START", 0, 1, 0, 0},      {"LOOP", 0, 1, 0, I},             {"LOOP START", 0, 1, 0.2f, 0},
    {"LOOP END", 0, 1, 1, 0},       {"XFADE", 0, 0.5f, 0.1f, 0},      {"REVERSE", 0, 1, 0, I},
    {"STRETCH", 0.25f, 4, 1, G},    {"TAPE", 0, 1, 0, I},             {"WOW", 0, 1, 0.3f, 0},
    {"FLUTTER", 0, 1, 0.2f, 0},     {"BUMP", 0, 1, 0.5f, 0},          {"HISS", 0, 1, 0.2f, 0},
};

// Static storage, so all entries are zero until build() has run.
qze_gyre_param_t table[QZE_GYRE_PARAMS];
std::once_flag built;

// Leaves out the name, which global and layer rows format differently.
void copy_row(qze_gyre_param_t &d, const Row &r) {
    d.min = r.min;
    d.max = r.max;
    d.def = r.def;
    d.flags = r.flags;
}

// Writes the shared table without a lock of its own, so it may be reached only through
// std::call_once.
void build() {
    for (int i = 0; i < QZE_GYRE_GLOBALS; ++i) {
        std::snprintf(table[i].name, sizeof table[i].name, "%s", kGlobal[i].name);
        copy_row(table[i], kGlobal[i]);
    }
    // l counts from 1 for the printed name, while param_index takes it from 0: l = 2 with k = 15
    // gives "L2 CUTOFF" for the second layer.
    for (int l = 1; l <= QZE_GYRE_LAYERS; ++l) {
        for (int k = 0; k < QZE_GYRE_LAYER_PARAMS; ++k) {
            qze_gyre_param_t &d = table[qze_gyre::param_index(l - 1, k)];
            std::snprintf(d.name, sizeof d.name, "L%d %s", l, kLayer[k].name);
            copy_row(d, kLayer[k]);
        }
    }
}

}  // namespace

namespace qze_gyre {

// Returns the table without starting the build, so qze_gyre_param_info must have been called
// before the entries are read.
const qze_gyre_param_t *descriptors() { return table; }

}  // namespace qze_gyre

extern "C" const qze_gyre_param_t *qze_gyre_param_info(uint32_t index) {
    // Runs before the range check, so even a call with an index out of range, which returns null,
    // leaves the table built. Callers arriving during the build wait for it to finish.
    std::call_once(built, build);
    return index < QZE_GYRE_PARAMS ? &table[index] : nullptr;
}
