// Any text as an Info.plist: a value, when found, is trimmed, not empty, not "." or "..", and
// holds no "/" or "\"; the key is taken from the input's first line.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    using ortle::fuzz::check;
    const std::string text = ortle::base::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t line = text.find('\n');
    const std::string_view key = line == std::string::npos ? std::string_view("CFBundleExecutable") : std::string_view(text).substr(0, line);
    for (std::string_view k : {key, std::string_view("CFBundleExecutable")}) {
        const auto value = plist_string_value(text, k);
        if (!value) continue;
        check(!value->empty() && *value != "." && *value != "..");
        check(value->find_first_of("/\\") == std::string::npos);
        check(ortle::base::trim_white_space(*value) == *value);
        check(text.find(*value) != std::string::npos);
    }
    return 0;
}
