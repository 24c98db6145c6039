#pragma once
// What the JACK host and its streams share: clients that never start a server, and the texts
// of a refused connection.

#include <jack/jack.h>

#include <memory>
#include <string>
#include <vector>

#include "ortle/audio/device/audio_device.hpp"

namespace ortle::audio::device_detail {

struct ClientCloser {
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};
using JackClient = std::unique_ptr<jack_client_t, ClientCloser>;

// A client of the server, or the sentence why none could be made.
base::Result<JackClient> open_jack_client(const char* name);

// The server's physical ports that take playback (`playback`) or give capture, in its order.
std::vector<std::string> physical_ports(jack_client_t* client, bool playback);

// Buffer sizes a JACK server can be set to.
inline constexpr std::uint32_t kJackMinBuffer = 16;
inline constexpr std::uint32_t kJackMaxBuffer = 8192;

// A stream of `config` as a new client; the ports are connected once it starts.
base::Result<std::unique_ptr<AudioStream>> open_jack_stream(bool playback, const StreamConfig& config,
                                                            std::unique_ptr<StreamCallback> callback);

}  // namespace ortle::audio::device_detail
