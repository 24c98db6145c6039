#pragma once
// `Controllers`, the managed state of the hardware controller: the map, the open MIDI input
// connections of its port (each with a ring of 4096 three-byte messages whose other end the
// controller thread drains), the target of a pending learn and the stop flag of the running
// controller thread; all behind one lock. Beside it, `FocusedDevice`: the (track, effect) pair
// that knob targets address, behind a lock of its own that is never held with the other.
//
// The map lives in `controllers.json` of the application data folder, written through the safe
// writer (a failed save leaves the old file as it was) while the lock is held.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "controllers/controller_map.hpp"
#include "controllers/controller_match.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kChooseInputFirst = "Choose the controller's MIDI input first.";

using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct ControllersCore {
    IndexedControllerMap map;
    std::vector<std::unique_ptr<audio::MidiInputPort>> connections;  // in the order opened
    std::optional<Target> learn;
    StopFlag stop;  // present while controller input is on
};

class Controllers {
public:
    // `file` is controllers.json (none: the map is neither read nor written).
    Controllers(std::shared_ptr<audio::MidiPortLayer> ports, std::optional<std::filesystem::path> file)
        : ports_(std::move(ports)), file_(std::move(file)) {}
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;
    // Stops every controller thread and waits for them.
    ~Controllers();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // The fields; reach them only while holding lock().
    ControllersCore& core() { return core_; }

    audio::MidiPortLayer& ports() { return *ports_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // Keeps a started thread until the state ends (threads end by their stop flags).
    void keep_thread(base::Thread thread);
    // Sets the current stop flag and waits for every thread started so far.
    void stop_threads();

private:
    std::shared_ptr<audio::MidiPortLayer> ports_;
    std::optional<std::filesystem::path> file_;
    std::mutex mutex_;
    ControllersCore core_;
    std::mutex threads_mutex_;
    std::vector<base::Thread> threads_;
};

// The device that knob targets address.
struct FocusedDevice {
    std::mutex mutex;
    std::optional<std::pair<std::string, std::string>> device;  // track id, effect id
};

// Stores the pair when both are given, else clears it.
void set_focused_device(FocusedDevice& focused, std::optional<std::string> track, std::optional<std::string> effect);
// A copy of the focused device, taken under its lock.
std::optional<std::pair<std::string, std::string>> focused_device(FocusedDevice& focused);

// The application data folder's "controllers.json", or none without that folder.
std::optional<std::filesystem::path> controllers_path(const Environment& environment);

// Writes the map to the file; every failure is silent and leaves the old file as it was.
// Callers hold the Controllers lock.
void save_controller_map(const Controllers& controllers, const ControllerMap& map);

// Replaces the controller input: opens the inputs of `port` (every input for "*") on new rings;
// only when that succeeds (always for "*") does it stop the old thread, close the old inputs and
// start a new "midi-controller" thread on the new rings. A port that opens nothing answers the
// open error and leaves the old inputs and thread running. None turns controller input off.
base::Result<void> connect_controller_port(App& app, Controllers& controllers, const std::optional<std::string>& port);

// The start-up step: the map from controllers.json (the default map when it is missing,
// unreadable or not a valid map; nothing said), then its port connected (a failure ignored).
void init_controllers(App& app, Controllers& controllers);

}  // namespace ortle::desktop
