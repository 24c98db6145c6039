#pragma once
// Loading LV2 plug-ins in tests: the installed Debian bundles and the worker probe built beside
// the tests, and blocks of audio run through them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lv2host/lv2_plugin.hpp"

namespace ortle::plughost::testing {

inline const std::filesystem::path installed_lv2 = "/usr/lib/lv2";

// The installed bundle's folder, none when it is not installed.
std::optional<std::filesystem::path> installed_bundle(const std::string& name);

// Loads or throws std::runtime_error with the loader's sentence.
std::unique_ptr<Lv2Plugin> load_or_throw(const std::filesystem::path& bundle, std::optional<std::string> class_id,
                                         double rate = 48000, std::uint32_t block = 512);

// The port index of a symbol (throws when there is none).
std::uint32_t port_of(const Lv2Plugin& plugin, const std::string& symbol);

// Sets a control input to an exact plain value the way the plug-in's interface does.
void write_control(Lv2Plugin& plugin, std::uint32_t port, float value);

// Channels of samples run block by block through a plug-in (of any kind).
struct Lv2Blocks {
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    Lv2Blocks(std::size_t ins, std::size_t outs, std::size_t frames);
    // One block of `frames` from `at` of every channel.
    void run(HostedPlugin& plugin, std::size_t at, std::size_t frames, std::span<const MidiEvent> events = {});
    // All of it in blocks of `block` frames.
    void run_all(HostedPlugin& plugin, std::size_t block);
};

}  // namespace ortle::plughost::testing

// In a test body: `var` is the installed bundle `name`, or the test is skipped.
#define NEED_BUNDLE(var, name)                                                      \
    const auto var = ::ortle::plughost::testing::installed_bundle(name);            \
    if (!var) GTEST_SKIP() << name << " is not installed"
