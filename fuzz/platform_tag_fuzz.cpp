// Any bytes as a binary's header: a tag of the known set or none, and a reason only for tags that
// cannot run here.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    using ortle::fuzz::check;
    ortle::fuzz::MemoryFile file("platform-tag", data, size);
    if (!file.ok()) return 0;
    const auto tag = binary_platform_tag(file.path());
    constexpr std::array<std::string_view, 11> known{"x64", "x86", "arm64", "mac-x64", "mac-arm64", "mac-universal",
                                                     "mac-other", "linux-x64", "linux-x86", "linux-arm64", "linux-other"};
    if (tag) check(std::find(known.begin(), known.end(), *tag) != known.end());
    if (size < 2) check(!tag);
    const auto reason = cannot_run_reason(tag);
    check(reason.has_value() == (tag && *tag != "linux-x64" && *tag != "linux-x86" && *tag != "linux-other"));
    return 0;
}
