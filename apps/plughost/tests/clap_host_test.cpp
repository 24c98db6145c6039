// CLAP hosting against the probe plug-in (clap_probe_plugin/, loaded in this process and asked
// what the host did) and against plug-ins made by Debian's DPF CLAP wrapper.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "alloc_counter.hpp"
#include "clap_host/clap_plugin.hpp"
#include "clap_host/clap_presets.hpp"
#include "clap_probe.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "scan/loaders.hpp"
#include "served_host.hpp"
#include "temp_folder.hpp"
#include "win/run_loop.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;

#ifdef TUNVALE_TEST_CLAP
// Without the build's definition the folder is empty, and that is what the fixtures test in SetUp
// to skip instead of failing.
const std::string clap_dir = TUNVALE_TEST_CLAP;
#else
const std::string clap_dir;
#endif
// Built from clap_dir when the program starts. Objects at namespace scope are initialised in the
// order they stand in a file, so this line has to stay below clap_dir.
const std::string probe_path = clap_dir + "/probe.clap";
// The first class the probe lists, so a load that names no class ends up with this one. It is an
// effect with a side chain; the other is an instrument.
constexpr const char* id_a = "org.tunvale.tests.probe-a";
constexpr const char* id_b = "org.tunvale.tests.probe-b";

// The declarations the host and the probe share: ours (what 1.2 added) and the 1.1 ones from
// dpf-source's headers that the host relies on, laid out as the standard's C structures are on
// x86-64.
#define CLAP_LAYOUT(type, size, offsets)         \
    static_assert(sizeof(type) == (size), #type); \
    static_assert(offsets, #type " offsets")
CLAP_LAYOUT(clap_version_t, 12, true);
// The 12-byte version is padded to 16 because a pointer follows. Nine pointers of 8 bytes then
// give 16 + 72 = 88, with get_extension the sixth of them at 56 and request_callback the last at
// 80. A member added or swapped on one side would make a plug-in call the wrong function.
CLAP_LAYOUT(clap_host_t, 88, offsetof(clap_host_t, host_data) == 16 && offsetof(clap_host_t, get_extension) == 56 &&
                                 offsetof(clap_host_t, request_callback) == 80);
// The event header takes 16 bytes and the parameter id 4 more, so the cookie is padded up to 24.
// The note address behind it ends at 42, and the double is padded up to 48.
CLAP_LAYOUT(clap_event_param_value_t, 56, offsetof(clap_event_param_value_t, cookie) == 24 &&
                                              offsetof(clap_event_param_value_t, value) == 48);
CLAP_LAYOUT(clap_event_note_t, 40, offsetof(clap_event_note_t, channel) == 22 && offsetof(clap_event_note_t, velocity) == 32);
// Three data bytes from 18 end at 21, which the 4-byte alignment of the header rounds up to 24.
// The event lines further down end in these sizes: /24 for raw MIDI, /40 for notes.
CLAP_LAYOUT(clap_event_midi_t, 24, offsetof(clap_event_midi_t, data) == 18);
CLAP_LAYOUT(clap_universal_plugin_id_t, 16, offsetof(clap_universal_plugin_id_t, id) == 8);
// Eleven pointers in a row, so each offset is 8 times the member's position: set_timestamps is
// number 8, at 64. A plug-in calls through this table by position, which makes the order part of
// the contract.
CLAP_LAYOUT(clap_preset_discovery_metadata_receiver_t, 88,
            offsetof(clap_preset_discovery_metadata_receiver_t, on_error) == 8 &&
                offsetof(clap_preset_discovery_metadata_receiver_t, add_plugin_id) == 24 &&
                offsetof(clap_preset_discovery_metadata_receiver_t, set_timestamps) == 64 &&
                offsetof(clap_preset_discovery_metadata_receiver_t, add_extra_info) == 80);
CLAP_LAYOUT(clap_preset_discovery_filetype_t, 24, offsetof(clap_preset_discovery_filetype_t, file_extension) == 16);
// Flags and kind are 32-bit values that each stand before a pointer, so both are followed by 4
// bytes of padding.
CLAP_LAYOUT(clap_preset_discovery_location_t, 32,
            offsetof(clap_preset_discovery_location_t, name) == 8 && offsetof(clap_preset_discovery_location_t, kind) == 16 &&
                offsetof(clap_preset_discovery_location_t, location) == 24);
CLAP_LAYOUT(clap_preset_discovery_soundpack_t, 64,
            offsetof(clap_preset_discovery_soundpack_t, id) == 8 &&
                offsetof(clap_preset_discovery_soundpack_t, release_timestamp) == 56);
CLAP_LAYOUT(clap_preset_discovery_provider_descriptor_t, 40,
            offsetof(clap_preset_discovery_provider_descriptor_t, id) == 16 &&
                offsetof(clap_preset_discovery_provider_descriptor_t, vendor) == 32);
CLAP_LAYOUT(clap_preset_discovery_provider_t, 48,
            offsetof(clap_preset_discovery_provider_t, init) == 16 &&
                offsetof(clap_preset_discovery_provider_t, get_metadata) == 32);
CLAP_LAYOUT(clap_preset_discovery_indexer_t, 88,
            offsetof(clap_preset_discovery_indexer_t, name) == 16 && offsetof(clap_preset_discovery_indexer_t, indexer_data) == 48 &&
                offsetof(clap_preset_discovery_indexer_t, declare_filetype) == 56 &&
                offsetof(clap_preset_discovery_indexer_t, get_extension) == 80);
CLAP_LAYOUT(clap_preset_discovery_factory_t, 24, offsetof(clap_preset_discovery_factory_t, create) == 16);
CLAP_LAYOUT(clap_plugin_preset_load_t, 8, true);
CLAP_LAYOUT(clap_host_posix_fd_support_t, 24, offsetof(clap_host_posix_fd_support_t, unregister_fd) == 16);
#undef CLAP_LAYOUT

// The probe's own controls, through a handle of the test's (it keeps the module, and so its
// settings and record, loaded while the host opens and closes it).
struct LoadedClapProbe {
    // Null when the library could not be opened. The function pointers below are then null as
    // well, so test this before using any of them.
    void* module = nullptr;
    void (*set)(const char*, std::int64_t) = nullptr;
    const char* (*record_text)() = nullptr;
    void (*clear)() = nullptr;
    // Makes the probe call back into the host, as with "latency" or "restart", outside any call
    // the host made.
    void (*announce)(const char*) = nullptr;

    LoadedClapProbe() {
        // Opening a library that is already loaded gives the same module with its count raised.
        // The host's later dlopen of this path therefore meets the settings made through this
        // handle, and its dlclose does not unload them.
        module = dlopen(probe_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return;
        set = reinterpret_cast<void (*)(const char*, std::int64_t)>(dlsym(module, "probe_set"));
        record_text = reinterpret_cast<const char* (*)()>(dlsym(module, "probe_record"));
        clear = reinterpret_cast<void (*)()>(dlsym(module, "probe_clear"));
        announce = reinterpret_cast<void (*)(const char*)>(dlsym(module, "probe_announce"));
        // Starts from default settings and an empty record, whatever the process did with the
        // module earlier.
        clear();
    }
    // clear() is code inside the module, so it has to run before dlclose, after which the four
    // function pointers may point at unmapped memory.
    ~LoadedClapProbe() {
        if (module != nullptr) {
            clear();
            dlclose(module);
        }
    }
    // Copies the text, so a record taken at one point does not change when the probe writes more.
    // It needs a loaded module, which SetUp has checked by the time a test body runs.
    std::string record() const { return record_text(); }
};

// Googletest builds a new fixture for each test, so each one gets a freshly cleared probe.
// Plug-ins are locals of the test bodies and are destroyed before the probe member, which keeps
// the module loaded until the host has let go of it.
class ClapProbe : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the bodies can use the probe's
    // functions without checking them.
    void SetUp() override {
        if (clap_dir.empty() || probe.module == nullptr) GTEST_SKIP() << "the CLAP probe is not built";
    }
    // Loads at 48 kHz with probe A and 256 frames unless told otherwise. Settings that shape the
    // load, such as port counts, have to be made before this call. A failure is reported here with
    // the host's message and gives null, so callers assert on the pointer to stop before using it.
    std::unique_ptr<ClapPlugin> load(std::optional<std::string_view> id = id_a, std::uint32_t frames = 256) {
        auto loaded = load_clap(probe_path, id, 48000.0, frames);
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded ? std::move(*loaded) : nullptr;
    }
    LoadedClapProbe probe;
};

// The lines of the record that begin with `prefix`.
std::vector<std::string> lines_of(const std::string& record, std::string_view prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < record.size()) {
        const std::size_t end = record.find('\n', at);
        // For a last line without a newline, end is npos and end - at is a huge count, which
        // substr cuts down to what is left.
        const std::string line = record.substr(at, end - at);
        // rfind with position 0 can match at the start of the line and nowhere else, so this is a
        // "starts with" test that does not scan the rest. A prefix like "start" also takes "start
        // other".
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        // Steps past the newline, or to the end of the text, which ends the loop.
        at = end == std::string::npos ? record.size() : end + 1;
    }
    return lines;
}

// Each case loads one path and class with at most one probe setting turned to 0, and compares the
// start of the error. An empty error in the table means that the load has to succeed.
TEST_F(ClapProbe, LoadFailuresSayWhy) {
    const std::string not_clap = clap_dir + "/not-a-library.clap";
    std::ofstream(not_clap) << "text";
    struct Case {
        std::string path;
        std::optional<std::string> id;
        const char* setting;
        std::string error;
    };
    // Texts that end in the dynamic loader's own words are given up to that point. An id of
    // nullopt asks for the first class, while "" is an id like any other and has to be found. The
    // "classes" case shows the message left when no class was asked for and none can be picked:
    // the id in it is empty.
    const std::vector<Case> cases = {
        {"/nowhere/x.clap", std::nullopt, nullptr,
         "Could not load /nowhere/x.clap: Invalid plugin descriptor path: /nowhere/x.clap (No such file or directory)"},
        {clap_dir, std::nullopt, nullptr, "Could not load " + clap_dir + ": Invalid plugin descriptor path: " + clap_dir + " (not a file)"},
        {not_clap, std::nullopt, nullptr, "Could not load " + not_clap + ": Failed to load plugin descriptor library: "},
        {clap_dir + "/DpfProbe.clap", std::nullopt, nullptr, ""},
        {clap_dir + "/probe-v2.clap", std::nullopt, nullptr,
         "Could not load " + clap_dir + "/probe-v2.clap: Incompatible CLAP version: plugin is v2.1.0, host is v1.2.2"},
        // Ids are compared exactly.
        {probe_path, "org.tunvale.tests.PROBE-A", nullptr, probe_path + " has no plugin org.tunvale.tests.PROBE-A."},
        {std::string(TUNVALE_TEST_VST2) + "/probe-plain.so", std::nullopt, nullptr,
         "Could not load " + std::string(TUNVALE_TEST_VST2) + "/probe-plain.so: Failed to resolve plugin entry path"},
        {probe_path, std::nullopt, "entry_init", "Could not load " + probe_path + ": Plugin entry initialization failed"},
        {probe_path, std::nullopt, "factory", "This CLAP file has no plugins."},
        {probe_path, std::nullopt, "classes", probe_path + " has no plugin ."},
        {probe_path, "", "ids", "A plugin without an id."},
        {probe_path, "org.tunvale.tests.probe-a", "init", "Probe A: could not start (Could not instantiate)"},
        {probe_path, "org.tunvale.tests.probe-b", "activate", "Probe B: could not switch on (Unable to activate)"},
    };
    for (const Case& c : cases) {
        // Also puts back the setting of the case before, so failures do not pile up from one case
        // to the next.
        probe.clear();
        if (c.setting != nullptr) probe.set(c.setting, 0);
        auto loaded = load_clap(c.path, c.id, 48000.0, 64);
        if (c.error.empty()) {
            EXPECT_TRUE(loaded) << c.path;
            continue;
        }
        ASSERT_FALSE(loaded) << c.path;
        // Compares as many characters as the table gives. An error shorter than that is not padded
        // and so fails the comparison.
        EXPECT_EQ(loaded.error().substr(0, c.error.size()), c.error);
        // Of the settings in the table, these two fail once an instance has been created, so here
        // there is an instance to take down as well as the entry.
        if (c.setting != nullptr && (std::string_view(c.setting) == "init" || std::string_view(c.setting) == "activate")) {
            // What was made is taken down again, the entry last.
            const std::string record = probe.record();
            EXPECT_NE(record.find("destroy\nentry deinit\n"), std::string::npos) << record;
        }
    }
    fs::remove(not_clap);
}

// Follows two instances of one file through their whole life: what each reports after loading,
// then the order in which instances and the shared entry are taken down.
TEST_F(ClapProbe, LoadsTheChosenClassActivatedWithItsPortsAndParameters) {
    auto a = load(std::nullopt, 512);  // no class: the first
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "Probe A");
    EXPECT_EQ(a->plugin_id, id_a);
    EXPECT_FALSE(a->is_instrument);
    // The main stereo input and the side chain. The exchange's channels are dealt out to these
    // ports in this order.
    EXPECT_EQ(a->input_port_channels, (std::vector<std::uint32_t>{2, 2}));
    EXPECT_EQ(a->output_port_channels, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(a->latency(), 0u);
    ASSERT_EQ(a->param_records.size(), 4u) << "the parameter with the invalid id is left out";
    EXPECT_EQ(a->param_records[2].module, "Main");
    EXPECT_TRUE(a->param_records[1].read_only);
    // Sample rate, smallest block and largest block: the frames given to load() become the upper
    // bound.
    EXPECT_NE(probe.record().find("activate 48000 1 512\n"), std::string::npos);
    EXPECT_EQ(probe.record().find("start"), std::string::npos) << "start_processing waits for the audio thread";
    const std::string reply = json::write_compact(json::Value(load_reply(*a)));
    EXPECT_NE(reply.find(R"("inputBuses":[2,2],"instrumentInput":null)"), std::string::npos) << reply;

    // A second instance shares the file's entry: init and deinit run once.
    auto b = load(id_b);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->is_instrument);
    const std::string instrument = json::write_compact(json::Value(load_reply(*b)));
    // An instrument's audio input is reported apart from the effect's inputBuses, with its port
    // number and channel count. The effect above has null in this place.
    EXPECT_NE(instrument.find(R"("instrumentInput":{"bus":0,"channels":2})"), std::string::npos) << instrument;
    // The entry is still in use by b, so dropping a may not deinitialise it. That has to wait for
    // the last instance.
    a.reset();
    EXPECT_EQ(probe.record().find("entry deinit"), std::string::npos);
    b.reset();
    EXPECT_EQ(lines_of(probe.record(), "entry init").size(), 1u);
    EXPECT_EQ(lines_of(probe.record(), "entry deinit").size(), 1u);
    EXPECT_NE(probe.record().find("deactivate\ndestroy\n"), std::string::npos);
}

// Three sources for the port lists: no port extension at all, an extension with a port it will not
// describe, and an extension that reports no ports.
TEST_F(ClapProbe, PortsWithoutTheExtensionOrUnreadable) {
    // A negative count makes the probe leave the extension out. The host then assumes one stereo
    // port each way.
    probe.set("inputs", -1);
    auto plain = load();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->input_port_channels, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(plain->output_port_channels, (std::vector<std::uint32_t>{2}));
    plain.reset();
    probe.set("inputs", 3);
    // A port that can't be read keeps its place in the list as stereo, so the list still has three
    // entries and the ports behind it keep their numbers.
    probe.set("unreadable_port", 1);
    probe.set("channels", 1);
    auto odd = load();
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->input_port_channels, (std::vector<std::uint32_t>{2, 2, 2}));
    EXPECT_EQ(odd->output_port_channels, (std::vector<std::uint32_t>{1}));
    odd.reset();
    // Zero is a real answer and stays an empty list. The stereo assumption is for a missing
    // extension.
    probe.set("inputs", 0);
    probe.set("outputs", 0);
    auto none = load();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->input_port_channels.empty());
    EXPECT_TRUE(none->output_port_channels.empty());
}

TEST_F(ClapProbe, ListsItsClasses) {
    auto listed = list_clap_classes(probe_path);
    ASSERT_TRUE(listed) << listed.error();
    // The sub-categories are the kind, Fx or Instrument, joined with the class's own CLAP
    // features. Vendor and version that a class leaves out come back as empty strings.
    EXPECT_EQ(json::write_compact(*listed),
              R"([{"category":"Audio Module Class","cid":"org.tunvale.tests.probe-a","name":"Probe A","plugin":true,)"
              R"("subCategories":"Fx|audio-effect|stereo","vendor":"Tunvale Tests","version":"1.0.0"},)"
              R"({"category":"Audio Module Class","cid":"org.tunvale.tests.probe-b","name":"Probe B","plugin":true,)"
              R"("subCategories":"Instrument|instrument","vendor":"","version":""}])");
    // The general listing has to pick the CLAP loader for this path and give the same answer as
    // the direct call.
    EXPECT_EQ(json::write_compact(*list_classes(probe_path)), json::write_compact(*listed));
    EXPECT_EQ(list_clap_classes("/nowhere.clap").error().substr(0, 23), "Could not load /nowhere");
}

// Plays the plug-in's part: it takes the host structure of a loaded instance, asks for extensions,
// and registers timers and descriptors through them. The effect is read off the run loop's counts.
TEST_F(ClapProbe, TheHostOffersGuiTimersDescriptorsAndLatencyOnly) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    const clap_host_t* host = clap_host_of(*plugin);
    EXPECT_STREQ(host->name, "Tunvale");
    EXPECT_STREQ(host->version, "0.1.0");
    EXPECT_EQ(host->clap_version.major, 1u);
    EXPECT_EQ(host->clap_version.minor, 2u);
    EXPECT_EQ(host->clap_version.revision, 2u);
    EXPECT_NE(host->get_extension(host, "clap.gui"), nullptr);
    EXPECT_NE(host->get_extension(host, "clap.latency"), nullptr);
    for (const char* id : {"clap.params", "clap.thread-check", "clap.log", "clap.preset-load/2", ""})
        EXPECT_EQ(host->get_extension(host, id), nullptr) << id;

    RunLoop& loop = main_run_loop();
    // The loop is shared by the process and may already hold entries, so everything below is
    // compared with these starting counts.
    const std::size_t timers = loop.timer_count(), fds = loop.fd_count();
    const auto* timer = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, "clap.timer-support"));
    const auto* fd = static_cast<const clap_host_posix_fd_support_t*>(host->get_extension(host, "clap.posix-fd-support"));
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(fd, nullptr);
    clap_id first = 0, second = 0;
    ASSERT_TRUE(timer->register_timer(host, 10, &first));
    ASSERT_TRUE(timer->register_timer(host, 10, &second));
    // Two timers of the same period are separate registrations, each with its own id, so one can
    // be removed while the other goes on.
    EXPECT_NE(first, second);
    EXPECT_EQ(loop.timer_count(), timers + 2);
    EXPECT_TRUE(timer->unregister_timer(host, first));
    // The id is used up by the first removal, and a second one is refused instead of hitting
    // another timer.
    EXPECT_FALSE(timer->unregister_timer(host, first));
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    EXPECT_TRUE(fd->register_fd(host, pipe_ends[0], CLAP_POSIX_FD_READ));
    EXPECT_FALSE(fd->register_fd(host, pipe_ends[0], CLAP_POSIX_FD_READ)) << "one registration per descriptor";
    // Changes the events of the existing registration. The count stays at one, as the next check
    // shows.
    EXPECT_TRUE(fd->modify_fd(host, pipe_ends[0], CLAP_POSIX_FD_READ | CLAP_POSIX_FD_WRITE));
    EXPECT_EQ(loop.fd_count(), fds + 1);
    // A descriptor closed under the registry is dropped by it, and its number may come again.
    close(pipe_ends[0]);
    std::vector<pollfd> polled;
    loop.append_poll_fds(polled);
    // poll reports a closed descriptor at once as POLLNVAL and counts it in its result, so one
    // result is certain even with a timeout of 0. serve() takes that flag as the sign to drop the
    // registration.
    ASSERT_GE(::poll(polled.data(), polled.size(), 0), 1);
    loop.serve(polled, RunLoop::Clock::now());
    EXPECT_EQ(loop.fd_count(), fds);
    int again[2];
    ASSERT_EQ(pipe(again), 0);
    // POSIX gives out the lowest free number, so the new pipe gets the one just closed. Had the
    // old registration stayed, the register call below would be refused as a duplicate.
    ASSERT_EQ(again[0], pipe_ends[0]);
    EXPECT_TRUE(fd->register_fd(host, again[0], CLAP_POSIX_FD_READ));
    EXPECT_EQ(loop.fd_count(), fds + 1);
    // What the plug-in leaves registered goes with it.
    plugin.reset();
    // The second timer and the new descriptor were left registered on purpose. Destroying the
    // instance has to remove both, or the loop would go on calling into a plug-in that is gone.
    EXPECT_EQ(loop.timer_count(), timers);
    EXPECT_EQ(loop.fd_count(), fds);
    // This number is the same as pipe_ends[0], which is why three descriptors are closed here and
    // not four.
    close(again[0]);
    close(again[1]);
    close(pipe_ends[1]);
}

TEST_F(ClapProbe, IdleRunsTheRequestedCallback) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->callback_requested->load()) << "the probe asks while it is created";
    // Serves the request and takes it back. The second idle() finds nothing to do, so the count
    // stays at one.
    plugin->idle();
    EXPECT_EQ(lines_of(probe.record(), "on_main_thread").size(), 1u);
    plugin->idle();
    EXPECT_EQ(lines_of(probe.record(), "on_main_thread").size(), 1u);
}

// ---- processing ----

struct ClapBlock {
    // The input has as many channels as the test asks for, also none; the output has two in every
    // case.
    std::vector<std::vector<float>> in, out;
    // These point into the buffers of the vectors above, which may not be resized once the
    // constructor is done. A copy of the block would still point at the original's samples.
    std::vector<const float*> ins;
    std::vector<float*> outs;
    ClapBlock(std::size_t channels, std::size_t frames, float value) {
        in.assign(channels, std::vector<float>(frames, value));
        // Starts at -9, a value that none of the tests expect, so an output the host left
        // untouched can be told from silence.
        out.assign(2, std::vector<float>(frames, -9.0f));
        for (auto& c : in) ins.push_back(c.data());
        for (auto& c : out) outs.push_back(c.data());
    }
};

// The newest "process" line, which holds the frame count and then the events in the order the
// plug-in received them. Empty when process was not called.
std::string last_process(const std::string& record) {
    const auto lines = lines_of(record, "process ");
    return lines.empty() ? std::string() : lines.back();
}

// A note is written as on@frame:note id/port/channel/key/velocity/size. For {1, 0x90, 61, 127},
// the low half of the status gives channel 0 and 127/127 gives velocity 1, so the line has
// on@1:-1/0/0/61/1/40.
TEST_F(ClapProbe, BlocksCarryParameterChangesFirstThenMidiInFrameOrder) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    struct Case {
        const char* what;
        std::vector<MidiEvent> midi;
        std::size_t frames;
        std::string events;
    };
    // Frames are cut to the last one of the block, so 900 becomes 63 in a block of 64, and in an
    // empty block 7 becomes 0. Events that arrive as 9, 3, 9, 3 with keys 1, 2, 3, 4 leave as keys
    // 2, 4, 1, 3: sorted by frame, with the order of arrival kept inside a frame.
    const std::vector<Case> cases = {
        {"a note-on of velocity 0 is a note-off", {{5, 0x93, 60, 0}}, 64, " off@5:-1/0/3/60/0/40"},
        {"note on and off", {{1, 0x90, 61, 127}, {2, 0x81, 61, 64}}, 64, " on@1:-1/0/0/61/1/40 off@2:-1/0/1/61/0.503937/40"},
        {"beyond the block: its last frame", {{900, 0x90, 62, 100}}, 64, " on@63:-1/0/0/62/0.787402/40"},
        {"equal frames keep their order", {{9, 0x90, 1, 1}, {3, 0x90, 2, 1}, {9, 0x90, 3, 1}, {3, 0x90, 4, 1}}, 64,
         " on@3:-1/0/0/2/0.00787402/40 on@3:-1/0/0/4/0.00787402/40 on@9:-1/0/0/1/0.00787402/40 on@9:-1/0/0/3/0.00787402/40"},
        {"other MIDI as it came", {{4, 0xB3, 0x07, 0x64}, {4, 0xF8, 0, 0}}, 64, " midi@4:0:B30764/24 midi@4:0:F80000/24"},
        {"an empty block", {{7, 0x90, 5, 5}}, 0, " on@0:-1/0/0/5/0.0393701/40"},
    };
    for (const Case& c : cases) {
        ClapBlock block(2, 64, 0.25f);
        plugin->process(block.ins, block.outs, c.frames, c.midi);
        EXPECT_EQ(last_process(probe.record()), "process " + std::to_string(c.frames) + c.events) << c.what;
    }
    // Three changes of one parameter make one event with the last value, before the MIDI.
    plugin->set_param_index(1, 0.1);
    plugin->set_param_index(9, 1.0);
    // Replaces the pending 0.1 and moves to the end of the queue. That is why parameter 9, set in
    // between, comes out first in the line expected below.
    plugin->set_param_index(1, 0.2);
    ASSERT_TRUE(plugin->set_param("gain", 0.75));
    plugin->set_param_index(12345, 0.5);  // no such parameter
    ClapBlock block(2, 16, 0.5f);
    const std::vector<MidiEvent> note{{0, 0x90, 60, 127}};
    plugin->process(block.ins, block.outs, 16, note);
    // Gain runs from 0 to 2, so 0.75 normalised is 1.5 plain, and Mix runs from -1 to 1, so 1.0
    // stays 1. The input of 0.5 times 1.5 gives the 0.75 checked next. The unknown parameter 12345
    // leaves no event.
    EXPECT_EQ(last_process(probe.record()), "process 16 param@0:9=1 param@0:1=1.5 on@0:-1/0/0/60/1/40");
    EXPECT_FLOAT_EQ(block.out[0][0], 0.75f);
    EXPECT_FLOAT_EQ(block.out[1][15], 0.75f);
    plugin->process(block.ins, block.outs, 16, {});
    EXPECT_EQ(last_process(probe.record()), "process 16") << "pending changes go once";
}

// Sorts 100 events that are far out of order and checks two things in separate blocks: that no
// memory is allocated, which could stall an audio thread, and that the sort is stable.
TEST_F(ClapProbe, LongMidiListsAreOrderedStablyWithoutAllocating) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    std::vector<MidiEvent> midi;
    // 37 leaves 2 when divided by 7, so the frames run 0, 2, 4, 6, 1, 3, 5 and start again, with
    // 14 or 15 events on each. The key is the order of arrival. The velocity is 1 because 0 would
    // turn the events into note-offs.
    for (std::uint8_t i = 0; i < 100; ++i) midi.push_back({static_cast<std::uint32_t>((i * 37) % 7), 0x90, i, 1});
    ClapBlock block(2, 64, 0.0f);
    probe.set("record_blocks", 0);  // the probe's record would allocate
    {
        base::testing::AllocationCounter counter;
        // This is the instance's first block, so storage that process() set up on first use would
        // be counted too. It has to be there from the load.
        plugin->process(block.ins, block.outs, 64, midi);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    probe.set("record_blocks", 1);
    // The same list again, this time recorded, because the measured block left no line to read.
    plugin->process(block.ins, block.outs, 64, midi);
    const std::string line = last_process(probe.record());
    // Frame by frame, and within one frame the keys (the arrival order) rise.
    std::uint32_t last_time = 0;
    int last_key = -1;
    std::size_t seen = 0;
    for (std::size_t at = line.find(" on@"); at != std::string::npos; at = line.find(" on@", at + 1), ++seen) {
        // The number starts after the four characters of " on@", and stoul stops at the colon
        // behind it.
        const std::uint32_t time = static_cast<std::uint32_t>(std::stoul(line.substr(at + 4)));
        // The key follows the third slash, after note id, port and channel. In "
        // on@3:-1/0/0/17/..." the nested searches walk over three slashes and stoi reads 17.
        const int key = std::stoi(line.substr(line.find('/', line.find('/', line.find('/', at) + 1) + 1) + 1));
        ASSERT_GE(time, last_time) << line;
        if (time == last_time) {
            // Strictly greater, as all the keys differ. The comparison holds within one frame; at
            // a new frame the keys may start low again.
            EXPECT_GT(key, last_key) << line;
        }
        last_time = time;
        last_key = key;
    }
    // Keeps a line with missing events, or none, from passing just because the loop had little to
    // check.
    EXPECT_EQ(seen, 100u);
}

// The exchange is one flat list of channels, dealt to the input ports in order: channels 0 and 1
// to the main port, those from 2 on to the side chain. With 0.5 everywhere and the gain at its
// default of 1, a fed side chain adds 100 x 0.5, which gives 50.5.
TEST_F(ClapProbe, PortsAreFilledFromTheExchangeAndOutputsFromPortZero) {
    // Port 1 (the probe adds 100 x its first channel) hears channel 2 of a 4-channel exchange only.
    struct Case {
        const char* what;
        std::int64_t channels;  // of the output port
        std::size_t exchange;
        float expected0, expected1;
    };
    const std::vector<Case> cases = {
        {"stereo on two channels: no side chain", 2, 2, 0.5f, 0.5f},
        {"stereo on four channels: the side chain from channel 2", 2, 4, 0.5f + 50.0f, 0.5f + 50.0f},
        {"a mono output port feeds both channels", 1, 2, 0.5f, 0.5f},
        {"no input channels: silence in", 2, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        probe.clear();
        // Has to come before load(), which reads the port layout once for the life of the
        // instance.
        probe.set("channels", c.channels);
        auto plugin = load();
        ASSERT_TRUE(plugin);
        ClapBlock block(c.exchange, 32, 0.5f);
        plugin->process(block.ins, block.outs, 32, {});
        EXPECT_FLOAT_EQ(block.out[0][31], c.expected0) << c.what;
        EXPECT_FLOAT_EQ(block.out[1][0], c.expected1) << c.what;
    }
    // One instance whose side chain is fed, then not, then fed again.
    probe.clear();
    auto changing = load();
    // Three channels are enough to feed the side chain's first. The two unfed blocks after a fed
    // one show that the port goes back to silence and does not keep the samples or pointers of the
    // block before.
    for (const std::size_t exchange : {4, 2, 2, 3}) {
        ClapBlock block(exchange, 32, 0.5f);
        changing->process(block.ins, block.outs, 32, {});
        EXPECT_FLOAT_EQ(block.out[0][20], exchange > 2 ? 50.5f : 0.5f) << exchange;
    }
    probe.clear();
    probe.set("inputs", 0);
    probe.set("outputs", 0);
    auto silent = load();
    ClapBlock block(2, 32, 0.5f);
    silent->process(block.ins, block.outs, 32, {});
    // With no ports at all the plug-in still gets its call, but for 0 frames although the block
    // has 32. The output is written as silence, as the next check shows against the -9 it started
    // with.
    EXPECT_EQ(last_process(probe.record()), "process 0");
    EXPECT_EQ(block.out[0][5], 0.0f);
}

TEST_F(ClapProbe, AFailedBlockIsSilentAndTheNextIsProcessed) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    // CLAP defines 0 as an error and 1 to 4 as ways to go on, so 4 (sleep) is a good block. 5 is
    // not defined and counts as a failure like 0. The good ones come last to show that a failure
    // does not stick.
    for (const std::int64_t status : {0, 5, 4, 1}) {
        probe.set("status", status);
        ClapBlock block(2, 8, 0.5f);
        plugin->process(block.ins, block.outs, 8, {});
        EXPECT_EQ(block.out[0][7], status == 0 || status == 5 ? 0.0f : 0.5f) << status;
    }
    // One each for 0 and 5. The silence alone would not tell a failed block from a quiet one.
    EXPECT_EQ(plugin->failed_blocks, 2u);
}

TEST_F(ClapProbe, StartProcessingRunsOnTheAudioThreadBeforeTheFirstBlock) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    // CLAP wants start_processing on the audio thread, so the blocks run on a thread of their own.
    // Two of them show that the start is made once and not per block.
    std::thread audio([&] {
        ClapBlock block(2, 8, 0.5f);
        plugin->process(block.ins, block.outs, 8, {});
        plugin->process(block.ins, block.outs, 8, {});
    });
    // Joined before the record is read, so nothing is writing to it any more.
    audio.join();
    const std::string record = probe.record();
    EXPECT_EQ(lines_of(record, "start").size(), 1u);
    EXPECT_NE(record.find("start other\nprocess 8\nprocess 8\n"), std::string::npos) << record;
    plugin.reset();
    // The reverse of activate and start. The stop is owed because processing had been started.
    EXPECT_NE(probe.record().find("stop\ndeactivate\ndestroy\n"), std::string::npos) << probe.record();
}

// A latency change told through the host's clap.latency is read again at the next idle; a restart
// the plug-in asks for stops processing and deactivates the instance before it is activated again
// and its latency read, and the next block starts processing again. The block report gives what
// was read.
TEST_F(ClapProbe, LatencyChangesAndRestartsAreFollowedOnTheMainThread) {
    probe.set("latency", 64);
    auto plugin = load();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->latency(), 64u);
    EXPECT_EQ(plugin->reported_latency(), 64u);
    // Serves that request now, so that the idle calls below have just the latency and the restart
    // to handle.
    plugin->idle();  // the main-thread callback the probe asks for as it is made
    // Runs one block on a fresh thread and waits for it, so that the main-thread steps in between
    // never overlap with processing.
    const auto blocks = [&] {
        std::thread audio([&] {
            ClapBlock block(2, 8, 0.5f);
            plugin->process(block.ins, block.outs, 8, {});
        });
        audio.join();
    };
    blocks();
    probe.set("latency", 300);
    probe.announce("latency");
    // The announcement itself changes nothing. A number read from any thread but the main one
    // would break CLAP's threading rule for the call.
    EXPECT_EQ(plugin->reported_latency(), 64u) << "read on the main thread, at idle";
    plugin->idle();
    EXPECT_EQ(plugin->reported_latency(), 300u);
    EXPECT_EQ(lines_of(probe.record(), "deactivate").size(), 0u) << "a change alone needs no restart";

    probe.set("latency", 500);
    probe.announce("restart");
    plugin->idle();
    EXPECT_EQ(plugin->reported_latency(), 500u);
    EXPECT_EQ(plugin->latency(), 500u);
    blocks();
    const std::string record = probe.record();
    // The order is the point. The latency may change while the plug-in is inactive, so it is read
    // after the activation and not before. The rate and the 256 frames are those of the first
    // activation, and the new start waits for the next block on the audio thread.
    EXPECT_NE(record.find("latency 300\nstop\ndeactivate\nactivate 48000 1 256\nlatency 500\nstart other\nprocess 8\n"),
              std::string::npos)
        << record;
    plugin->idle();
    EXPECT_EQ(lines_of(probe.record(), "deactivate").size(), 1u) << "one restart for one request";
}

TEST_F(ClapProbe, WithoutTheLatencyExtensionTheLatencyIsZero) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    probe.announce("latency");
    plugin->idle();
    EXPECT_EQ(plugin->reported_latency(), 0u);
    // Shows that the announcement was really made, so the zero above is an answer to it and not
    // the result of nothing happening.
    EXPECT_NE(probe.record().find("host latency\n"), std::string::npos);
}

// start_processing is left out of the plug-in's table here, which is different from a start that
// is refused: the blocks go through as usual.
TEST_F(ClapProbe, WithoutStartProcessingBlocksAreProcessedAnyway) {
    probe.set("start_fn", 0);
    auto plugin = load();
    ASSERT_TRUE(plugin);
    ClapBlock block(2, 8, 0.5f);
    plugin->process(block.ins, block.outs, 8, {});
    EXPECT_FLOAT_EQ(block.out[0][7], 0.5f);
    EXPECT_FALSE(plugin->started);
    plugin.reset();
    // No "stop" stands between the block and the deactivation, because started stayed false and
    // there is nothing to stop.
    EXPECT_NE(probe.record().find("process 8\ndeactivate\ndestroy\n"), std::string::npos) << probe.record();
}

// The start is first tried in process(), so a refusal can't fail the load. Each block then has to
// be silent, and the message may appear once and not per block.
TEST_F(ClapProbe, ARefusedStartSilencesEveryBlockWithOneLine) {
    probe.set("start", 0);
    auto plugin = load();
    ASSERT_TRUE(plugin) << "the load no longer fails for it";
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        ClapBlock block(2, 8, 0.5f);
        plugin->process(block.ins, block.outs, 8, {});
        EXPECT_EQ(block.out[0][3], 0.0f);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ortle-plughost: Probe A: could not start processing (Failed to start plugin processing)\n");
    EXPECT_TRUE(last_process(probe.record()).empty()) << "process is not called";
    plugin.reset();
    // A start that was refused is not paired with a stop when the instance is taken down.
    EXPECT_EQ(probe.record().find("stop"), std::string::npos);
}

// ---- parameters and state ----

TEST_F(ClapProbe, ParametersByIdOrNameNormalised) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    struct Case {
        std::string id;
        double value;
        std::string error;  // empty: set
        std::uint32_t param;
        double plain;
    };
    // The text is tried as a number first and then as a name. "4294967296" is one more than 32
    // bits hold, so it is not an id, and no parameter has that name. Values are cut to 0..1 and
    // spread over the range: 0.25 of Gain's 0..2 is 0.5, and -0.5 for Mix becomes 0, which is its
    // minimum of -1.
    const std::vector<Case> cases = {
        {"1", 0.25, "", 1, 0.5},
        {"+9", 1.7, "", 9, 1.0},      // above 1: the max
        {"mix", -0.5, "", 9, -1.0},   // below 0: the min; names ignore case
        {"GAIN", 1.0, "", 1, 2.0},
        {" gain", 0.5, "No parameter  gain.", 0, 0},
        {"+", 0.5, "No parameter +.", 0, 0},
        {"4294967296", 0.5, "No parameter 4294967296.", 0, 0},
        {"2", 0.5, "", 5, 3.0},  // no id 2: the parameter named "2"
        {"5", 0.5, "", 5, 3.0},
    };
    for (const Case& c : cases) {
        // Leaves the queue empty for each case, so that the check for exactly one pending change
        // means this one.
        plugin->pending_params.clear();
        const auto set = plugin->set_param(c.id, c.value);
        if (!c.error.empty()) {
            ASSERT_FALSE(set) << c.id;
            EXPECT_EQ(set.error(), c.error);
            continue;
        }
        ASSERT_TRUE(set) << c.id;
        ASSERT_EQ(plugin->pending_params.size(), 1u);
        EXPECT_EQ(plugin->pending_params[0].id, c.param) << c.id;
        EXPECT_DOUBLE_EQ(plugin->pending_params[0].value, c.plain) << c.id;
    }
    // The parameter list shows a pending value in place of the plug-in's own, so what the last
    // case left has to go before the list is compared.
    plugin->pending_params.clear();
    EXPECT_EQ(json::write_compact(plugin->param_list()),
              R"([{"default":0.5,"display":"1.00 x","id":1,"output":false,"steps":0,"title":"Gain","units":"","value":0.5},)"
              R"({"default":0.0,"display":"0.00 x","id":7,"output":true,"steps":0,"title":"Level","units":"","value":0.0},)"
              R"({"default":0.5,"display":"","id":9,"output":false,"steps":0,"title":"Mix","units":"","value":0.5},)"
              // min = max: 0 rather than a division by zero
              R"({"default":0.0,"display":"3.00 x","id":5,"output":false,"steps":0,"title":"2","units":"","value":0.0}])");
    // The list without the parameters that can be set: just those the plug-in marks as output.
    EXPECT_EQ(json::write_compact(plugin->meter_list()),
              R"([{"default":0.0,"display":"0.00 x","id":7,"output":true,"steps":0,"title":"Level","units":"","value":0.0}])");
}

TEST_F(ClapProbe, StateThroughStreams) {
    auto plugin = load();
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->set_param("Gain", 0.25));
    ClapBlock block(2, 8, 0.5f);
    // set_param queues the change and the plug-in hears of it as an event of the next block.
    // Without this block the saved text would still hold the old gain.
    plugin->process(block.ins, block.outs, 8, {});
    const json::Value saved = plugin->get_state();
    // Gain 0.25 of 0..2 is 0.5, so the probe writes gain=0.500000. Those are 13 bytes, the number
    // the load further down has to report.
    EXPECT_EQ(json::write_compact(saved), R"({"format":"clap","state":"Z2Fpbj0wLjUwMDAwMA=="})");  // gain=0.500000
    // Moves the gain away from the saved value, so that the restore has something to undo.
    ASSERT_TRUE(plugin->set_param("Gain", 1.0));
    plugin->process(block.ins, block.outs, 8, {});
    ASSERT_TRUE(plugin->set_state(saved));
    EXPECT_NE(probe.record().find("state load 13\n"), std::string::npos) << "all bytes, read in small pieces";
    EXPECT_EQ(json::write_compact(plugin->get_state()), json::write_compact(saved));

    struct Case {
        const char* value;
        std::string error;
    };
    // A state that is null or missing is accepted with nothing to restore, whatever the format
    // says. Text that is not Base64 is an error, raised before the plug-in is asked.
    for (const Case& c : std::vector<Case>{
             {R"({"format":"clap","state":null})", ""},
             {R"({"format":"vst3"})", ""},
             {R"({"state":""})", ""},
             {R"({"state":"!!"})", "Bad state encoding."},
         }) {
        const auto set = plugin->set_state(*json::parse_text(c.value));
        EXPECT_EQ(set ? std::string() : set.error(), c.error) << c.value;
    }
    EXPECT_NE(probe.record().find("state load 0\n"), std::string::npos) << "an empty state is an empty stream";

    // Makes the probe refuse to load a state it otherwise supports, which gives another message
    // than a plug-in without the extension.
    probe.set("state", 2);
    EXPECT_EQ(plugin->set_state(saved).error(), "The plugin refused its saved settings (Failed to load plugin state).");
    plugin.reset();
    probe.set("state", 0);
    auto stateless = load();
    // What a plug-in without the extension hands out can be given back to it. It is a state with
    // bytes in it that is refused, in the next line.
    EXPECT_TRUE(stateless->set_state(stateless->get_state()));
    EXPECT_EQ(stateless->set_state(saved).error(), "This plugin can't restore settings.");
}

// A plug-in without a state of its own keeps its settings as its parameters' values (in their
// own ranges, meters left out): the set reply shows the new value at once, the saved state holds
// it, and a second instance given that state processes with it.
TEST_F(ClapProbe, WithoutAStateTheParameterValuesAreSavedAndRestored) {
    probe.set("state", 0);
    auto first = load();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->set_param("Gain", 0.25));
    ASSERT_TRUE(first->set_param("Mix", 1.0));
    const json::Value list = first->param_list();
    EXPECT_EQ(*(*list.as_array())[0].get("value"), json::Value(0.25)) << "the value to be processed, not the old one";
    const json::Value saved = first->get_state();
    // Keys are parameter ids and values are in the plug-in's own range, so 0.25 is saved as 0.5.
    // The meter, id 7, is missing because a host can't set it.
    EXPECT_EQ(json::write_compact(saved), R"({"format":"clap","params":{"1":0.5,"5":3.0,"9":1.0},"state":null})");

    auto second = load();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->set_state(saved));
    ClapBlock block(2, 8, 0.5f);
    // The restored values wait as parameter changes, like those of set_param. This block delivers
    // them, and the empty queue after it proves that they have gone out.
    second->process(block.ins, block.outs, 8, {});
    EXPECT_TRUE(second->pending_params.empty());
    const json::Value restored = second->param_list();
    EXPECT_EQ(*(*restored.as_array())[0].get("value"), json::Value(0.25));
    EXPECT_EQ(*(*restored.as_array())[2].get("value"), json::Value(1.0));
    EXPECT_EQ(json::write_compact(second->get_state()), json::write_compact(saved));
    // Values the plug-in does not know, or that are not numbers, are passed over.
    EXPECT_TRUE(second->set_state(*json::parse_text(R"({"format":"clap","params":{"1":"x","7":1,"44":1},"state":null})")));
    // "x" is no number, 7 is a meter and 44 does not exist. The call succeeds all the same, so
    // settings from a plug-in with other parameters still load as far as they fit.
    EXPECT_TRUE(second->pending_params.empty());
}

// ---- presets ----

class ClapPresets : public ClapProbe {
protected:
    void SetUp() override {
        ClapProbe::SetUp();
        // The skip in the base class returns from that function alone, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        root = folder.path / "Factory";
        // The probe runs in this process and so reads the same environment to find its folder. The
        // folder itself appears with the first write().
        setenv("CLAP_PROBE_PRESETS", root.c_str(), 1);
        unsetenv("TUNVALE_PRESET_TRACE");
    }
    void TearDown() override {
        // The environment outlives the fixture, and tests that follow in this process would
        // otherwise see a preset folder too.
        unsetenv("CLAP_PROBE_PRESETS");
        unsetenv("TUNVALE_PRESET_TRACE");
    }
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    base::testing::TempFolder folder{"clap_presets"};
    fs::path root;
};

// Counts without copying the lines, unlike lines_of, as the record it is used on has tens of
// thousands of them.
std::size_t count_lines(const std::string& record, std::string_view prefix) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < record.size();) {
        if (record.compare(at, prefix.size(), prefix) == 0) ++count;
        const std::size_t end = record.find('\n', at);
        at = end == std::string::npos ? record.size() : end + 1;
    }
    return count;
}

std::string listed(const ClapDiscovery& found) {
    std::string text;
    for (const ClapPresetRecord& preset : found.presets) text += preset.name + " @ " + preset.bank + " = " + clap_preset_id_text(preset) + "\n";
    return text;
}

TEST_F(ClapPresets, FilesAndPresetsInsideThePluginNarrowedToItsId) {
    write("a.prb", "P Warm\n");
    write("B.PRB", "P Both\nI clap org.tunvale.tests.probe-a\nI clap org.tunvale.tests.probe-b\n");
    write("c.txt", "P Text\n");
    write("noext", "P None\n");
    write("Pads/Warm/Soft Pad.prb", "P -\n");
    write("Pads/only-b.prb", "P OnlyB\nI clap org.tunvale.tests.probe-b\n");
    write("Pads/vst.prb", "P Vst\nI vst3 org.tunvale.tests.probe-b\n");
    const std::string r = root.string();
    // The entry alone is enough to list presets; no instance of the plug-in is made.
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    const ClapDiscovery a = discover_clap_presets(*entry, id_a);
    // Sorted component by component: "Pads" before "a.prb", "Warm" before "vst.prb".
    EXPECT_EQ(listed(a), "Both @ Factory = [\"" + r + "/B.PRB\",null]\n"
                         "Soft Pad @ Factory / Pads / Warm = [\"" + r + "/Pads/Warm/Soft Pad.prb\",null]\n"
                         "Vst @ Factory / Pads = [\"" + r + "/Pads/vst.prb\",null]\n"
                         "Warm @ Factory = [\"" + r + "/a.prb\",null]\n"
                         "Init @ Built-in = [null,\"17\"]\n"
                         "Lead @ Built-in = [null,\"18\"]\n");
    EXPECT_EQ(a.dirs, (std::vector<std::string>{r, r + "/Pads", r + "/Pads/Warm"}));
    const ClapDiscovery b = discover_clap_presets(*entry, id_b);
    EXPECT_NE(listed(b).find("OnlyB @ Factory / Pads"), std::string::npos) << listed(b);
    EXPECT_EQ(listed(b).find("Init"), std::string::npos) << listed(b);
    EXPECT_NE(listed(b).find("Lead"), std::string::npos) << listed(b);
    EXPECT_NE(probe.record().find("metadata 1 null\n"), std::string::npos) << "inside the plug-in: kind 1, no location";
    EXPECT_NE(probe.record().find("provider create 0 Tunvale 0.1.0\n"), std::string::npos);
    // Once for each of the two discoveries: a provider does not outlive the search it was made
    // for.
    EXPECT_EQ(lines_of(probe.record(), "provider destroy 0").size(), 2u);
}

TEST_F(ClapPresets, SingleFilesAndMissingPathsAreHandedOverAsTheyAre) {
    write("x.txt", "P Single\n");
    // A location that is a file goes to the provider whatever its extension, although a .txt
    // inside a folder is passed over.
    setenv("CLAP_PROBE_PRESETS", (root / "x.txt").c_str(), 1);
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(discover_clap_presets(*entry, id_a).presets.at(0).name, "Single");
    // A path that does not exist is handed on as a file too, and leaves it to the provider to say
    // what is wrong.
    setenv("CLAP_PROBE_PRESETS", (root / "gone").c_str(), 1);
    const ClapDiscovery gone = discover_clap_presets(*entry, id_a);
    EXPECT_NE(probe.record().find("metadata 0 " + (root / "gone").string() + "\n"), std::string::npos);
    EXPECT_TRUE(gone.dirs.empty());
}

TEST_F(ClapPresets, ALinkLoopIsWalkedOnce) {
    write("a.prb", "P A\n");
    fs::create_directories(root / "sub");
    // The target ".." is relative to the folder the link is in, so this link leads back to the
    // root, while the next is a second name for sub. A walk that went by path names would go round
    // without end.
    fs::create_directory_symlink("..", root / "sub" / "up");
    fs::create_directory_symlink(root / "sub", root / "again");
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    const ClapDiscovery found = discover_clap_presets(*entry, id_a);
    EXPECT_EQ(found.dirs.size(), 2u);
    EXPECT_EQ(listed(found).find("A @ Factory"), 0u) << listed(found);
    // The file once, although two links lead to its folder again, plus the two presets inside the
    // plug-in.
    EXPECT_EQ(found.presets.size(), 3u);
    // A loop with no preset file in it ends too.
    fs::remove(root / "a.prb");
    EXPECT_EQ(discover_clap_presets(*entry, id_a).presets.size(), 2u);
}

TEST_F(ClapPresets, ManyFoldersAreWalkedButFiveThousandRecorded) {
    // Makes 60 x 100 inner folders, 60 outer ones and the root: 6061 in all, more than the limit
    // on recorded folders.
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 100; ++j) fs::create_directories(root / std::to_string(i) / std::to_string(j));
    // Folders are visited last-listed first: put a preset in each, so one of the last is found.
    for (int i = 0; i < 60; ++i) write(fs::path(std::to_string(i)) / "0" / "p.prb", "P " + std::to_string(i) + "\n");
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    const ClapDiscovery found = discover_clap_presets(*entry, id_a);
    // The limit cuts the list of folders and not the walk. The 60 files plus the two built-in
    // presets give the 62 below.
    EXPECT_EQ(found.dirs.size(), clap_walk_dir_limit);
    EXPECT_EQ(found.presets.size(), 62u) << "every folder was still walked";
}

TEST_F(ClapPresets, AWalkStopsAtTwentyThousandFiles) {
    fs::create_directories(root / "later");
    std::ofstream(root / "later" / "deep.prb") << "P Deep\n";
    // Five more files than the limit, all empty and all directly in the root. Files of a folder
    // come before its subfolders, so the limit is used up before "later" is reached.
    for (std::size_t i = 0; i < clap_walk_file_limit + 5; ++i) std::ofstream(root / ("f" + std::to_string(i) + ".prb"));
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    const ClapDiscovery found = discover_clap_presets(*entry, id_a);
    EXPECT_EQ(count_lines(probe.record(), "metadata 0 "), clap_walk_file_limit);
    EXPECT_EQ(probe.record().find("deep.prb"), std::string::npos) << "the folders still to visit are dropped";
    EXPECT_EQ(found.dirs, (std::vector<std::string>{root.string()}));
}

TEST_F(ClapPresets, FailingAndBadProvidersAndTheTrace) {
    probe.set("providers", 7);
    // The quote in the file name has to be escaped in the trace. The E line makes the provider
    // report an error after the preset has begun, with 2 as the code and the rest as the text.
    write("x\".prb", "P Broken\nE 2 bad header\n");
    setenv("TUNVALE_PRESET_TRACE", "", 1);
    auto entry = open_clap_entry(probe_path);
    ASSERT_TRUE(entry);
    ::testing::internal::CaptureStderr();
    const ClapDiscovery found = discover_clap_presets(*entry, id_a);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One line for the file's error, then one for each declaration the host turned down, in the
    // order they were made.
    EXPECT_EQ(err, "preset index: Some(\"" + root.string() + "/x\\\".prb\"): [\"2: bad header\"]\n"
                   "Invalid FileType\nInvalid Location\nInvalid Soundpack\nInvalid FileType\n");
    EXPECT_NE(listed(found).find("Broken @ Factory"), std::string::npos) << "presets begun before the error remain";
    const std::string record = probe.record();
    // A provider that fails to start is destroyed at once, and the search goes on with the others.
    EXPECT_NE(record.find("provider create 1 Tunvale 0.1.0\nprovider destroy 1\n"), std::string::npos) << record;
    EXPECT_NE(record.find("bad declarations refused\n"), std::string::npos) << record;
    EXPECT_EQ(clap_trace_quote(R"(C:\P\x.fxp)"), R"(C:\\P\\x.fxp)");
}

TEST_F(ClapPresets, ListedOncePerInstanceAndLoadedThroughPresetLoad) {
    write("one.prb", "P One\n");
    write("refuse.prb", "refuse\nP Refusing\n");
    // Loaded after the files are written, because the listing is made once for each instance. The
    // file added later does not show up.
    auto plugin = load();
    ASSERT_TRUE(plugin);
    const std::string r = root.string();
    const std::string first = json::write_compact(plugin->preset_list());
    EXPECT_EQ(first, R"([{"bank":"Factory","id":"[\")" + r + R"(/one.prb\",null]","name":"One"},)"
                     R"({"bank":"Factory","id":"[\")" + r + R"(/refuse.prb\",null]","name":"Refusing"},)"
                     R"({"bank":"Built-in","id":"[null,\"17\"]","name":"Init"},{"bank":"Built-in","id":"[null,\"18\"]","name":"Lead"}])");
    write("two.prb", "P Two\n");
    EXPECT_EQ(json::write_compact(plugin->preset_list()), first) << "discovered once";

    struct Case {
        std::string id;
        std::string error;
        std::string record;
    };
    // An id is a JSON pair of path and key, where a null path means a preset inside the plug-in
    // (kind 1 in the record). An empty record means that the id or the path was turned down by the
    // host and the plug-in was not asked. A path with a NUL is refused, as a C string would end
    // there and name another file.
    const std::vector<Case> cases = {
        {R"([null,"18"])", "", "preset load 1 null 18"},
        {"[\"" + r + "/one.prb\",null]", "", "preset load 0 " + r + "/one.prb null"},
        {"[\"" + r + "/refuse.prb\",\"k\"]", "Probe A couldn't load \"refuse\".", "preset load 0 " + r + "/refuse.prb k"},
        {"[null,null]", "Probe A couldn't load \"\".", "preset load 1 null null"},
        {R"([null,"a\u0000b"])", "Probe A couldn't load \"\".", "preset load 1 null "},
        {"[\"" + r + "/deleted.prb\",null]", "The preset file " + r + "/deleted.prb is gone.", ""},
        {R"(["a\u0000b",null])", "A preset path with a NUL.", ""},
        {"nonsense", "No preset nonsense.", ""},
        {R"([null])", "No preset [null].", ""},
        {R"([1,null])", "No preset [1,null].", ""},
        {R"([null,null,null])", "No preset [null,null,null].", ""},
    };
    for (const Case& c : cases) {
        probe.clear();
        const auto loaded = plugin->load_preset(c.id);
        EXPECT_EQ(loaded ? std::string() : loaded.error(), c.error) << c.id;
        EXPECT_EQ(lines_of(probe.record(), "preset load").size(), c.record.empty() ? 0u : 1u) << c.id;
        if (!c.record.empty()) {
            EXPECT_EQ(lines_of(probe.record(), "preset load").at(0), c.record) << c.id;
        }
    }
    plugin.reset();
    // Has to be set before the load. An instance without the extension lists no presets, though
    // the folder still has some, as it could not load them.
    probe.set("preset_load", 0);
    auto unable = load();
    EXPECT_EQ(json::write_compact(unable->preset_list()), "[]");
    EXPECT_EQ(unable->load_preset(R"([null,"17"])").error(), "This plugin can't load presets.");
}

TEST(ClapPresetId, ReadsBackWhatItWrites) {
    // Texts that need escaping: quotes, a backslash, a control character, a NUL and bytes beyond
    // ASCII. The length 3 is given because a plain literal would end at the NUL.
    for (const ClapPresetRecord& preset : {ClapPresetRecord{"", "", std::nullopt, "17"},
                                           ClapPresetRecord{"", "", "/p/\"q\"\\r.prb", std::nullopt},
                                           ClapPresetRecord{"", "", std::string("a\0b", 3), std::string("\x01\xc3\xa9")}}) {
        const std::string text = clap_preset_id_text(preset);
        const auto id = parse_clap_preset_id(text);
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(id->location, preset.location);
        EXPECT_EQ(id->load_key, preset.load_key);
    }
    // [null,"17"] without any spaces: 1 + 4 + 1 + 4 + 1 = 11 characters.
    EXPECT_EQ(clap_preset_id_text({"", "", std::nullopt, "17"}).size(), 11u);
    for (const char* bad : {"", "[", "[null,null", "{}", "[true,null]", "[null,{}]", "\"x\"", "[[],null]"})
        EXPECT_FALSE(parse_clap_preset_id(bad)) << bad;
}

// ---- DPF's CLAP wrapper ----

class DpfClap : public ::testing::Test {
protected:
    void SetUp() override {
        if (clap_dir.empty() || !fs::exists(clap_dir + "/DpfProbe.clap")) GTEST_SKIP() << "dpf-source is not installed";
    }
    const std::string effect = clap_dir + "/DpfProbe.clap";
    const std::string synth = clap_dir + "/DpfSynth.clap";
};

TEST_F(DpfClap, ListsItsClasses) {
    const auto effects = list_clap_classes(effect);
    ASSERT_TRUE(effects) << effects.error();
    const std::string text = json::write_compact(*effects);
    EXPECT_NE(text.find(R"({"category":"Audio Module Class","cid":"org.tunvale.tests.dpf-probe","name":"DPF Probe","plugin":true,"subCategories":"Fx|audio-effect|stereo","vendor":"Tunvale Tests","version":""})"),
              std::string::npos) << text;
    const auto instruments = list_clap_classes(synth);
    ASSERT_TRUE(instruments) << instruments.error();
    EXPECT_NE(json::write_compact(*instruments).find(R"("subCategories":"Instrument|instrument|synthesizer|stereo")"),
              std::string::npos);
}

TEST_F(DpfClap, TheGainEffectScalesItsInput) {
    auto loaded = load_clap(effect, std::nullopt, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    ClapPlugin& plugin = **loaded;
    EXPECT_EQ(plugin.input_port_channels, (std::vector<std::uint32_t>{2, 2}));
    const std::string params = json::write_compact(plugin.param_list());
    EXPECT_NE(params.find(R"({"default":0.5,"display":"0.000000","id":0,"output":false,"steps":0,"title":"Gain","units":"","value":0.5})"), std::string::npos) << params;
    const std::string meters = json::write_compact(plugin.meter_list());
    EXPECT_NE(meters.find(R"("title":"Level")"), std::string::npos) << meters;
    EXPECT_EQ(meters.find("Gain"), std::string::npos) << meters;
    EXPECT_EQ(params.find("gain/"), std::string::npos) << params;
    // Gain runs from -24 to +24 dB, so 30/48 of the way is -24 + 30 = 6. The factor 10^(6/20) is
    // about 1.995, which takes 0.25 to about 0.499.
    ASSERT_TRUE(plugin.set_param("gain", 30.0 / 48.0));  // +6 dB
    ClapBlock block(2, 256, 0.25f);
    for (int i = 0; i < 2; ++i) plugin.process(block.ins, block.outs, 256, {});
    EXPECT_NEAR(block.out[0][100], 0.25f * std::pow(10.0f, 6.0f / 20.0f), 1e-4);
    EXPECT_NEAR(block.out[1][255], block.out[0][100], 1e-6);
    EXPECT_EQ(plugin.failed_blocks, 0u);
}

TEST_F(DpfClap, TheInstrumentSoundsNotesAtTheirFrames) {
    auto loaded = load_clap(synth, "org.tunvale.tests.dpf-synth", 48000.0, 128);
    ASSERT_TRUE(loaded) << loaded.error();
    ClapPlugin& plugin = **loaded;
    EXPECT_TRUE(plugin.is_instrument);
    EXPECT_TRUE(plugin.input_port_channels.empty());
    ClapBlock block(2, 128, 0.9f);
    // Given out of order on purpose: the note starts at 10 and ends at 70. The event at 40 is a
    // note-off by its velocity of 0, but for key 64, so key 60 goes on sounding.
    const std::vector<MidiEvent> midi{{70, 0x80, 60, 0}, {10, 0x90, 60, 127}, {40, 0x90, 64, 0}};
    plugin.process(block.ins, block.outs, 128, midi);
    EXPECT_EQ(block.out[0][9], 0.0f);
    EXPECT_FLOAT_EQ(block.out[0][10], 1.0f);
    EXPECT_FLOAT_EQ(block.out[1][69], 1.0f) << "a note-off of another key changes nothing";
    EXPECT_EQ(block.out[0][70], 0.0f);
    // Again out of order. Sorted, the note starts at 3 with 64/127, about 0.504, and ends at 5.
    // Taken as given, the end would come before the start and the note would hang.
    const std::vector<MidiEvent> quiet{{5, 0x90, 62, 0}, {3, 0x90, 62, 64}};
    plugin.process(block.ins, block.outs, 128, quiet);
    EXPECT_EQ(block.out[0][2], 0.0f);
    EXPECT_NEAR(block.out[0][3], 64.0f / 127.0f, 1e-3);
    EXPECT_EQ(block.out[0][5], 0.0f) << "velocity 0 ends the note";
}

// Saved in one host process, restored in another.
TEST_F(DpfClap, StateTravelsToASecondHost) {
    // Outlives the first host, whose process is gone by the end of the block below. The text is
    // all that passes from one to the other.
    std::string state;
    {
        testing::Served served(2, 64);
        const std::string loaded = served.ask(R"({"op":"load","kind":"clap","path":")" + effect + R"("})");
        EXPECT_NE(loaded.find(R"("inputBuses":[2,2],"instrumentInput":null,"latency":0,"name":"DPF Probe","ok":true)"),
                  std::string::npos) << loaded;
        EXPECT_NE(served.ask(R"({"op":"set","param":"Gain","value":0.75})").find(R"("ok":true)"), std::string::npos);
        std::vector<std::vector<float>> out;
        ASSERT_EQ(served.block(out, 64, 0.1f, BlockWait::up_to(std::chrono::seconds(20))), BlockStatus::Output);
        // 0.75 of the 48 dB range is -24 + 36 = 12 dB, a factor of about 3.98, so 0.1 comes out
        // near 0.398.
        EXPECT_NEAR(out[0][0], 0.1f * std::pow(10.0f, 12.0f / 20.0f), 1e-4);
        const std::string reply = served.ask(R"({"op":"getState"})");
        // The brace in the search text finds the outer state object and not the string of the same
        // name inside it.
        const std::size_t at = reply.find(R"("state":{)");
        ASSERT_NE(at, std::string::npos) << reply;
        // Skips the 8 characters of "state": and leaves off the last brace, which closes the
        // reply: 8 + 1 = 9. This counts on the state being the reply's last member.
        state = reply.substr(at + 8, reply.size() - at - 9);
        EXPECT_EQ(state.find(R"({"format":"clap","state":")"), 0u) << state;
        EXPECT_EQ(served.ask(R"({"op":"quit"})"), R"({"ok":true})");
    }
    testing::Served second(2, 64);
    EXPECT_NE(second.ask(R"({"op":"load","kind":"clap","path":")" + effect + R"("})").find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(second.ask(R"({"op":"setState","state":)" + state + "}"), R"({"ok":true})");
    const std::string params = second.ask(R"({"op":"params"})");
    // Asked before the second host has processed a block, so the restored value has to show at
    // once. The default stays at 0.5 next to it.
    EXPECT_NE(params.find(R"("default":0.5,"display":"12.000000","id":0,"output":false,"steps":0,"title":"Gain","units":"","value":0.75})"), std::string::npos) << params;
    std::vector<std::vector<float>> out;
    ASSERT_EQ(second.block(out, 64, 0.1f, BlockWait::up_to(std::chrono::seconds(20))), BlockStatus::Output);
    EXPECT_NEAR(out[1][63], 0.1f * std::pow(10.0f, 12.0f / 20.0f), 1e-4);
    EXPECT_EQ(second.ask(R"({"op":"presets"})"), R"({"ok":true,"presets":[]})");
    EXPECT_EQ(second.ask(R"({"op":"loadPreset","id":"[null,null]"})"),
              R"({"error":"This plugin can't load presets.","ok":false})");
    EXPECT_EQ(second.ask(R"({"op":"quit"})"), R"({"ok":true})");
}

}  // namespace
}  // namespace ortle::plughost
