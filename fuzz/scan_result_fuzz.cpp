// Any bytes as a scan child's classes.json and as a listing child's presets.json (both written by
// plug-in code): the readers answer a list or a sentence and never fail otherwise; every class
// they keep was marked as a plug-in and has one category per "|"-separated part.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/plughost/client/scan_runs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto classes = read_scan_result(text, "/p/x.so", "vst2")) {
        for (const ScannedPlugin& p : *classes) {
            ortle::fuzz::check(p.path == "/p/x.so" && p.format == "vst2");
            ortle::fuzz::check(!p.categories.empty());
            ortle::fuzz::check(p.kind == "instrument" || p.kind == "effect" || p.kind == "other");
        }
    } else {
        ortle::fuzz::check(!classes.error().empty() || text.find("\"error\"") != std::string_view::npos);
    }
    if (auto presets = read_preset_result(text)) {
        for (const std::string& dir : presets->dirs) ortle::fuzz::check(dir.size() <= size);
    }
    return 0;
}
