#include "midi_input/play_along_switch.hpp"

#include <string>

namespace ortle::desktop {

base::Result<void> set_midi_play_along(MidiInput& input, bool on) {
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    if (!core.selection) return base::fail(std::string(kChooseMidiInputForPlayAlong));
    audio::MidiInputFlags& flags = *core.selection->input.flags;
    // The step thread sees its flag off at its next tick and ends; what it left in the ring
    // goes to the game from now on.
    if (on) flags.step_entry.store(false);
    flags.capture.store(on);
    return {};
}

}  // namespace ortle::desktop
