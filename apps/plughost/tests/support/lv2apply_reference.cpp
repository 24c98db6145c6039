/*
 * Renders plug-ins through the external lv2apply program and hands the result back as floats. make
 * looks up both programs, the constructor has sox write the sweep and reads it into `in`, and
 * apply runs lv2apply on that same file. A failed run is recorded as a test failure without
 * throwing.
 */
#include "lv2apply_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "file_bytes.hpp"
#include "programs.hpp"

namespace ortle::plughost::testing {

namespace fs = std::filesystem;

std::vector<float> samples_of(const fs::path& file) {
    const auto bytes = base::testing::read_file_bytes(file);
    // The first chunk follows the 12 bytes of "RIFF", a size and "WAVE".
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // A header may claim more than the file holds, so the size is cut to the bytes
            // present; a partial last sample is dropped.
            std::vector<float> out(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
            return out;
        }
        // Odd chunks are followed by a pad byte that their size leaves out: 5 bytes at 12 put the
        // next chunk at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << file;
    return {};
}

std::optional<Reference> Reference::make(int channels) {
    const auto sox = base::testing::find_program("sox");
    const auto apply = base::testing::find_program("lv2apply");
    if (!sox || !apply) return std::nullopt;
    return std::optional<Reference>(std::in_place, *sox, *apply, channels);
}

Reference::Reference(fs::path s, fs::path a, int channels) : sox(std::move(s)), lv2apply(std::move(a)) {
    EXPECT_EQ(base::testing::run_program(sox, {"-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c",
                                               std::to_string(channels), input, "synth", "0.25", "sine", "300-5000",
                                               "gain", "-4"}),
              0);
    in = samples_of(input);
}

std::vector<float> Reference::apply(const std::string& uri,
                                    const std::vector<std::pair<std::string, std::string>>& controls,
                                    const std::string& name) {
    std::vector<fs::path> args = {"-i", input, "-o", temp.path / (name + ".wav")};
    for (const auto& [symbol, value] : controls) args.insert(args.end(), {"-c", symbol, value});
    args.push_back(uri);
    EXPECT_EQ(base::testing::run_program(lv2apply, args), 0);
    return samples_of(temp.path / (name + ".wav"));
}

}  // namespace ortle::plughost::testing
