/*
 * Checks `refuse` before anything else, so a refused operation leaves the records and the state as
 * they were; otherwise it stores its arguments and succeeds. The refusal stays in force until the
 * test clears it, and text passed as views is copied into strings.
 */
#include "recording_plugin.hpp"

namespace ortle::plughost::testing {

base::Result<void> RecordingPlugin::set_param(std::string_view id, double value) {
    if (refuse) return base::fail(*refuse);
    set_calls.emplace_back(std::string(id), value);
    return {};
}

base::Result<void> RecordingPlugin::open_editor(std::int64_t owner, std::string_view title, bool show) {
    if (refuse) return base::fail(*refuse);
    editor_calls.push_back({owner, std::string(title), show});
    return {};
}

base::Result<void> RecordingPlugin::load_preset(std::string_view id) {
    if (refuse) return base::fail(*refuse);
    presets_loaded.emplace_back(id);
    return {};
}

base::Result<void> RecordingPlugin::set_state(const json::Value& value) {
    if (refuse) return base::fail(*refuse);
    state = value;
    return {};
}

}  // namespace ortle::plughost::testing
