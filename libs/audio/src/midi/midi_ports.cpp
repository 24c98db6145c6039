/*
 * Finds a MIDI port by name and words the messages shown when it is missing or won't open.
 */
#include "ortle/audio/midi/midi_ports.hpp"

#include <string>

namespace ortle::audio {

base::Result<std::size_t> choose_midi_port(std::span<const std::string> names, std::string_view wanted,
                                           std::string_view what) {
    // Exact names are tried over the whole list first, so "Synth" gets its own port even if "Synth
    // 2" is listed earlier.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) return i;
    }
    // Otherwise the first name containing `wanted` is taken, case included. An empty `wanted` is
    // contained in every name and so takes the first.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].find(wanted) != std::string::npos) return i;
    }
    std::string text(what);
    text += " \"";
    text += wanted;
    text += "\" isn't connected. Available: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += ", ";
        text += names[i];
    }
    text += '.';
    return base::fail(std::move(text));
}

std::string midi_open_error(std::string_view wanted, std::string_view error) {
    std::string text = "Could not open \"";
    text += wanted;
    text += "\": ";
    text += error;
    return text;
}

}  // namespace ortle::audio
