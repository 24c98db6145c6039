/*
 * Offers a running JACK server as an audio host with a single device, and holds the connection
 * helpers the JACK streams also use. The host and device objects keep no state: a query for
 * configurations or channel names opens a short-lived client, copies what the server reports into
 * ServerFacts, and closes the client again. Answers therefore follow the server as it is at that
 * moment, and a server that has stopped shows up as a failed query. Building a stream goes to
 * open_jack_stream, which makes a client of its own.
 */
#include "ortle/audio/device/jack_host.hpp"

#include <jack/jack.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "device/jack_client.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::audio {

namespace device_detail {

namespace {

// JACK prints every refused connection itself; the host reports them as values instead.
void quiet(const char*) {}

// JACK's message handlers are process-wide, so they are set once, however many threads open
// clients. open_jack_client calls this before connecting, so that even the first refusal prints
// nothing.
void keep_jack_quiet() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    });
}

// The status is a set of bits and several may be on together, so the order of the tests picks the
// text. For example, 0x11 is the general JackFailure bit plus JackServerFailed and gives "no JACK
// server is running", while 0x21 matches none of the tests and is printed as a number.
std::string refusal_text(jack_status_t status) {
    if ((status & JackServerFailed) != 0) return "no JACK server is running";
    if ((status & JackVersionError) != 0) return "the JACK server speaks another protocol version";
    if ((status & JackShmFailure) != 0) return "JACK's shared memory is not available";
    if ((status & JackInitFailure) != 0) return "the JACK client could not be set up";
    return base::fill("the JACK server refused the connection (status 0x{:x})", static_cast<unsigned>(status));
}

}  // namespace

base::Result<JackClient> open_jack_client(const char* name) {
    keep_jack_quiet();
    jack_status_t status{};
    // Without JackUseExactName the server may alter a name already in use, so clients opened with
    // the same name can coexist.
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr) return base::fail(refusal_text(status));
    return JackClient(client);
}

std::vector<std::string> physical_ports(jack_client_t* client, bool playback) {
    std::vector<std::string> names;
    // JACK names a direction from the port's own side: a physical playback port receives sound, so
    // it is an input, and a capture port is an output.
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | (playback ? JackPortIsInput : JackPortIsOutput));
    if (ports == nullptr) return names;
    for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
    // The array belongs to the caller and must go back through jack_free; the names have been
    // copied by now.
    jack_free(static_cast<void*>(ports));
    return names;
}

}  // namespace device_detail

namespace {

using device_detail::JackClient;

// What the server runs at and offers, read through a short-lived client.
struct ServerFacts {
    std::uint32_t rate = 0;
    std::uint32_t buffer = 0;
    std::vector<std::string> playback;
    std::vector<std::string> capture;
    std::vector<std::string> capture_names;  // first alias of each capture port, "" for none
};

// Everything is copied into strings and numbers, because the client and its port handles are gone
// when this returns. A refused connection is passed on as the error.
base::Result<ServerFacts> server_facts() {
    ORTLE_TAKE(client, device_detail::open_jack_client("Tunvale probe"));
    ServerFacts facts;
    facts.rate = jack_get_sample_rate(client.get());
    facts.buffer = jack_get_buffer_size(client.get());
    facts.playback = device_detail::physical_ports(client.get(), true);
    facts.capture = device_detail::physical_ports(client.get(), false);
    const int size = jack_port_name_size();
    // JACK writes up to two aliases into buffers the caller supplies, each at least
    // jack_port_name_size() long. The same pair is reused for all ports.
    std::vector<char> first(static_cast<std::size_t>(size) + 1), second(static_cast<std::size_t>(size) + 1);
    for (const std::string& port_name : facts.capture) {
        std::string alias;
        if (jack_port_t* port = jack_port_by_name(client.get(), port_name.c_str()); port != nullptr) {
            char* aliases[2] = {first.data(), second.data()};
            if (jack_port_get_aliases(port, aliases) > 0) alias = aliases[0];
        }
        // Pushed even when empty, so that capture_names[i] stays the name of capture[i].
        facts.capture_names.push_back(base::decode_utf8_lossy(alias));
    }
    return facts;
}

class JackDevice final : public AudioDevice {
public:
    base::Result<std::string> name() const override {
        return base::fill("JACK ({})", base::decode_utf8_lossy(jack_server_name()));
    }

    base::Result<std::vector<ConfigRange>> output_configs() const override { return configs(true); }
    base::Result<std::vector<ConfigRange>> input_configs() const override { return configs(false); }
    base::Result<StreamConfig> default_output_config() const override { return default_config(true); }
    base::Result<StreamConfig> default_input_config() const override { return default_config(false); }

    std::vector<std::string> input_channel_names(std::uint16_t count) const override {
        auto facts = server_facts();
        // Without a server the list is empty rather than `count` blank names.
        if (!facts) return {};
        std::vector<std::string> names;
        for (std::uint16_t i = 0; i < count; ++i) {
            // The result has exactly `count` entries: asking for 4 with 2 capture ports gives two
            // aliases and two empty strings.
            names.push_back(i < facts->capture_names.size() ? facts->capture_names[i] : std::string());
        }
        return names;
    }

    base::Result<std::unique_ptr<AudioStream>> build_output_stream(
        const StreamConfig& config, std::unique_ptr<StreamCallback> callback) override {
        return device_detail::open_jack_stream(true, config, std::move(callback));
    }
    base::Result<std::unique_ptr<AudioStream>> build_input_stream(const StreamConfig& config,
                                                                  std::unique_ptr<StreamCallback> callback) override {
        return device_detail::open_jack_stream(false, config, std::move(callback));
    }

private:
    // A stream's channel count: the server's physical ports of that direction; an output keeps
    // a stereo pair even when the server has no physical playback port.
    static std::uint16_t channels_of(const ServerFacts& facts, bool playback) {
        // For playback, 0 ports give 2 channels, 8 give 8 and 300 are capped at 256. For capture,
        // 0 stays 0, which the callers treat as no input. The cap also keeps the cast to 16 bits
        // lossless.
        const std::size_t ports = playback ? facts.playback.size() : facts.capture.size();
        const std::size_t channels = playback ? std::max<std::size_t>(ports, 2) : ports;
        return static_cast<std::uint16_t>(std::min<std::size_t>(channels, 256));
    }

    base::Result<std::vector<ConfigRange>> configs(bool playback) const {
        ORTLE_TAKE(facts, server_facts());
        const std::uint16_t channels = channels_of(facts, playback);
        // No capture ports means success with an empty list here, whereas default_config reports
        // an error because it has no configuration to return.
        if (channels == 0) return std::vector<ConfigRange>{};
        // The lowest and highest rate are both the server's own, since a stream at another rate is
        // refused when built. The buffer size is a range, since a stream may ask the server to
        // change it.
        return std::vector<ConfigRange>{ConfigRange{channels, facts.rate, facts.rate, SampleFormat::f32,
                                                    std::pair{device_detail::kJackMinBuffer,
                                                              device_detail::kJackMaxBuffer}}};
    }

    base::Result<StreamConfig> default_config(bool playback) const {
        ORTLE_TAKE(facts, server_facts());
        const std::uint16_t channels = channels_of(facts, playback);
        if (channels == 0) return base::fail("the JACK server has no capture ports");
        // Uses the server's current buffer size, so opening a stream with this configuration asks
        // for no change while the server keeps that size.
        return StreamConfig{channels, facts.rate, SampleFormat::f32, facts.buffer};
    }
};

class JackHost final : public AudioHost {
public:
    base::Result<std::vector<DevicePtr>> output_devices() const override {
        // Listing succeeds without contacting the server; connection errors come from the device's
        // own queries.
        return std::vector<DevicePtr>{std::make_shared<JackDevice>()};
    }
    base::Result<std::vector<DevicePtr>> input_devices() const override {
        return std::vector<DevicePtr>{std::make_shared<JackDevice>()};
    }
    DevicePtr default_output_device() const override { return std::make_shared<JackDevice>(); }
    DevicePtr default_input_device() const override { return std::make_shared<JackDevice>(); }
};

}  // namespace

std::string jack_server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    // A variable that is set but empty counts as unset.
    return name != nullptr && *name != '\0' ? std::string(name) : std::string("default");
}

// The client is a temporary, closed again before this returns.
bool jack_server_answers() { return static_cast<bool>(device_detail::open_jack_client("Tunvale probe")); }

base::Result<HostPtr> jack_host() {
    // Opened just to prove that a server answers, and closed on return; the host itself holds no
    // connection.
    auto client = device_detail::open_jack_client("Tunvale probe");
    if (!client) return base::fail(std::move(client).error());
    return HostPtr(std::make_shared<JackHost>());
}

}  // namespace ortle::audio
