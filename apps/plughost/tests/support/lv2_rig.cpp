/*
 * Helpers for running installed LV2 plug-ins directly, without the host process. A test finds a
 * bundle, loads it, looks up ports by symbol, and passes audio through with Lv2Blocks, which keeps
 * whole signals and hands the plug-in slices of them. Failures are thrown, except for a bundle
 * that is not installed, which gives none.
 */
#include "lv2_rig.hpp"
#include "ortle/base/sanitizers.hpp"

#include <algorithm>
#include <stdexcept>

namespace ortle::plughost::testing {

std::optional<std::filesystem::path> installed_bundle(const std::string& name) {
    const auto bundle = installed_lv2 / name;
    if (!std::filesystem::is_regular_file(bundle / "manifest.ttl")) return std::nullopt;
    return bundle;
}

std::unique_ptr<Lv2Plugin> load_or_throw(const std::filesystem::path& bundle, std::optional<std::string> class_id,
                                         double rate, std::uint32_t block) {
    auto loaded = load_lv2(bundle.string(), class_id, rate, block);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

std::uint32_t port_of(const Lv2Plugin& plugin, const std::string& symbol) {
    for (const auto& port : plugin.description().ports) {
        if (port.symbol == symbol) return port.index;
    }
    throw std::runtime_error("no port " + symbol);
}

void write_control(Lv2Plugin& plugin, std::uint32_t port, float value) {
    // Goes the way a plug-in's own window would: 4 is the size of the float in bytes, and protocol
    // 0 is LV2's plain float value for a control port.
    lv2_ui_write(&plugin.ui_writes(), port, 4, 0, &value);
}

Lv2Blocks::Lv2Blocks(std::size_t ins, std::size_t outs, std::size_t frames)
    : in(ins, std::vector<float>(frames)), out(outs, std::vector<float>(frames, -7.0f)) {}

// The pointers start `at` frames into each channel, so at + frames must not pass the channel's
// length.
void Lv2Blocks::run(HostedPlugin& plugin, std::size_t at, std::size_t frames, std::span<const MidiEvent> events) {
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    for (auto& channel : in) inputs.push_back(channel.data() + at);
    for (auto& channel : out) outputs.push_back(channel.data() + at);
    plugin.process(inputs, outputs, frames, events);
}

void Lv2Blocks::run_all(HostedPlugin& plugin, std::size_t block) {
    const std::size_t length = in.empty() ? out.at(0).size() : in[0].size();
    // The last block may be shorter: 100 frames in blocks of 64 run as 64 and 36. A block of 0
    // would never advance.
    for (std::size_t at = 0; at < length; at += block) run(plugin, at, std::min(block, length - at));
}

}  // namespace ortle::plughost::testing

#if defined(ORTLE_ADDRESS_SANITIZER)
// The leak checker passes over what the libraries that installed plug-ins load keep for the life
// of the process (x42's inline displays draw with cairo, which keeps pixman and FreeType caches;
// LSP's VST2 core library keeps its own records).
extern "C" const char* __lsan_default_suppressions() {
    // A pattern may match any part of a library's name, so the unfinished last one is enough.
    return "leak:libpixman-1.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libfontconfig.so\n"
           "leak:lsp-plugins-vst2-\n";
}
#endif
