#pragma once
// The JACK host: one device, the JACK server this process reaches (JACK_DEFAULT_SERVER, else
// "default"), named "JACK (<server>)". It never starts a server. Its streams are JACK clients of
// their own ("Tunvale output", "Tunvale input") whose ports are connected to the server's
// physical ports in order; a requested block size is set as the server's buffer size. A change
// of the server's buffer size or rate, or the server's end, is reported as the device lost.

#include <string>

#include "ortle/audio/device/audio_device.hpp"

namespace ortle::audio {

// The host when a JACK server answers; otherwise why not (a sentence without "JACK: ").
base::Result<HostPtr> jack_host();

// Whether a JACK server answers now.
bool jack_server_answers();

// The server's name as this process addresses it.
std::string jack_server_name();

}  // namespace ortle::audio
