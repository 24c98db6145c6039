/*
 * Links the tests to outside programs by finding them, running check scripts and passing raw
 * samples through files. run_dsp_check looks up python itself, so a test writes its inputs, names
 * a script and gives the paths. Both writers share one template that copies the values' bytes
 * unchanged, and read_floats does the reverse for floats.
 */
#include "dsp_oracles.hpp"

#include <cstring>

#include "file_bytes.hpp"
#include "programs.hpp"

namespace ortle::audio::testing {

namespace fs = std::filesystem;

namespace {

template <class T>
bool write_values(const fs::path& path, std::span<const T> values) {
    std::vector<std::uint8_t> bytes(values.size_bytes());
    // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return base::testing::write_file_bytes(path, bytes);
}

}  // namespace

fs::path dsp_scripts_folder() { return fs::path(TUNVALE_AUDIO_TESTS) / "dsp"; }

const std::optional<fs::path>& python_with_scipy() {
    // A failed search is remembered as well.
    static const std::optional<fs::path> found = base::testing::python_with_modules("numpy, scipy.signal");
    return found;
}

int run_dsp_check(std::string_view script, const std::vector<fs::path>& arguments) {
    const auto& python = python_with_scipy();
    // Without python nothing runs.
    if (!python) return -1;
    std::vector<fs::path> all{dsp_scripts_folder() / script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return base::testing::run_program(*python, all);
}

const std::optional<fs::path>& sox_program() {
    static const std::optional<fs::path> found = base::testing::find_program("sox");
    return found;
}

bool write_floats(const fs::path& path, std::span<const float> samples) { return write_values(path, samples); }

bool write_doubles(const fs::path& path, std::span<const double> values) { return write_values(path, values); }

std::vector<float> read_floats(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = base::testing::read_file_bytes(path);
    // The division drops an incomplete last sample: 10 bytes give 2 floats.
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace ortle::audio::testing
