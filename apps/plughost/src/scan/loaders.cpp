#include "scan/loaders.hpp"

#include "clap_host/clap_plugin.hpp"
#include "lv2host/lv2_plugin.hpp"
#include "ortle/base/try.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "ortle/plughost/protocol/requests.hpp"
#include "plugin/dual_mono.hpp"
#include "scan/scan_modes.hpp"
#include "vst2host/vst2_plugin.hpp"
#include "vst3host/vst3_module.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace ortle::plughost {

base::Result<std::unique_ptr<HostedPlugin>> load_plugin(const LoadRequest& request) {
    if (request.kind == "lv2") {
        ORTLE_TAKE(loaded, load_lv2(request.path, request.class_id, request.sample_rate,
                                    static_cast<std::uint32_t>(request.max_frames)));
        return std::unique_ptr<HostedPlugin>(std::move(loaded));
    }
    if (request.kind == "vst2") {
        ORTLE_TAKE(loaded,
                   load_vst2(request.path, request.sample_rate, static_cast<std::uint32_t>(request.max_frames)));
        return std::unique_ptr<HostedPlugin>(std::move(loaded));
    }
    if (request.kind == "vst3") {
        ORTLE_TAKE(loaded, load_vst3(request.path, request.class_id.value_or(""),
                                     static_cast<unsigned>(request.channels), request.sample_rate,
                                     static_cast<unsigned>(request.max_frames)));
        return std::unique_ptr<HostedPlugin>(std::move(loaded));
    }
    if (request.kind == "clap") {
        ORTLE_TAKE(loaded, load_clap(request.path, request.class_id, request.sample_rate,
                                     static_cast<std::uint32_t>(request.max_frames)));
        return std::unique_ptr<HostedPlugin>(std::move(loaded));
    }
    return base::fail(cant_load_text(request.kind));
}

bool mono_effect(const HostedPlugin& plugin) {
    if (const auto* lv2 = dynamic_cast<const Lv2Plugin*>(&plugin)) {
        const auto& ports = lv2->description().ports;
        std::size_t main = 0, outputs = 0;
        for (const std::uint32_t index : lv2->audio_input_ports())
            main += index < ports.size() && !ports[index].side_chain ? 1 : 0;
        for (const Lv2PortDescription& port : ports) outputs += port.kind == Lv2PortKind::audio && !port.input ? 1 : 0;
        return main == 1 && outputs == 1;
    }
    if (const auto* vst2 = dynamic_cast<const Vst2Plugin*>(&plugin)) return vst2->info().inputs == 1 && vst2->info().outputs == 1;
    if (const auto* vst3 = dynamic_cast<const Vst3Plugin*>(&plugin)) {
        return !vst3->instrument_input && !vst3->input_bus_channels.empty() && vst3->input_bus_channels[0] == 1 &&
               !vst3->output_bus_channels.empty() && vst3->output_bus_channels[0] == 1;
    }
    if (const auto* clap = dynamic_cast<const ClapPlugin*>(&plugin)) {
        return !clap->is_instrument && !clap->input_port_channels.empty() && clap->input_port_channels[0] == 1 &&
               !clap->output_port_channels.empty() && clap->output_port_channels[0] == 1;
    }
    return false;
}

base::Result<ExchangePlugin> load_for_exchange(const LoadRequest& request) {
    ORTLE_TAKE(left, load_plugin(request));
    json::Object reply = load_reply(*left);
    if (request.channels < 2 || !mono_effect(*left)) return ExchangePlugin{std::move(left), std::move(reply)};
    ORTLE_TAKE(right, load_plugin(request));
    reply.insert("instances", 2);
    return ExchangePlugin{std::make_unique<DualMonoPlugin>(std::move(left), std::move(right), request.channels,
                                                           request.max_frames),
                          std::move(reply)};
}

json::Object load_reply(const HostedPlugin& plugin) {
    json::Object reply{{"latency", plugin.latency()}, {"name", plugin.name()}, {"editor", plugin.has_editor()}};
    if (const auto* clap = dynamic_cast<const ClapPlugin*>(&plugin)) {
        reply.insert("params", plugin.param_list());
        json::Array buses;
        for (const std::uint32_t channels : clap->input_port_channels) buses.emplace_back(channels);
        reply.insert("inputBuses", json::Value(std::move(buses)));
        if (clap->is_instrument && !clap->input_port_channels.empty()) {
            json::Object instrument;
            instrument.insert("bus", 0);
            instrument.insert("channels", clap->input_port_channels[0]);
            reply.insert("instrumentInput", json::Value(std::move(instrument)));
        } else {
            reply.insert("instrumentInput", json::Value(nullptr));
        }
        return reply;
    }
    const auto* vst3 = dynamic_cast<const Vst3Plugin*>(&plugin);
    if (vst3 == nullptr) {
        reply.insert("params", plugin.param_list());
        return reply;
    }
    reply.insert("params", vst3->load_params());
    json::Array buses;
    for (const std::uint64_t channels : vst3->input_bus_channels) buses.emplace_back(channels);
    reply.insert("inputBuses", json::Value(std::move(buses)));
    if (vst3->instrument_input) {
        const std::uint64_t bus = *vst3->instrument_input;
        const std::uint64_t channels = bus < vst3->input_bus_channels.size() ? vst3->input_bus_channels[bus] : 0;
        json::Object instrument;
        instrument.insert("bus", json::Value(bus));
        instrument.insert("channels", json::Value(channels));
        reply.insert("instrumentInput", json::Value(std::move(instrument)));
    } else {
        reply.insert("instrumentInput", json::Value(nullptr));
    }
    return reply;
}

base::Result<json::Value> list_classes(std::string_view path) {
    const std::optional<std::string> kind = plugin_format_of(std::filesystem::path(path));
    if (kind == "lv2") return list_lv2_classes(path);
    if (kind == "vst2") {
        // A plain shared library that is no VST2 plug-in holds no classes; that is no error.
        if (!probe_vst2(path)) return json::Value(json::Array{});
        return describe_vst2(path);
    }
    if (kind == "clap") return list_clap_classes(path);
    return list_vst3_classes(path);
}

}  // namespace ortle::plughost
