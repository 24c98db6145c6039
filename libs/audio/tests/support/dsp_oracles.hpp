#pragma once
// Outside references for the signal-processing tests: a python3 that has numpy and scipy, sox,
// and raw float files the tests write for them and read back.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::audio::testing {

// The folder of the python checks that sit beside the DSP tests.
std::filesystem::path dsp_scripts_folder();

// A python3 (from PATH, else the system's) that imports numpy and scipy.signal; none when
// there is none. Looked up once.
const std::optional<std::filesystem::path>& python_with_scipy();

// Runs the check script of that name from the scripts folder with the arguments; its exit status.
int run_dsp_check(std::string_view script, const std::vector<std::filesystem::path>& arguments);

// sox from PATH; none when it is not installed.
const std::optional<std::filesystem::path>& sox_program();

// Writes the samples as raw native 32-bit floats (or 64-bit for doubles); false when it cannot.
bool write_floats(const std::filesystem::path& path, std::span<const float> samples);
bool write_doubles(const std::filesystem::path& path, std::span<const double> values);
// Every raw 32-bit float of the file; empty when it cannot be read.
std::vector<float> read_floats(const std::filesystem::path& path);

}  // namespace ortle::audio::testing
