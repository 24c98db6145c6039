#pragma once
// A capture of the engine's armed inputs into memory, for tests of what captures without a
// spool file (the latency test): it takes the capture rings out of the engine, arms the channels,
// raises the capture flag and drains the rings on thread "ortle-record" until stopped; stopping
// lowers the flag, drains what is left and gives the rings back.

#include <atomic>
#include <memory>
#include <mutex>

#include "ortle/audio/engine/latency.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio::testing {

class MemoryCapture final : public EngineCapture {
public:
    MemoryCapture() = default;
    ~MemoryCapture() override;

    // "Already recording." while one runs (or the engine's rings are out).
    base::Result<void> start(Engine& engine, std::span<const std::uint16_t> channels) override;
    // "Not recording." when none runs.
    base::Result<CapturedMaterial> stop(Engine& engine) override;

private:
    struct Drain;
    std::shared_ptr<Drain> drain_;
    base::Thread thread_;
};

}  // namespace ortle::audio::testing
