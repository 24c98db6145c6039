// The system's MIDI ports: the ALSA sequencer through RtMidi. RtMidi reports errors through the
// error callback set on every client, so its texts come back to us instead of being printed; a
// client is only made when the sequencer device exists, since RtMidi prints before it throws
// when it cannot open the sequencer.

#include <RtMidi.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

// The device node that open_session probes before it builds a client.
constexpr const char* kSequencer = "/dev/snd/seq";
constexpr const char* kClientName = "Tunvale";

// The last error text RtMidi reported for one client.
struct ErrorSink {
    std::string text;
};

// RtMidi calls this with the pointer given to setErrorCallback. Each report replaces the one
// before, so a caller that wants the errors of one operation clears the text first, as connect and
// send do.
void keep_error(RtMidiError::Type /*type*/, const std::string& text, void* sink) {
    static_cast<ErrorSink*>(sink)->text = text;
}

// A client of the sequencer with its error sink; the sink outlives the client.
template <class Client>
struct PortSession {
    // Declared before the client on purpose: members are destroyed in reverse order, so a report
    // made while the client closes still has a text to write to.
    ErrorSink errors;
    std::unique_ptr<Client> client;
};

// Makes a client that has no port open yet. The session lives on the heap, so the address of its
// sink, which RtMidi keeps, stays the same when the unique_ptr is moved into a port object.
template <class Client>
base::Result<std::unique_ptr<PortSession<Client>>> open_session() {
    if (::access(kSequencer, R_OK | W_OK) != 0) {
        // Copied at once, because building the message below may change errno.
        const int error = errno;
        return base::fail(std::string("the ALSA sequencer is not available (") + kSequencer + ": " +
                          std::strerror(error) + ")");
    }
    auto session = std::make_unique<PortSession<Client>>();
    try {
        // The error callback can't be set before the client exists, so a failure in the
        // constructor arrives as an exception and is turned into a Result here.
        session->client = std::make_unique<Client>(RtMidi::LINUX_ALSA, kClientName);
    } catch (const RtMidiError& error) {
        return base::fail(error.getMessage());
    } catch (const std::exception& error) {
        return base::fail(error.what());
    }
    session->client->setErrorCallback(&keep_error, &session->errors);
    return session;
}

// Uses a short-lived client of its own. A name's place in the list is the index that open_output
// and open_input take; without a sequencer the list is empty, not an error.
template <class Client>
std::vector<std::string> port_names() {
    std::vector<std::string> names;
    auto session = open_session<Client>();
    if (!session) return names;
    Client& client = *(*session)->client;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(client.getPortName(i));
    return names;
}

// Opens port `index` on the session's client under `connection`; the layer's text on failure.
template <class Client>
base::Result<void> connect(PortSession<Client>& session, std::size_t index, std::string_view connection) {
    session.errors.text.clear();
    try {
        session.client->openPort(static_cast<unsigned>(index), std::string(connection));
    } catch (const RtMidiError& error) {
        return base::fail(error.getMessage());
    }
    // With the callback installed, a failed openPort may return without throwing, so the port's
    // state decides. A text reported while the port did open is not treated as a failure.
    if (!session.client->isPortOpen()) {
        return base::fail(session.errors.text.empty() ? std::string("the port could not be opened") : session.errors.text);
    }
    return {};
}

// Owns the session of one open port. The destructor uses the client unchecked, so the session
// passed in must not be null.
class RtOutputPort final : public MidiOutputPort {
public:
    explicit RtOutputPort(std::unique_ptr<PortSession<RtMidiOut>> session) : session_(std::move(session)) {}
    ~RtOutputPort() override { session_->client->closePort(); }

    base::Result<void> send(std::span<const std::uint8_t> bytes) override {
        // Without this, an error left from an earlier message would make this one fail too.
        session_->errors.text.clear();
        try {
            session_->client->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError& error) {
            return base::fail(error.getMessage());
        }
        if (!session_->errors.text.empty()) return base::fail(session_->errors.text);
        return {};
    }

    void reset() override {
        // Controller 123 (all notes off) goes to each of the 16 channels; channel 9, for example,
        // gets the bytes B9 7B 00. A failed send is ignored so that the remaining channels still
        // get theirs.
        for (std::uint8_t channel = 0; channel < 16; ++channel) {
            const std::array<std::uint8_t, 3> all_notes_off{static_cast<std::uint8_t>(0xB0 | channel), 123, 0};
            (void)send(all_notes_off);
        }
    }

private:
    std::unique_ptr<PortSession<RtMidiOut>> session_;
};

// Called by RtMidi for each incoming message. The span points into RtMidi's own vector, so the
// handler must copy what it wants to keep. The cast is right only because open_input passes a
// plain MidiInputHandler pointer.
void deliver(double /*stamp*/, std::vector<unsigned char>* message, void* handler) {
    if (message == nullptr) return;
    static_cast<MidiInputHandler*>(handler)->message(std::span<const std::uint8_t>(message->data(), message->size()));
}

class RtInputPort final : public MidiInputPort {
public:
    RtInputPort(std::unique_ptr<MidiInputHandler> handler, std::unique_ptr<PortSession<RtMidiIn>> session)
        : handler_(std::move(handler)), session_(std::move(session)) {}
    ~RtInputPort() override {
        session_->client->closePort();
        session_->client->cancelCallback();
        session_.reset();  // the client's thread ends before the handler goes
    }

private:
    // The client holds a raw pointer to this object, so it has to live at least as long as the
    // session.
    std::unique_ptr<MidiInputHandler> handler_;
    std::unique_ptr<PortSession<RtMidiIn>> session_;
};

class RtMidiPorts final : public MidiPortLayer {
public:
    std::vector<std::string> output_names() override { return port_names<RtMidiOut>(); }
    std::vector<std::string> input_names() override { return port_names<RtMidiIn>(); }

    base::Result<std::unique_ptr<MidiOutputPort>> open_output(std::size_t index, std::string_view connection) override {
        ORTLE_TAKE(session, open_session<RtMidiOut>());
        ORTLE_TRY(connect(*session, index, connection));
        return std::unique_ptr<MidiOutputPort>(std::make_unique<RtOutputPort>(std::move(session)));
    }

    base::Result<std::unique_ptr<MidiInputPort>> open_input(std::size_t index, std::string_view connection,
                                                            std::unique_ptr<MidiInputHandler> handler) override {
        ORTLE_TAKE(session, open_session<RtMidiIn>());
        RtMidiIn& client = *session->client;
        // Leaves out system exclusive, timing and active sensing messages.
        client.ignoreTypes(true, true, true);
        // Set before the port opens, so the first message already reaches the handler. Moving the
        // unique_ptr later doesn't move the handler itself, so the raw pointer stays valid.
        client.setCallback(&deliver, handler.get());
        if (auto connected = connect(*session, index, connection); !connected) {
            // The handler is dropped on this path, so the client must stop pointing at it first.
            client.cancelCallback();
            return base::fail(std::move(connected.error()));
        }
        return std::unique_ptr<MidiInputPort>(std::make_unique<RtInputPort>(std::move(handler), std::move(session)));
    }
};

}  // namespace

std::shared_ptr<MidiPortLayer> system_midi_ports() { return std::make_shared<RtMidiPorts>(); }

}  // namespace ortle::audio
