/*
 * Keeps one mutex-guarded log of what happens at in-memory MIDI ports and lets a test push bytes
 * into the open inputs. The ports handed out hold a reference back to the layer and log through
 * `add`, which also wakes `wait_for`. An input port owns its handler, while the layer keeps a
 * plain pointer to it for `deliver` until the port is destroyed. The layer must therefore outlive
 * the ports it opened.
 */
#include "fake_midi_ports.hpp"

#include <time.h>

#include <fmt/format.h>

namespace ortle::audio::testing {
namespace {

std::uint64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

// An empty span gives an empty string, so a send of no bytes is logged as "send " with the
// trailing space.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += fmt::format("{:02X}", b);
    }
    return text;
}

class FakeOutput final : public MidiOutputPort {
public:
    explicit FakeOutput(FakeMidiPorts& ports) : ports_(ports) {}
    ~FakeOutput() override { ports_.add({"close", {}, now_ns()}); }
    base::Result<void> send(std::span<const std::uint8_t> bytes) override {
        // The instant is taken before the hex text is built, so formatting time does not count in
        // it.
        const std::uint64_t at = now_ns();
        ports_.add({"send " + hex_bytes(bytes), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), at});
        return {};
    }
    void reset() override { ports_.add({"reset", {}, now_ns()}); }

private:
    FakeMidiPorts& ports_;
};

class FakeInput final : public MidiInputPort {
public:
    FakeInput(FakeMidiPorts& ports, std::unique_ptr<MidiInputHandler> handler)
        : ports_(ports), handler_(std::move(handler)) {}
    ~FakeInput() override {
        {
            // The handler is unregistered under the lock before handler_ is freed, so a delivery
            // on another thread either finishes first or no longer finds it. The inner scope ends
            // before `add`, which locks the same non-recursive mutex.
            std::lock_guard lock(ports_.mutex_);
            std::erase_if(ports_.inputs_, [&](const FakeMidiPorts::OpenInput& i) { return i.handler == handler_.get(); });
        }
        ports_.add({"close input", {}, now_ns()});
    }

private:
    FakeMidiPorts& ports_;
    std::unique_ptr<MidiInputHandler> handler_;
};

base::Result<std::unique_ptr<MidiOutputPort>> FakeMidiPorts::open_output(std::size_t index,
                                                                        std::string_view connection) {
    if (spec_.refuse_open) return base::fail(*spec_.refuse_open);
    add({"open " + spec_.outputs.at(index) + " as " + std::string(connection), {}, now_ns()});
    return std::unique_ptr<MidiOutputPort>(std::make_unique<FakeOutput>(*this));
}

base::Result<std::unique_ptr<MidiInputPort>> FakeMidiPorts::open_input(std::size_t index, std::string_view connection,
                                                                      std::unique_ptr<MidiInputHandler> handler) {
    if (spec_.refuse_open) return base::fail(*spec_.refuse_open);
    add({"open input " + spec_.inputs.at(index) + " as " + std::string(connection), {}, now_ns()});
    std::lock_guard lock(mutex_);
    // The raw pointer is read before the handler is moved into the port; moving a unique_ptr
    // leaves the object where it is, so the pointer stays good.
    inputs_.push_back({spec_.inputs.at(index), handler.get()});
    return std::unique_ptr<MidiInputPort>(std::make_unique<FakeInput>(*this, std::move(handler)));
}

void FakeMidiPorts::add(FakeMidiEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

std::vector<std::string> FakeMidiPorts::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.line);
    return out;
}

std::vector<FakeMidiEvent> FakeMidiPorts::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::uint8_t> FakeMidiPorts::sent_bytes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    for (const auto& e : events_) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

bool FakeMidiPorts::wait_for(const std::string& line) const {
    std::unique_lock lock(mutex_);
    // The whole log is searched at every wake-up, so a line logged before the call counts too, and
    // the wait then returns at once.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const auto& e : events_) {
            if (e.line == line) return true;
        }
        return false;
    });
}

bool FakeMidiPorts::deliver(std::span<const std::uint8_t> bytes) {
    // The handler runs with mutex_ held, which keeps its port from being closed under it; a
    // handler that calls back into this object, or sends on one of its outputs, would deadlock.
    std::lock_guard lock(mutex_);
    if (inputs_.empty()) return false;
    inputs_.back().handler->message(bytes);
    return true;
}

bool FakeMidiPorts::deliver_to(const std::string& port, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    for (const OpenInput& input : inputs_) {
        if (input.port != port) continue;
        input.handler->message(bytes);
        return true;
    }
    return false;
}

bool FakeMidiPorts::input_open() const {
    std::lock_guard lock(mutex_);
    return !inputs_.empty();
}

std::size_t FakeMidiPorts::open_inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_.size();
}

}  // namespace ortle::audio::testing
