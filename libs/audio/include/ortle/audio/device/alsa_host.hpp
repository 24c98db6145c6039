#pragma once
// The ALSA host: the PCMs ALSA's name hints list, with "default" first. Virtual PCMs (default,
// pipewire, pulse, and any PCM that takes more channels than a card has) convert nearly any
// format, so they are listed mono and stereo at 44.1–96 kHz; a card's PCM lists what its
// hardware parameters allow. Each stream runs on a named thread of its own ("ortle-alsa-out",
// "ortle-alsa-in"); a dropout (-EPIPE) is counted and the PCM prepared again, a vanished
// device (-ENODEV) is reported lost.

#include "ortle/audio/device/audio_device.hpp"

namespace ortle::audio {

HostPtr alsa_host();

}  // namespace ortle::audio
