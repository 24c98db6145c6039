// Any JSON handed to setState of Debian's eg-amp (no state interface) and eg-params (a state
// interface that reads typed properties): it succeeds or gives a sentence, and getState answers
// an object with "format" and "controls" afterwards.
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_check.hpp"
#include "lv2host/lv2_plugin.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

std::unique_ptr<ortle::plughost::Lv2Plugin> load(const char* bundle) {
    auto loaded = ortle::plughost::load_lv2(bundle, std::nullopt, 48000, 256);
    return loaded ? std::move(*loaded) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    static const auto amp = load("/usr/lib/lv2/eg-amp.lv2");
    static const auto params = load("/usr/lib/lv2/eg-params.lv2");
    auto value = ortle::json::parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    for (ortle::plughost::Lv2Plugin* plugin : {amp.get(), params.get()}) {
        if (plugin == nullptr) continue;
        const auto done = plugin->set_state(*value);
        check(done || !done.error().empty());
        const ortle::json::Value state = plugin->get_state();
        check(state.get("format") != nullptr && state.get("controls") != nullptr &&
              state.get("controls")->is_object());
    }
    return 0;
}
