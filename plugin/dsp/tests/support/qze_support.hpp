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

template <typename T>
std::vector<int64_t> wide(std::span<const T> values) {
    return std::vector<int64_t>(values.begin(), values.end());
}

}  // namespace qze_test
