// The program ended at each point of its audio start-up: the start-up thread, the watchdog and the
// transport emitter stop while every managed state is still there, and a start-up told to stop
// does nothing more than the step it is in. The start-up is held at each of its seams (the data
// and resource folders, the device, the crash context of the new engine, the status event) until
// the program has begun to end, then let go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "fake_audio.hpp"
#include "ortle/base/fatal.hpp"
#include "ortle/base/thread.hpp"
#include "program/program.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::startup_exit_concurrency_test {
namespace {

// Where the program ends, in the order the start-up reaches the seams.
enum class EndAt { AtOnce, DataFolder, ResourceFolder, DeviceOpen, CrashContext, StatusEvent, Finished };

// A bound on each wait, so that a start-up that never gets there fails the test instead of
// hanging it.
constexpr auto kWaitBound = std::chrono::seconds(60);

bool on_startup_thread() {
    const char* name = base::this_thread_name();
    return name != nullptr && std::string_view(name) == base::thread_name_for_system("ortle-audio-start");
}

// What the start-up thread met: every seam it passed, those it passed once the end had begun,
// whether any managed state had gone by then, and whether it was let go from its hold.
class Watch {
public:
    explicit Watch(EndAt end_at) : end_at_(end_at) {}

    void watch(Audio& audio) { audio_ = &audio; }
    void state_gone() { states_gone_.fetch_add(1); }

    // Called at each seam; holds the start-up at the seam the test ends the program at until the
    // audio side is told to stop. Calls from the other audio threads are not the start-up's.
    void pass(EndAt seam, const char* call) {
        if (!on_startup_thread()) return;
        note(call);
        {
            std::lock_guard lock(mutex_);
            if (seam != end_at_ || held_) return;
            held_ = true;
        }
        held_changed_.notify_all();
        bool stopped = false;
        {
            std::unique_lock lock(audio_->loops.mutex);
            stopped = audio_->loops.wake.wait_for(lock, kWaitBound, [&] { return audio_->loops.stop; });
        }
        std::lock_guard lock(mutex_);
        let_go_ = stopped;
        gone_seen_ = gone_seen_ || states_gone_.load() > 0;
    }

    // Waits until the start-up is held at its seam; false when it did not get there.
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return held_changed_.wait_for(lock, kWaitBound, [&] { return held_; });
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> calls_after_stop() const {
        std::lock_guard lock(mutex_);
        return after_stop_;
    }
    bool gone_seen() const {
        std::lock_guard lock(mutex_);
        return gone_seen_;
    }
    bool let_go() const {
        std::lock_guard lock(mutex_);
        return let_go_;
    }

private:
    void note(const char* call) {
        bool stopping = false;
        {
            std::lock_guard lock(audio_->loops.mutex);
            stopping = audio_->loops.stop;
        }
        std::lock_guard lock(mutex_);
        calls_.emplace_back(call);
        if (stopping) after_stop_.emplace_back(call);
        gone_seen_ = gone_seen_ || states_gone_.load() > 0;
    }

    const EndAt end_at_;
    Audio* audio_ = nullptr;
    std::atomic<int> states_gone_{0};
    mutable std::mutex mutex_;
    std::condition_variable held_changed_;
    bool held_ = false;
    bool let_go_ = false;
    bool gone_seen_ = false;
    std::vector<std::string> calls_;
    std::vector<std::string> after_stop_;
};

// The crash context as the program has it: a managed state added before Audio.
class WatchedCrashContext final : public CrashContext {
public:
    explicit WatchedCrashContext(Watch& watch) : watch_(watch) {}
    ~WatchedCrashContext() override { watch_.state_gone(); }
    void set_crash_context(std::string_view, std::string_view) override { watch_.pass(EndAt::CrashContext, "crash context"); }

private:
    Watch& watch_;
};

// A managed state added after all of the program's, the first to go.
class WatchedLastState {
public:
    explicit WatchedLastState(Watch& watch) : watch_(watch) {}
    WatchedLastState(const WatchedLastState&) = delete;
    WatchedLastState& operator=(const WatchedLastState&) = delete;
    ~WatchedLastState() { watch_.state_gone(); }

private:
    Watch& watch_;
};

// The scripted opener, held at the device.
class WatchedOpener final : public EngineOpener {
public:
    WatchedOpener(Watch& watch, std::shared_ptr<testing::ScriptedOpener> scripted)
        : watch_(watch), scripted_(std::move(scripted)) {}
    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> soundfont,
                                                     const audio::DeviceSetup& setup) override {
        watch_.pass(EndAt::DeviceOpen, "device open");
        return scripted_->open(std::move(soundfont), setup);
    }
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t driver) override {
        return scripted_->devices(driver);
    }
    base::Result<std::vector<audio::InputEntry>> inputs() override { return scripted_->inputs(); }
    std::vector<std::uint8_t> drivers() override { return scripted_->drivers(); }

private:
    Watch& watch_;
    std::shared_ptr<testing::ScriptedOpener> scripted_;
};

// The windows, held at the start-up's status event; they outlive the program.
class WatchedEmitter final : public EventEmitter {
public:
    explicit WatchedEmitter(Watch& watch) : watch_(watch) {}
    void emit(std::string_view name, std::string) override {
        if (name == kAudioStatus.name) watch_.pass(EndAt::StatusEvent, "audio-status");
    }

private:
    Watch& watch_;
};

// The program's states and commands, its audio side on the watched seams.
struct EndingProgram {
    EndingProgram(Watch& watch, EventEmitter& emitter, std::shared_ptr<EngineOpener> opener,
                  const std::filesystem::path& temp)
        : app(emitter), audio(add_audio(watch, std::move(opener), temp)) {
        install_subsystems(app, commands);
        app.states().manage<WatchedLastState>(watch);
    }

    Audio& add_audio(Watch& watch, std::shared_ptr<EngineOpener> opener, const std::filesystem::path& temp) {
        auto& crash = app.states().manage<WatchedCrashContext>(watch);
        AudioServices services = testing::fake_audio_services(temp, std::move(opener), testing::kept_midi_ports(), &crash);
        const std::filesystem::path data = temp / "data" / "com.nadrel.tunvale";
        const std::filesystem::path resources = temp / "resources";
        services.data_folder = [&watch, data] {
            watch.pass(EndAt::DataFolder, "data folder");
            return std::optional(data);
        };
        services.resource_folder = [&watch, resources] {
            watch.pass(EndAt::ResourceFolder, "resource folder");
            return std::optional(resources);
        };
        return app.states().manage<Audio>(std::move(services));
    }

    App app;
    Audio& audio;
    CommandSet commands{app};
};

struct EndCase {
    EndAt end_at;
    const char* name;
};

const EndCase kEndCases[] = {
    {EndAt::AtOnce, "at once"},
    {EndAt::DataFolder, "at the data folder"},
    {EndAt::ResourceFolder, "at the resource folder"},
    {EndAt::DeviceOpen, "while the device opens"},
    {EndAt::CrashContext, "while the new engine is installed"},
    {EndAt::StatusEvent, "at the status event"},
    {EndAt::Finished, "after the start-up"},
};

TEST(ProgramEndDuringAudioStartup, TheStatesOutliveTheAudioThreadsWhereverTheEndComes) {
    for (const EndCase& end : kEndCases) {
        SCOPED_TRACE(end.name);
        base::testing::TempFolder temp("startup-exit");
        Watch watch(end.end_at);
        WatchedEmitter emitter(watch);
        auto scripted = std::make_shared<testing::ScriptedOpener>();
        scripted->answers = {audio::testing::FakeDevice{}};
        auto program = std::make_unique<EndingProgram>(watch, emitter, std::make_shared<WatchedOpener>(watch, scripted),
                                                       temp.path);
        watch.watch(program->audio);
        start_audio_threads(program->app, program->audio);
        if (end.end_at == EndAt::Finished) {
            wait_for_audio_startup(program->audio);
        } else if (end.end_at != EndAt::AtOnce) {
            EXPECT_TRUE(watch.wait_held()) << "the start-up never got there";
        }
        program.reset();

        EXPECT_FALSE(watch.gone_seen()) << "a managed state went while the start-up still ran";
        if (end.end_at == EndAt::Finished) {
            // The seams held at are the start-up's, in this order.
            EXPECT_EQ(watch.calls(), (std::vector<std::string>{"data folder", "resource folder", "resource folder",
                                                               "resource folder", "device open", "crash context",
                                                               "audio-status"}));
        } else if (end.end_at != EndAt::AtOnce) {
            EXPECT_TRUE(watch.let_go()) << "the end never told the start-up to stop";
            EXPECT_EQ(watch.calls_after_stop(), std::vector<std::string>{}) << "the start-up went on after the end began";
        }
        // An engine opened as the end began is dropped, never kept.
        for (const auto& engine : scripted->engines) EXPECT_EQ(engine->engine.use_count(), 1);
    }
}

// What the program's states are stopped and destroyed in, by a state's own account.
namespace order {
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
};
template <int N>
struct Threaded {
    explicit Threaded(Log& log) : log_(log) {}
    Threaded(const Threaded&) = delete;
    Threaded& operator=(const Threaded&) = delete;
    ~Threaded() { log_.add("destroyed " + std::to_string(N)); }
    void stop_threads() { log_.add("stopped " + std::to_string(N)); }
    Log& log_;
};
template <int N>
struct Plain {
    explicit Plain(Log& log) : log_(log) {}
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    ~Plain() { log_.add("destroyed " + std::to_string(N)); }
    Log& log_;
};
}  // namespace order

TEST(ManagedStatesEnd, StopsEveryStatesThreadsFirstThenDestroysTheLastAddedFirst) {
    order::Log log;
    {
        ManagedStates states;
        states.manage<order::Plain<1>>(log);
        states.manage<order::Threaded<2>>(log);
        states.manage<order::Plain<3>>(log);
        states.manage<order::Threaded<4>>(log);
        // A type added twice keeps its first state and its place.
        states.manage<order::Plain<1>>(log);
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"stopped 4", "stopped 2", "destroyed 4", "destroyed 3",
                                                   "destroyed 2", "destroyed 1"}));
}

}  // namespace
}  // namespace ortle::desktop::startup_exit_concurrency_test
