// A bundle made of two files cut from the input (the manifest before the first line "----", a
// seeAlso file "extra.ttl" after it): the reader gives a sentence or descriptions whose ports run
// 0, 1, 2 ..., whose writable parameters are numbered from 10000, whose defaults lie in their
// ranges and whose scale points are sorted.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz_check.hpp"
#include "lv2host/lv2_bundle.hpp"
#include "scratch_home.hpp"

namespace {

void check_port(const ortle::plughost::Lv2PortDescription& port) {
    using ortle::fuzz::check;
    check(port.default_value >= std::min(port.minimum, port.maximum));
    check(port.default_value <= std::max(port.minimum, port.maximum));
    check(port.minimum_size <= 1048576u);
    for (std::size_t i = 1; i < port.scale_points.size(); ++i)
        check(port.scale_points[i - 1].value <= port.scale_points[i].value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    using ortle::fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find("\n----\n");
    const std::string_view manifest = input.substr(0, cut);
    const std::string_view extra = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 6);
    const std::filesystem::path bundle = ortle::fuzz::scratch_home("lv2_bundle_fuzz") / "b.lv2";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "manifest.ttl", std::ios::binary | std::ios::trunc) << manifest;
    std::ofstream(bundle / "extra.ttl", std::ios::binary | std::ios::trunc) << extra;
    const auto plugins = read_lv2_bundle(bundle);
    if (!plugins) {
        check(!plugins.error().empty());
        return 0;
    }
    for (const Lv2PluginDescription& p : *plugins) {
        check(!p.uri.empty() && p.bundle == bundle);
        for (std::size_t i = 0; i < p.ports.size(); ++i) {
            check(p.ports[i].index == i);
            check_port(p.ports[i]);
        }
        for (std::size_t i = 0; i < p.writable_parameters.size(); ++i) {
            check(p.writable_parameters[i].index == 10000 + i);
            check_port(p.writable_parameters[i]);
        }
        for (std::size_t i = 1; i < p.presets.size(); ++i) check(p.presets[i].uri != p.presets[i - 1].uri);
        if (p.ui) check(p.ui->binary.extension() == ".so");
    }
    return 0;
}
