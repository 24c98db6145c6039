/*
 * Keeps the hardware controller's map file, open MIDI inputs and worker threads in step. Start-up
 * reads the map and then connects the port it names, which opens the inputs, hands their ring
 * consumers to a new controller thread and records that thread in the state. Each thread has its
 * own stop flag, which is set when its inputs are replaced or turned off, but the thread is joined
 * only in `stop_threads`. The core lock and the thread list's lock are separate and are never held
 * together here.
 */
#include "controllers/controllers_state.hpp"

#include <fstream>
#include <iterator>
#include <span>

#include "app/folders.hpp"
#include "controllers/controller_thread.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

namespace {

// A controllers.json larger than this is not read (the default map is used): a map of thousands
// of bindings stays far below it.
constexpr std::uintmax_t kMaxMapFile = 16u << 20;

// A missing file makes `file_size` report an error, so it ends in the same empty result as an
// oversized or unreadable one. A file of exactly the limit is still read.
std::optional<std::string> read_map_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxMapFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set `bad`; only a real read error does, and then the
    // partial text is dropped.
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

// The threads hold references to this object, so they must be joined before its members are
// destroyed.
Controllers::~Controllers() { stop_threads(); }

void Controllers::keep_thread(base::Thread thread) {
    std::lock_guard lock(threads_mutex_);
    threads_.push_back(std::move(thread));
}

// Call this without holding `lock()`, since the mutex is not recursive, and not from a controller
// thread, which would then join itself. A second call finds an empty list and does nothing.
void Controllers::stop_threads() {
    {
        // Setting the current flag is enough: `connect_controller_port` has already set the flag
        // of any thread it replaced or turned off.
        std::lock_guard lock(mutex_);
        if (core_.stop) core_.stop->store(true);
    }
    // The list is swapped out so that the joins run with neither lock held; a thread that still
    // needs the core lock to finish its cycle can then get it.
    std::vector<base::Thread> threads;
    {
        std::lock_guard lock(threads_mutex_);
        threads.swap(threads_);
    }
    for (base::Thread& thread : threads)
        if (thread.joinable()) (void)thread.join();
}

void set_focused_device(FocusedDevice& focused, std::optional<std::string> track, std::optional<std::string> effect) {
    std::lock_guard lock(focused.mutex);
    // A track without an effect, or an effect without a track, clears the focus instead of keeping
    // half a pair.
    if (track && effect) focused.device = std::make_pair(std::move(*track), std::move(*effect));
    else focused.device.reset();
}

std::optional<std::pair<std::string, std::string>> focused_device(FocusedDevice& focused) {
    std::lock_guard lock(focused.mutex);
    return focused.device;
}

std::optional<std::filesystem::path> controllers_path(const Environment& environment) {
    std::optional<std::filesystem::path> folder = app_data_folder(environment);
    if (!folder) return std::nullopt;
    return *folder / "controllers.json";
}

void save_controller_map(const Controllers& controllers, const ControllerMap& map) {
    if (!controllers.file()) return;
    const std::string text = controller_file_text(map);
    // An error here needs no handling of its own: without the folder the write below fails too,
    // and that result is also dropped.
    std::error_code ignored;
    std::filesystem::create_directories(controllers.file()->parent_path(), ignored);
    (void)base::write_file_safely(*controllers.file(),
                                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

base::Result<void> connect_controller_port(App& app, Controllers& controllers, const std::optional<std::string>& port) {
    auto lock = controllers.lock();
    ControllersCore& core = controllers.core();
    if (!port) {
        if (core.stop) core.stop->store(true);
        core.stop.reset();
        core.connections.clear();
        return {};
    }
    const bool every = *port == "*";
    std::vector<std::string> names;
    if (every) names = audio::list_midi_inputs(controllers.ports());
    else names.push_back(*port);

    // The new inputs open beside the old ones, so that a port that fails leaves the controller
    // as it was.
    std::vector<std::unique_ptr<audio::MidiInputPort>> connections;
    ControllerRings rings;
    // Holds the last error only. It is reported for a single named port; with "*" an input that
    // fails is skipped and the others are kept.
    std::optional<std::string> failure;
    for (const std::string& name : names) {
        auto ring = audio::SpscRing<audio::LiveMidiMessage>::make(audio::kLiveMidiRingEntries);
        if (!ring) {
            failure = ring.error();
            continue;
        }
        auto connection = audio::open_midi_input(controllers.ports(), name, std::move(ring->producer));
        if (!connection) {
            failure = connection.error();
            continue;
        }
        connections.push_back(std::move(*connection));
        rings.push_back(std::move(ring->consumer));
    }
    // With "*" an empty list is accepted, so the old inputs are still replaced and a thread starts
    // with no rings.
    if (connections.empty() && !every) return base::fail(failure.value_or(std::string()));

    // The old thread keeps its own reference to this flag and owns its ring consumers, so it can
    // finish its cycle after the flag and inputs here are replaced.
    if (core.stop) core.stop->store(true);
    core.connections = std::move(connections);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    core.stop = stop;
    lock.unlock();

    auto thread = base::start_thread("midi-controller",
                                     [&app, &controllers, stop, rings = std::move(rings)]() mutable {
                                         controller_thread(app, controllers, stop, std::move(rings));
                                     });
    if (!thread) return base::fail(thread.error());
    controllers.keep_thread(std::move(*thread));
    return {};
}

void init_controllers(App& app, Controllers& controllers) {
    ControllerMap map;
    if (controllers.file()) {
        if (std::optional<std::string> text = read_map_file(*controllers.file())) {
            if (auto parsed = parse_controller_map(*text)) map = std::move(*parsed);
        }
    }
    // Copied before the map is moved away below.
    std::optional<std::string> port = map.port;
    {
        // The lock must be released before `connect_controller_port`, which takes it itself.
        auto lock = controllers.lock();
        controllers.core().map.replace(std::move(map));
    }
    if (port) (void)connect_controller_port(app, controllers, port);
}

}  // namespace ortle::desktop
