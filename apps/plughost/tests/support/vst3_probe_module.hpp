#pragma once
// The VST3 probe plug-in the build makes, for the tests that load it: its bundle and binary, and
// its module held open by the test so that the probe's record outlives the host's loads, and
// the parameters it is told to declare.

#include "vst3_probe.hpp"

#include <cstdint>
#include <dlfcn.h>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::plughost::testing {

// The probe bundle the build makes and its binary.
inline const std::string kProbeBundle = std::string(TUNVALE_TEST_VST3) + "/Probe.vst3";
inline const std::string kProbeBinary = kProbeBundle + "/Contents/x86_64-linux/Probe.so";

// The probe module, held open by the test so that its record outlives the host's loads.
struct ProbeModule {
    explicit ProbeModule(const std::string& file = kProbeBinary) {
        handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(::dlerror());
        probe = reinterpret_cast<Vst3ProbeFunction>(::dlsym(handle, "tunvale_vst3_probe"))();
        *probe = Vst3Probe{};
    }
    ~ProbeModule() { ::dlclose(handle); }
    ProbeModule(const ProbeModule&) = delete;
    ProbeModule& operator=(const ProbeModule&) = delete;
    Vst3ProbeConfig& config() { return probe->config; }
    Vst3ProbeLog& log() { return probe->log; }
    // The calls logged that start with one of the prefixes, in order.
    std::vector<std::string> calls(std::initializer_list<std::string_view> prefixes) const {
        std::vector<std::string> kept;
        for (const std::string& call : probe->log.calls) {
            for (std::string_view prefix : prefixes) {
                if (call.starts_with(prefix)) {
                    kept.push_back(call);
                    break;
                }
            }
        }
        return kept;
    }
    // The last block the probe processed.
    const Vst3ProbeBlock& last_block() {
        if (probe->log.blocks.empty())
            throw std::runtime_error("no block was processed");
        return probe->log.blocks.back();
    }
    void* handle = nullptr;
    Vst3Probe* probe = nullptr;
};

// A parameter the probe declares.
inline Vst3ProbeParam param(std::uint32_t id, std::u16string title, std::int32_t flags = 0,
                            std::int32_t unit = 0) {
    Vst3ProbeParam p;
    p.id = id;
    p.title = std::move(title);
    p.flags = flags;
    p.unit_id = unit;
    return p;
}

} // namespace ortle::plughost::testing
