#pragma once
// Shared helpers of the engine's tests: an engine instance in its own block, rendering to a
// sample vector, WAV artifacts, content hashes, and numpy as an outside oracle.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qze.h"

namespace qze_test {

// Builds the tables once for the whole test program.
void tables();

// An engine instance in caller-owned, zero-filled memory, initialised with qze_init.
class Engine {
public:
    Engine();
    qze_engine_t *operator->() { return e_; }
    qze_engine_t *get() { return e_; }

    void patch(const qze_patch_t &p) { qze_set_patch(e_, &p); }
    void midi(std::initializer_list<uint8_t> bytes);
    // Renders n blocks and returns their 256 * n interleaved samples.
    std::vector<int32_t> render(int blocks);

private:
    std::unique_ptr<unsigned char[], void (*)(void *)> memory_;
    qze_engine_t *e_;
};

// An effects state in its own memory, initialised.
class FxState {
public:
    FxState();
    qze_fx_state_t *operator->() { return st_; }
    qze_fx_state_t *get() { return st_; }

private:
    std::unique_ptr<unsigned char[], void (*)(void *)> memory_;
    qze_fx_state_t *st_;
};

// A patch with every effect off and nothing but oscillator 1 sounding through filter 1 off.
qze_patch_t plain_patch();

// Interleaved stereo samples to separate channels.
std::vector<int32_t> channel(std::span<const int32_t> stereo, int which);

// SHA-256 of the samples' little-endian bytes, as hex.
std::string hash(std::span<const int32_t> samples);

// Writes a 16-bit stereo 44100 Hz WAV of the samples into the build folder's artifacts and
// returns its path.
std::filesystem::path write_wav(std::string_view name, std::span<const int32_t> stereo);

// numpy as an oracle: the script runs in a fresh folder that holds the given int64 arrays as
// "<name>.i64" files (little-endian); each line it prints as "key value" is returned. Empty when
// no python3 with numpy is found (the caller skips).
// Float arrays go in as "<name>.f64" (read with loadf(name)); the script may hand arrays back with
// save(name, array), which come back in `arrays` as doubles.
struct NumpyResult {
    bool ran = false;
    std::string error;
    std::map<std::string, double> values;
    std::map<std::string, std::vector<double>> arrays;
    double at(const std::string &key) const;
    const std::vector<double> &array(const std::string &key) const;
};
bool have_numpy();
// A python3 with numpy that also imports scipy.
bool have_scipy();
NumpyResult numpy(std::string_view script, const std::map<std::string, std::vector<int64_t>> &arrays,
                  const std::map<std::string, std::vector<double>> &reals = {});

// The engine's fixed-point steps written in python, for the models of the effect units that use
// them: approach, glide, one-pole, DC tracker and the parabolic sine. A model script starts with
// these (`with_fixed_point_steps`).
extern const char *const kFixedPointSteps;
std::string with_fixed_point_steps(std::string_view model);

// The first index at which a model's values and ours differ, or the length when none does.
template <class T>
size_t first_difference(const std::vector<double> &theirs, const std::vector<T> &ours) {
    for (size_t i = 0; i < theirs.size() && i < ours.size(); ++i)
        if (theirs[i] != static_cast<double>(ours[i])) return i;
    return theirs.size();
}

// ---- GYRE ----

struct GyreDeleter {
    void operator()(qze_gyre_t *g) const { qze_gyre_destroy(g); }
};
using Gyre = std::unique_ptr<qze_gyre_t, GyreDeleter>;

// The defaults with small buffers: 4 voices (2 with convolvers), 0.1 s impulses, no spectral
// processors and no live input unless asked for.
qze_gyre_config_t small_config(float rate = 48000.0f);
// An instance that must exist (the test fails otherwise).
Gyre make_gyre(const qze_gyre_config_t &config);
Gyre make_gyre();

// Sets parameter k of a layer (0..2).
void set_layer(qze_gyre_t *g, int layer, int k, float value);

struct Stereo {
    std::vector<float> left, right;
};
// Renders n samples in blocks of `block`, with the inputs (null: none) read alongside.
Stereo render(qze_gyre_t *g, int n, int block = 128, const float *in_left = nullptr, const float *in_right = nullptr);

// Watches the render's sub-blocks while it lives: their lengths and, per layer, the source and
// processed signals, appended sub-block after sub-block. One recorder at a time.
class SubBlocks {
public:
    SubBlocks();
    ~SubBlocks();
    SubBlocks(const SubBlocks &) = delete;
    SubBlocks &operator=(const SubBlocks &) = delete;
    std::vector<int> lengths;
    std::vector<int64_t> starts; // the frame count at each sub-block's start
    std::vector<float> src[3][2];
    std::vector<float> wet[3][2];
    // Puck position and new weights after each sub-block.
    std::vector<float> puck_x, puck_y;
    std::vector<float> weights[4];
    void clear();
};

std::vector<double> doubles(std::span<const float> values);

template <typename T>
std::vector<int64_t> wide(std::span<const T> values) {
    return std::vector<int64_t>(values.begin(), values.end());
}

}  // namespace qze_test
