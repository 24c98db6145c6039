#pragma once
// What an offline render needs of the plug-in link beyond the live processors: a plug-in effect
// on an instance of its own, kept alive by the render. A link that cannot start such instances
// implements nothing of this; its renders then take the live processors.

#include <cstdint>
#include <memory>

#include "audio/engine_neighbours.hpp"

namespace ortle::desktop {

class OfflineEffects {
public:
    virtual ~OfflineEffects() = default;
    // An instance of its own for an offline render at the rate, as an engine effect whose bridge
    // waits for its host; what keeps the instance alive goes into `keep_alive`, which the render
    // holds until it ends. Or the sentence why the plug-in cannot be opened.
    virtual base::Result<std::unique_ptr<audio::Effect>> offline_effect_processor(const project::PluginRef& plugin,
                                                                                 std::uint32_t sample_rate,
                                                                                 OfflineProcessors& keep_alive) = 0;
};

}  // namespace ortle::desktop
