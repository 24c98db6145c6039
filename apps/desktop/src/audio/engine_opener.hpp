#pragma once
// How the desktop side opens the audio engine and asks about devices: one interface, so that
// tests open a fake engine or the simulated device and the program opens real devices.

#include <cstdint>
#include <memory>
#include <vector>

#include "ortle/audio/engine/device_choice.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

class EngineOpener {
public:
    virtual ~EngineOpener() = default;
    // A running engine on the set-up's device with the SoundFont (none: silence), or the sentence
    // why not ("asio" is refused, "JACK: …" without a server, the device layer's texts).
    virtual base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                             const audio::DeviceSetup& setup) = 0;
    // The system's default output (ALSA), nothing requested.
    base::Result<std::shared_ptr<audio::Engine>> open_default(std::shared_ptr<const audio::SoundFont> soundfont) {
        return open(std::move(soundfont), audio::DeviceSetup{});
    }
    // The output devices of a driver code, the input devices, and the usable drivers.
    virtual base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t driver) = 0;
    virtual base::Result<std::vector<audio::InputEntry>> inputs() = 0;
    virtual std::vector<std::uint8_t> drivers() = 0;
};

// The real devices: ALSA, JACK (never started for the user) and the engine's output callback.
std::shared_ptr<EngineOpener> system_engine_opener();

}  // namespace ortle::desktop
