// A preset id ("listId:index") and a parameter text come from the desktop program's requests. The
// readers never crash; what they accept is what their rules allow, and reads back as itself when
// written in decimal.
#include "fuzz_check.hpp"
#include "vst3host/vst3_params.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool signed_decimal(std::string_view part) {
    if (!part.empty() && (part.front() == '+' || part.front() == '-'))
        part.remove_prefix(1);
    if (part.empty())
        return false;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    using ortle::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto preset = parse_vst3_preset_id(text);
    const std::size_t colon = text.find(':');
    if (preset) {
        check(colon != std::string_view::npos);
        check(signed_decimal(text.substr(0, colon)) && signed_decimal(text.substr(colon + 1)));
        const std::string again = std::to_string(preset->first) + ":" + std::to_string(preset->second);
        check(parse_vst3_preset_id(again) == preset);
    } else if (colon != std::string_view::npos && text.size() < 12) {
        // Short parts of digits always fit: a refusal of two such parts would be wrong.
        check(!(signed_decimal(text.substr(0, colon)) && signed_decimal(text.substr(colon + 1))));
    }

    const auto id = parse_vst3_param_id(text);
    if (id) {
        check(parse_vst3_param_id(std::to_string(*id)) == id);
        check(!text.empty() && text.find_first_not_of("+0123456789") == std::string_view::npos);
    }
    return 0;
}
