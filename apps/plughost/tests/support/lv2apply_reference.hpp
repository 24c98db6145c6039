#pragma once
// lilv-utils' lv2apply, a host no one here wrote, as the reference for what a plug-in renders:
// a sweep made with sox (48 kHz, 32-bit float WAV, `channels` channels, 0.25 s) goes through
// lv2apply with control values given by symbol.
//
//   auto reference = Reference::make();       // none without sox or lv2apply
//   const auto expected = reference->apply("http://lv2plug.in/plugins/eg-amp", {{"gain", "-6"}}, "amp");

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_folder.hpp"

namespace ortle::plughost::testing {

// The samples of a 32-bit float WAV file, interleaved, read from its "data" chunk (sox would
// round them to its own 32-bit integers on the way).
std::vector<float> samples_of(const std::filesystem::path& file);

struct Reference {
    static std::optional<Reference> make(int channels = 1);
    Reference(std::filesystem::path sox, std::filesystem::path lv2apply, int channels);

    // lv2apply's output (interleaved) for the plug-in with these control values.
    std::vector<float> apply(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& controls,
                             const std::string& name);

    std::filesystem::path sox;
    std::filesystem::path lv2apply;
    base::testing::TempFolder temp{"lv2apply"};
    std::filesystem::path input = temp.path / "in.wav";
    std::vector<float> in;  // the sweep, interleaved
};

}  // namespace ortle::plughost::testing
