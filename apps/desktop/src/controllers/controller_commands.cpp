/*
 * Reads and changes the controller map, which links controls to targets, and arms the learning of
 * a new link. The map and the learn target live in the shared Controllers state, and the bodies
 * touch them only under its lock. A change to the port or a binding is saved before the lock is
 * released, and the whole map is returned so the caller can show the new state. Registration
 * creates that state first, then declares the handlers that use it.
 */
#include "controllers/controller_commands.hpp"

#include <utility>

#include "dispatch/handler.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

// Returns a copy made while the lock is still held, so the caller can read it freely while others
// change the map.
ControllerMap controller_map_body(Controllers& controllers) {
    auto lock = controllers.lock();
    return controllers.core().map.current();
}

base::Result<ControllerMap> controller_set_port_body(App& app, Controllers& controllers, std::optional<std::string> port) {
    // Connects before this function takes the lock. A failure returns here, so the map and its
    // saved file keep the old port.
    ORTLE_TRY(connect_controller_port(app, controllers, port));
    auto lock = controllers.lock();
    IndexedControllerMap& map = controllers.core().map;
    // The port is moved from here on; later lines must read it from the map.
    map.set_port(std::move(port));
    save_controller_map(controllers, map.current());
    return map.current();
}

// The control is optional and is handed to bind as it is, absent or not.
ControllerMap controller_bind_body(Controllers& controllers, const Target& target, const std::optional<Control>& control) {
    auto lock = controllers.lock();
    IndexedControllerMap& map = controllers.core().map;
    map.bind(control, target);
    // Saving under the lock keeps the files in the order of the changes: a slower, older save
    // cannot land after a newer one.
    save_controller_map(controllers, map.current());
    return map.current();
}

base::Result<void> controller_learn_body(Controllers& controllers, std::optional<Target> target) {
    auto lock = controllers.lock();
    ControllersCore& core = controllers.core();
    // Learning needs an input, shown by core.stop being set. A call without a target passes even
    // with no input, so learning can be cancelled at any time.
    if (target && !core.stop) return base::fail(std::string(kChooseInputFirst));
    // Replaces any earlier target, so one target at most is waiting; an absent one clears it. This
    // is not saved, unlike a binding.
    core.learn = std::move(target);
    return {};
}

// Call once at start-up with the app whose states the handlers will use. The caller may supply its
// own port layer; a null one selects the system's MIDI ports.
void register_controller_commands(App& app, CommandSet& commands, std::shared_ptr<audio::MidiPortLayer> ports) {
    if (!ports) ports = audio::system_midi_ports();
    // Takes over the port layer, so ports is empty after this line.
    app.states().manage<Controllers>(std::move(ports), controllers_path(app.environment()));
    app.states().manage<FocusedDevice>();
    declare(commands, {"controller_map", Sync, Family::MidiInput, Plain},
            make_handler([](Controllers& controllers) { return controller_map_body(controllers); },
                         state<Controllers>("controllers")));
    declare(commands, {"controller_set_port", Sync, Family::MidiInput, Plain},
            make_handler(
                [](App& app, Controllers& controllers, std::optional<std::string> port) {
                    return controller_set_port_body(app, controllers, std::move(port));
                },
                app_handle(), state<Controllers>("controllers"), opt<std::string>("port")));
    // The target is required while the control may be left out, which is why they are bound with
    // arg and opt.
    declare(commands, {"controller_bind", Sync, Family::MidiInput, Plain},
            make_handler(
                [](Controllers& controllers, Target target, std::optional<Control> control) {
                    return controller_bind_body(controllers, target, control);
                },
                state<Controllers>("controllers"), arg<Target>("target"), opt<Control>("control")));
    declare(commands, {"controller_learn", Sync, Family::MidiInput, Plain},
            make_handler(
                [](Controllers& controllers, std::optional<Target> target) {
                    return controller_learn_body(controllers, std::move(target));
                },
                state<Controllers>("controllers"), opt<Target>("target")));
    // Works on FocusedDevice alone and does not take the controllers' lock here. Track and effect
    // are each optional and are passed on together, so one call sets both.
    declare(
        commands, {"controller_focus_device", Sync, Family::MidiInput, Plain},
        make_handler(
            [](FocusedDevice& focused, std::optional<std::string> track, std::optional<std::string> effect) {
                set_focused_device(focused, std::move(track), std::move(effect));
            },
            state<FocusedDevice>("focused"), opt<std::string>("track"), opt<std::string>("effect")));
}

}  // namespace ortle::desktop
