/*
 * Turns a load request into a plug-in behind the common interface, choosing the host by the
 * request's kind. A failure from the chosen loader is passed on with its own text, and a kind
 * without a loader ends in a refusal.
 */
#include "plugin/loaders.hpp"

#include "lv2host/lv2_plugin.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace ortle::plughost {

namespace {

std::string_view kind_label(std::string_view kind) {
    if (kind == "vst3") return "VST3";
    if (kind == "clap") return "CLAP";
    return "LV2";
}

}  // namespace

base::Result<std::unique_ptr<HostedPlugin>> load_plugin(const LoadRequest& request) {
    if (request.kind == "lv2") {
        auto loaded = load_lv2(request.path, request.class_id, request.sample_rate,
                               static_cast<std::uint32_t>(request.max_frames));
        // The loader's result holds its own plug-in type, so the error and the pointer are each
        // wrapped anew in a result of the interface type.
        if (!loaded) return base::fail(loaded.error());
        return std::unique_ptr<HostedPlugin>(std::move(*loaded));
    }
    if (request.kind == "vst2") {
        auto loaded = load_vst2(request.path, request.sample_rate, static_cast<std::uint32_t>(request.max_frames));
        if (!loaded) return base::fail(loaded.error());
        return std::unique_ptr<HostedPlugin>(std::move(*loaded));
    }
    return base::fail(std::string(kind_label(request.kind)) + " plugins can't be loaded yet.");
}

base::Result<json::Value> list_classes(std::string_view) { return base::fail("Listing plugin classes isn't built yet."); }

}  // namespace ortle::plughost
