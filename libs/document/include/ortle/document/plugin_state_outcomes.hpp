#pragma once
// What plug-in slots that host plug-ins in processes of their own can tell beyond a failed
// set_plugin_state: whether the plug-in itself refused the state or its host crashed or stopped
// answering while taking it. Slots that cannot tell implement nothing of this; every failure
// then counts as the plug-in's refusal.

#include <string_view>

namespace ortle::document {

class PluginStateOutcomes {
public:
    virtual ~PluginStateOutcomes() = default;
    // Whether the last failed set_plugin_state of the slot `key` ended with its host crashing
    // or not answering in time.
    virtual bool host_failed_on_state(std::string_view key) const = 0;
};

}  // namespace ortle::document
