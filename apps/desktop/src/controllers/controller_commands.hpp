#pragma once
// The controller commands (all synchronous): controller_map, controller_set_port,
// controller_bind, controller_learn and controller_focus_device, with the bodies they run.

#include <optional>
#include <string>

#include "app/app.hpp"
#include "controllers/controller_map.hpp"
#include "controllers/controllers_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// A copy of the map.
ControllerMap controller_map_body(Controllers& controllers);
// Connects the port; on success stores it, saves the map and answers it. The open error, with
// the old port, file and input kept, otherwise.
base::Result<ControllerMap> controller_set_port_body(App& app, Controllers& controllers, std::optional<std::string> port);
// Binds (or, without a control, unbinds) the target, saves the map even when nothing changed,
// and answers it.
ControllerMap controller_bind_body(Controllers& controllers, const Target& target, const std::optional<Control>& control);
// Sets or clears the learn target; a target while controller input is off is refused with
// "Choose the controller's MIDI input first.".
base::Result<void> controller_learn_body(Controllers& controllers, std::optional<Target> target);

// Adds the Controllers and FocusedDevice states (on the MIDI ports given and controllers.json of
// the application data folder) and registers the five commands.
void register_controller_commands(App& app, CommandSet& commands, std::shared_ptr<audio::MidiPortLayer> ports);

}  // namespace ortle::desktop
