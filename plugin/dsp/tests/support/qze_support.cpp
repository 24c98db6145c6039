/*
 * Gives tests ready-made engine, effects and gyre instances, and ways to capture, compare and
 * check what they render. Engine, FxState and make_gyre call tables() before they set anything up,
 * so a test need not do it first. Samples then go to channel, hash or write_wav, or through numpy,
 * which passes arrays to a python script as files and reads its printed values and saved arrays
 * back. SubBlocks works differently: it installs a process-wide hook, so it must exist before the
 * render it is to watch.
 */
#include "qze_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ortle/base/sha256.hpp"
#include "programs.hpp"
#include "qze_gyre.h"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace qze_test {

namespace {

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
// bytes become 163 & ~63 = 128. The caller releases the block with std::free.
void *aligned_block(size_t size) {
    void *p = std::aligned_alloc(64, (size + 63) & ~size_t{63});
    if (p == nullptr) std::abort();
    std::memset(p, 0, size);
    return p;
}

// The first python3 that imports numpy: the one on PATH, then Debian's own.
std::optional<std::string> numpy_python() {
    // The static keeps the outcome, found or not, so the search for an interpreter runs once per
    // test program.
    static const std::optional<std::string> found = []() -> std::optional<std::string> {
        if (auto python = ortle::base::testing::python_with_modules("numpy")) return python->string();
        return std::nullopt;
    }();
    return found;
}

void put16(std::ofstream &out, uint16_t v) { out.put(static_cast<char>(v & 255)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void tables() {
    // The static runs the build on the first call, while the check below runs on each call, so a
    // failed build is reported in each test that needs the tables. ASSERT_NE also requires a
    // function returning void.
    static const int ready = qze_tables_ready();
    ASSERT_NE(ready, 0);
}

Engine::Engine() : memory_(static_cast<unsigned char *>(aligned_block(qze_state_size())), std::free) {
    tables();
    // e_ points into memory_ and owns nothing; freeing the block is the engine's whole teardown.
    e_ = reinterpret_cast<qze_engine_t *>(memory_.get());
    qze_init(e_);
}

void Engine::midi(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> b(bytes);
    qze_midi(e_, b.data(), b.size());
}

std::vector<int32_t> Engine::render(int blocks) {
    // A block is 256 values, 128 stereo frames, so three blocks give 768 values and the last
    // starts at 512. The engine keeps its state between calls, so two calls in a row continue the
    // same sound.
    std::vector<int32_t> out(static_cast<size_t>(blocks) * 256);
    for (int b = 0; b < blocks; ++b) qze_render(e_, out.data() + 256 * b);
    return out;
}

FxState::FxState() : memory_(static_cast<unsigned char *>(aligned_block(qze_fx_state_size())), std::free) {
    tables();
    st_ = reinterpret_cast<qze_fx_state_t *>(memory_.get());
    qze_fx_state_init(st_);
}

qze_patch_t plain_patch() {
    qze_patch_t p;
    qze_patch_init(&p);
    p.filt[0].type = QZE_FILTER_OFF;
    return p;
}

// which must be 0 or 1: 0 takes samples 0, 2, 4 and so on, 1 takes 1, 3, 5.
std::vector<int32_t> channel(std::span<const int32_t> stereo, int which) {
    std::vector<int32_t> out;
    out.reserve(stereo.size() / 2);
    for (size_t i = static_cast<size_t>(which); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

std::string hash(std::span<const int32_t> samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 4);
    // Shifting the unsigned value fixes the byte order whatever the host's is: -2 is hashed as fe
    // ff ff ff.
    for (int32_t s : samples)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * k)));
    return ortle::base::sha256_hex(std::span<const uint8_t>(bytes));
}

fs::path write_wav(std::string_view name, std::span<const int32_t> stereo) {
    const fs::path folder = QZE_ARTIFACTS;
    fs::create_directories(folder);
    const fs::path path = folder / (std::string(name) + ".wav");
    std::ofstream out(path, std::ios::binary);
    // Two bytes are stored per sample: 100 frames are 200 samples and 400 data bytes, and the RIFF
    // size below is 436, as it also counts 36 bytes of header.
    const uint32_t data = static_cast<uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, two channels, frames per second, bytes per second, 4
    // bytes per frame, 16 bits per sample.
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, QZE_RATE);
    put32(out, QZE_RATE * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data);
    // The engine's samples are 32-bit and may exceed the 16-bit range, so they are clipped, not
    // wrapped: 40000 is stored as 32767.
    for (int32_t s : stereo) put16(out, static_cast<uint16_t>(static_cast<int16_t>(s < -32768 ? -32768 : (s > 32767 ? 32767 : s))));
    return path;
}

double NumpyResult::at(const std::string &key) const {
    const auto it = values.find(key);
    if (it == values.end()) {
        // A missing key fails the test but lets it run on with 0; python's stderr is added because
        // a script that stopped early is a likely cause.
        ADD_FAILURE() << "numpy printed no value for " << key << (error.empty() ? "" : ": " + error);
        return 0;
    }
    return it->second;
}

const std::vector<double> &NumpyResult::array(const std::string &key) const {
    // Static, because the function returns a reference that must outlive the call. A found array
    // is only valid as long as this result.
    static const std::vector<double> empty;
    const auto it = arrays.find(key);
    if (it == arrays.end()) {
        ADD_FAILURE() << "numpy saved no array " << key << (error.empty() ? "" : ": " + error);
        return empty;
    }
    return it->second;
}

bool have_numpy() { return numpy_python().has_value(); }

bool have_scipy() {
    // The scipy checks run through the same python as the numpy ones.
    static const bool found = [] {
        const auto python = numpy_python();
        const auto with_scipy = ortle::base::testing::python_with_modules("numpy, scipy.special");
        // The search for both modules may settle on another interpreter than the one numpy() runs,
        // so the two paths must match as well.
        return python && with_scipy && with_scipy->string() == *python;
    }();
    return found;
}

NumpyResult numpy(std::string_view script, const std::map<std::string, std::vector<int64_t>> &arrays,
                  const std::map<std::string, std::vector<double>> &reals) {
    NumpyResult result;
    const auto python = numpy_python();
    // Without an interpreter the result keeps ran == false and empty maps, so callers ask
    // have_numpy() first.
    if (!python) return result;
    ortle::base::testing::TempFolder dir("qze_numpy");
    for (const auto &[name, values] : arrays) {
        // Each stream lives in an inner scope, so the file is flushed and closed before python
        // opens it.
        std::ofstream out(dir.path / (name + ".i64"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    }
    for (const auto &[name, values] : reals) {
        std::ofstream out(dir.path / (name + ".f64"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    }
    {
        std::ofstream out(dir.path / "check.py");
        // The prelude comes before the script, so np, load, loadf and save are defined when its
        // first line runs.
        out << "import numpy as np\n"
               "def load(name):\n"
               "    return np.fromfile(name + '.i64', dtype='<i8')\n"
               "def loadf(name):\n"
               "    return np.fromfile(name + '.f64', dtype='<f8')\n"
               "def save(name, a):\n"
               "    np.asarray(a, dtype='<f8').ravel().tofile(name + '.out')\n"
            << script << "\n";
    }
    // Changing into the folder lets the script name its files without a path. Output and errors go
    // to separate files, so a warning cannot be taken for a value.
    const std::string command = "cd '" + dir.path.string() + "' && " + *python + " check.py >out.txt 2>err.txt";
    // A non-zero exit only clears ran; whatever was printed or saved before it is still collected
    // below.
    result.ran = std::system(command.c_str()) == 0;
    std::ifstream err(dir.path / "err.txt");
    std::stringstream e;
    e << err.rdbuf();
    result.error = e.str();
    std::ifstream in(dir.path / "out.txt");
    // Pairs are split at white space, so neither key nor value may contain any, and a repeated key
    // keeps its last value. Reading the value as text lets strtod accept nan and inf, which stream
    // extraction into a double may refuse.
    std::string key;
    std::string text;
    while (in >> key >> text) result.values[key] = std::strtod(text.c_str(), nullptr);
    for (const auto &entry : fs::directory_iterator(dir.path)) {
        // Only files made by save() end in .out; out.txt has the extension .txt and is passed
        // over. The stem is the array's name, so a.out becomes arrays["a"].
        if (entry.path().extension() != ".out") continue;
        std::ifstream data(entry.path(), std::ios::binary);
        std::vector<double> values(static_cast<size_t>(fs::file_size(entry.path()) / 8));
        data.read(reinterpret_cast<char *>(values.data()), static_cast<std::streamsize>(values.size() * 8));
        result.arrays[entry.path().stem().string()] = std::move(values);
    }
    return result;
}

qze_gyre_config_t small_config(float rate) {
    qze_gyre_config_t c;
    qze_gyre_default_config(&c);
    c.sample_rate = rate;
    c.voices = 4;
    c.conv_voices = 2;
    c.layer_ir_seconds = 0.1f;
    c.voice_ir_seconds = 0.1f;
    c.spectral = 0;
    c.live_input = 0;
    return c;
}

Gyre make_gyre(const qze_gyre_config_t &config) {
    tables();
    Gyre g(qze_gyre_create(&config));
    // EXPECT lets the function return its null pointer, so the failure is recorded and the caller
    // goes on.
    EXPECT_NE(g, nullptr);
    return g;
}

Gyre make_gyre() { return make_gyre(small_config()); }

void set_layer(qze_gyre_t *g, int layer, int k, float value) {
    // Layer parameters start at 24 and lie 42 apart, so layer 2, k 5 is number 113. k must stay
    // within 0..41 or it lands in another layer's range.
    qze_gyre_set_param(g, static_cast<uint32_t>(24 + 42 * layer + k), value);
}

Stereo render(qze_gyre_t *g, int n, int block, const float *in_left, const float *in_right) {
    Stereo out;
    out.left.resize(static_cast<size_t>(n));
    out.right.resize(static_cast<size_t>(n));
    for (int at = 0; at < n; at += block) {
        // The last block takes the remainder: n = 300 with block = 128 renders 128, 128 and 44.
        // block must be positive for the loop to advance.
        const int count = n - at < block ? n - at : block;
        // A null input is passed on as null; adding the offset to it would make it look like a
        // real buffer.
        qze_gyre_render(g, in_left != nullptr ? in_left + at : nullptr, in_right != nullptr ? in_right + at : nullptr,
                        out.left.data() + at, out.right.data() + at, count);
    }
    return out;
}

namespace {

// The hook's signature has no room for a user pointer, so record finds its target here.
SubBlocks *recorder = nullptr;

void record(const qze_gyre_t *g, int m) {
    SubBlocks &r = *recorder;
    // lengths, starts, puck and weights gain one entry per sub-block, src and wet gain m samples.
    // After lengths 32 and 16, the third sub-block's samples therefore begin at index 48.
    r.lengths.push_back(m);
    r.starts.push_back(g->frame_count);
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < 2; ++c) {
            r.src[l][c].insert(r.src[l][c].end(), g->layers[l].src[c], g->layers[l].src[c] + m);
            r.wet[l][c].insert(r.wet[l][c].end(), g->layers[l].wet[c], g->layers[l].wet[c] + m);
        }
    r.puck_x.push_back(g->puck_x);
    r.puck_y.push_back(g->puck_y);
    for (int k = 0; k < 4; ++k) r.weights[k].push_back(g->weights[k]);
}

}  // namespace

SubBlocks::SubBlocks() {
    // The target is set before the hook, and the destructor undoes them in reverse, so record does
    // not meet a null recorder.
    recorder = this;
    qze_gyre::sub_block_hook = record;
}

SubBlocks::~SubBlocks() {
    qze_gyre::sub_block_hook = nullptr;
    recorder = nullptr;
}

// The hook stays installed, so recording goes on from empty; a test can drop a warm-up this way.
void SubBlocks::clear() {
    lengths.clear();
    starts.clear();
    for (auto &layer : src)
        for (auto &c : layer) c.clear();
    for (auto &layer : wet)
        for (auto &c : layer) c.clear();
    puck_x.clear();
    puck_y.clear();
    for (auto &w : weights) w.clear();
}

// Each float converts to double exactly, so the values can be compared with a model's without a
// tolerance.
std::vector<double> doubles(std::span<const float> values) { return std::vector<double>(values.begin(), values.end()); }


// Python's >> rounds towards minus infinity. With n = 4, approach from 0 to 15 therefore stays at
// 0, while from 15 to 0 it arrives; glide adds 1 for such small rises so that it arrives both
// ways. In onepole, 16384 is half of 1 << 15 and rounds to nearest, and c = 32768 lands on x at
// once. dctrack keeps s with 8 fraction bits and returns the new state with the corrected sample.
// psine runs from -16384 at phase 0 through 0 at 0x40000000 to 16383 at 0x80000000.
const char *const kFixedPointSteps = R"PY(
def approach(s, t, n):
    return s + ((t - s) >> n)
def glide(s, t, n):
    d = t - s
    if d == 0: return s
    if 0 < d < (1 << n): return s + 1
    return s + (d >> n)
def onepole(s, x, c):
    return s + (((x - s) * c + 16384) >> 15)
def dctrack(s, x, c):
    s = s + (((((x * 256) - s) >> 4) * c) >> 11)
    return s, x - (s >> 8)
def psine(ph):
    t = ph >> 16
    if ph & 0x80000000: t ^= 65535
    u = t - 16384
    return ((32768 - abs(u)) * u) >> 14
)PY";

std::string with_fixed_point_steps(std::string_view model) {
    std::string script(kFixedPointSteps);
    script += model;
    return script;
}

}  // namespace qze_test
