#include "audio/engine_opener.hpp"

#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/output_renderer.hpp"

namespace ortle::desktop {
namespace {

class SystemEngineOpener final : public EngineOpener {
public:
    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                     const audio::DeviceSetup& setup) override {
        audio::DeviceEnvironment environment;
        environment.hosts = audio::system_hosts();
        // The block render of the whole graph joins here when the engine has it; until then each
        // block's mix is the rack's output as the output callback makes it.
        environment.output = audio::engine_output_factory(nullptr);
        auto engine = audio::engine_start(std::move(soundfont), setup, audio::device_thread_body(std::move(environment)));
        if (!engine) return base::fail(std::move(engine).error());
        return std::shared_ptr<audio::Engine>(std::move(*engine));
    }
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t driver) override {
        return audio::list_devices(driver);
    }
    base::Result<std::vector<audio::InputEntry>> inputs() override { return audio::list_input_devices(); }
    std::vector<std::uint8_t> drivers() override { return audio::available_drivers(); }
};

}  // namespace

std::shared_ptr<EngineOpener> system_engine_opener() { return std::make_shared<SystemEngineOpener>(); }

}  // namespace ortle::desktop
