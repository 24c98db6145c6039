#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/crash.hpp"
#include "app/crash_marker.hpp"
#include "app/lifecycle.hpp"
#include "recording_emitter.hpp"
#include "recording_windows.hpp"
#include "temp_folder.hpp"

namespace lifecycle_test {

using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;
namespace fs = std::filesystem;

namespace {

struct Started {
    ortle::base::testing::TempFolder temp{"lifecycle"};
    dt::RecordingEmitter events;
    fs::path data = temp.path / "data";
    fs::path folder = data / "com.nadrel.tunvale";
    fs::path marker = folder / "running.marker";
    App app{events, AppPlatform{{}, Environment::of({{"XDG_DATA_HOME", data.string()}}), nullptr}};
    AppHandleSlot slot;
    // The set-up hook sends the process's crash reports to `folder`: nowhere once it goes, so that
    // a later test of the process does not make it again.
    ~Started() { forget_crash_report_folder(); }

    bool unexpected_exit() {
        auto* state = app.states().find<UnexpectedExit>();
        EXPECT_NE(state, nullptr);
        return state && *state->value.lock();
    }
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Lifecycle, TheHookRunsItsStepsInOrderAndAFailingStepStopsNothing) {
    Started s;
    std::vector<std::string> order;
    Lifecycle life;
    // Set out of order: the places decide the order, not the order of setting.
    life.set(SetupStep::PacksThread, [&](App& app) {
        order.push_back("8");
        EXPECT_EQ(s.slot.get(), nullptr);  // the handle is filled after the last step
        EXPECT_NE(app.states().find<UnexpectedExit>(), nullptr);
    });
    life.set(SetupStep::AudioThreads, [&](App&) {
        order.push_back("3");
        EXPECT_TRUE(fs::exists(s.marker));
    });
    life.set(SetupStep::Packs, [&](App&) {
        order.push_back("4");
        throw std::runtime_error("packs failed");
    });
    life.set(SetupStep::Plugins, [&](App&) { order.push_back("5"); });
    life.set(SetupStep::Recovery, [&](App&) { order.push_back("6"); });
    life.set(SetupStep::Controllers, [&](App&) { order.push_back("7"); });
    life.setup_app(s.app, s.slot);
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(s.slot.get(), &s.app);
}

TEST(Lifecycle, TheExitStepsRunInOrderAroundTheMarkerEvenWhenOneFails) {
    Started s;
    std::vector<std::string> order;
    Lifecycle life;
    life.set(ExitStep::StopPluginScan, [&](App&) { order.push_back("plugin scan"); });
    life.set(ExitStep::StopAsk, [&](App&) { order.push_back("ask"); });
    life.set(ExitStep::StopHub, [&](App&) {
        order.push_back(fs::exists(s.marker) ? "hub, marker still there" : "hub");
    });
    life.set(ExitStep::RecoveryCleanExit, [&](App&) {
        order.push_back(fs::exists(s.marker) ? "recovery, marker still there" : "recovery");
        throw std::runtime_error("recovery failed");
    });
    life.setup_app(s.app, s.slot);
    life.on_exit(s.app);
    EXPECT_EQ(order, (std::vector<std::string>{"recovery, marker still there", "hub", "ask", "plugin scan"}));
    EXPECT_FALSE(fs::exists(s.marker));
}

TEST(Lifecycle, AMarkerLeftByTheLastRunIsAnUnexpectedExit) {
    Started s;
    Lifecycle life;
    life.setup_app(s.app, s.slot);
    EXPECT_FALSE(s.unexpected_exit());
    EXPECT_EQ(read(s.marker), "0.1.0");

    // The run was killed: no exit step ran, the marker stays.
    Started next;
    fs::create_directories(next.folder);
    std::ofstream(next.marker) << "0.1.0";
    life.setup_app(next.app, next.slot);
    EXPECT_TRUE(next.unexpected_exit());
    EXPECT_EQ(read(next.marker), "0.1.0");
}

TEST(Lifecycle, WithoutAnApplicationDataFolderNoMarkerIsWrittenAndTheStartGoesOn) {
    dt::RecordingEmitter events;
    App app(events, AppPlatform{{}, Environment::of({}), nullptr});
    AppHandleSlot slot;
    bool later_step = false;
    Lifecycle life;
    life.set(SetupStep::Recovery, [&](App&) { later_step = true; });
    life.setup_app(app, slot);
    ASSERT_NE(app.states().find<UnexpectedExit>(), nullptr);
    EXPECT_FALSE(*app.states().find<UnexpectedExit>()->value.lock());
    EXPECT_TRUE(later_step);
    life.on_exit(app);
}

TEST(Lifecycle, AMarkerThatCannotBeWrittenIsNoReasonToStop) {
    Started s;
    // A folder where the marker would be: it cannot be replaced by a file.
    fs::create_directories(s.marker);
    Lifecycle life;
    life.setup_app(s.app, s.slot);
    EXPECT_TRUE(s.unexpected_exit());
    EXPECT_TRUE(fs::is_directory(s.marker));
    EXPECT_EQ(s.slot.get(), &s.app);
}

TEST(Lifecycle, EventsSentThroughTheHandleBeforeItIsFilledAreDropped) {
    constexpr auto kStamp = declare_event<int>("stamp");
    Started s;
    s.slot.emit(kStamp, 1);
    Lifecycle().setup_app(s.app, s.slot);
    s.slot.emit(kStamp, 2);
    EXPECT_EQ(s.events.events(), (std::vector<dt::RecordedEvent>{{"stamp", "2"}}));

    // The first handle stays.
    dt::RecordingEmitter other_events;
    App other(other_events);
    EXPECT_FALSE(s.slot.fill(other));
    EXPECT_EQ(s.slot.get(), &s.app);
}

TEST(Lifecycle, DestroyingMainClosesTheScoreAndPluginWindowsButNotTheMixer) {
    struct Case {
        std::string label;
        WindowEvent event;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"main", WindowEvent::Destroyed, {"destroy arrangement", "destroy plugin-browser"}},
        {"main", WindowEvent::Other, {}},
        {"arrangement", WindowEvent::Destroyed, {}},
        {"Main", WindowEvent::Destroyed, {}},
    };
    for (const auto& c : cases) {
        dt::RecordingWindows windows({"main", "arrangement", "mixer", "plugin-browser"});
        close_side_windows(windows, c.label, c.event);
        EXPECT_EQ(windows.calls(), c.calls) << c.label;
        if (!c.calls.empty()) {
            EXPECT_EQ(windows.open(), (std::set<std::string, std::less<>>{"main", "mixer"}));
        }
    }
    // Side windows that are not there: asked for, nothing else happens.
    dt::RecordingWindows alone({"main"});
    close_side_windows(alone, "main", WindowEvent::Destroyed);
    EXPECT_EQ(alone.open(), (std::set<std::string, std::less<>>{"main"}));
}

}  // namespace lifecycle_test
