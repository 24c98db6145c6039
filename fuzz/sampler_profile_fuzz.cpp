// A sampler profile is a text file any user or package may hand in: reading it must never crash
// or hang, and a profile that reads writes back into one that reads to the same zones (the pitch
// to within a cent, the writer keeping whole cents).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/sampler/profile/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    using namespace ortle::sampler;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = parse_sampler_profile("fuzz", text);
    if (!first) return 0;
    const std::string written = write_sampler_profile(*first);
    auto again = parse_sampler_profile("fuzz", written);
    check(again.has_value());
    check(again->zones.size() == first->zones.size());
    for (std::size_t i = 0; i < first->zones.size(); ++i) {
        SampleZone a = first->zones[i];
        SampleZone b = again->zones[i];
        if (std::isfinite(a.pitch) && std::fabs(a.pitch) < 1e4f) check(std::fabs(a.pitch - b.pitch) <= 0.006f);
        a.pitch = b.pitch = 0;
        check(a == b);
    }
    return 0;
}
