#pragma once
// The format loaders the "load" and "listClasses" requests call. LV2 plug-ins (lv2host/), VST2
// effects (vst2host/), VST3 plug-ins (vst3host/) and CLAP plug-ins (clap_host/) are hosted; the class
// listing picks the format by the path's extension (VST3 for any it does not know).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"
#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

// What a real-format load is given: the kind ("vst3", "vst2", "clap", "lv2"), the plug-in file or
// bundle, the class (not for "vst2"), the sample rate and the exchange's channels and block size.
struct LoadRequest {
    std::string_view kind;
    std::string_view path;
    std::optional<std::string_view> class_id;
    double sample_rate = 48000.0;
    std::uint64_t channels = 0;
    std::uint64_t max_frames = 0;
};

// The loaded plug-in, or the loader's sentence.
base::Result<std::unique_ptr<HostedPlugin>> load_plugin(const LoadRequest& request);

// Whether the plug-in is an effect with one main audio input and one audio output (side-chain
// inputs aside), whatever its format.
bool mono_effect(const HostedPlugin& plugin);

// A loaded plug-in for the exchange and its "load" reply's members but "ok": a mono effect on an
// exchange of two or more channels is loaded a second time and runs as a DualMonoPlugin, one
// instance per channel, and the reply says so with "instances": 2 (no such member for one).
struct ExchangePlugin {
    std::unique_ptr<HostedPlugin> plugin;
    json::Object reply;
};
base::Result<ExchangePlugin> load_for_exchange(const LoadRequest& request);

// The "load" reply's members but "ok": "latency", "name", "params", and for a VST3 plug-in
// "inputBuses" and "instrumentInput" (its parameters without "value" and "display"), for a CLAP
// plug-in "inputBuses" and "instrumentInput" beside its full parameter list.
json::Object load_reply(const HostedPlugin& plugin);

// The class entries of a plug-in file or bundle, or the lister's sentence.
base::Result<json::Value> list_classes(std::string_view path);

}  // namespace ortle::plughost
