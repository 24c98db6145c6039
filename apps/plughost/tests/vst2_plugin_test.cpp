// The VST2 host against the probe effect built beside the tests, which logs what it is sent.
#include "vst2host/vst2_plugin.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "alloc_counter.hpp"
#include "ortle/json/write/writer.hpp"
#include "probe_log.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;

std::string probe(std::string_view variant) { return std::string(TUNVALE_TEST_VST2) + "/probe-" + std::string(variant) + ".so"; }

// The probe's log, reached through a handle of our own on the module the host loaded.
struct Vst2Probe {
    // Loads the effect through the host first and throws the loader's sentence when that fails, so
    // a constructed probe has both a plug-in and a log.
    explicit Vst2Probe(std::string_view variant, double rate = 48000, std::uint32_t block = 256)
        : path(probe(variant)) {
        auto loaded = load_vst2(path, rate, block);
        if (!loaded) throw std::runtime_error(loaded.error());
        plugin = std::move(*loaded);
        // RTLD_NOLOAD maps nothing new: it only adds a reference to the module the host has
        // already loaded, so the log read here is the one the running effect writes to.
        module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        log = reinterpret_cast<ProbeLogFunction>(::dlsym(module, "tunvale_probe_log"))();
    }
    // The effect goes first, while our handle still keeps its module mapped.
    ~Vst2Probe() {
        plugin.reset();
        ::dlclose(module);
    }
    // The opcodes sent since `from`.
    std::vector<int> opcodes(int from = 0) const { return {log->opcodes + from, log->opcodes + log->opcode_count}; }

    std::string path;
    std::unique_ptr<Vst2Plugin> plugin;
    void* module = nullptr;
    ProbeLog* log = nullptr;
};

std::string compact(const json::Value& value) { return json::write_compact(value); }

TEST(Vst2Load, RefusalsNameTheirCause) {
    base::testing::TempFolder temp("vst2load");
    const fs::path text = temp.path / "text.so";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the loader looks at it.
    std::ofstream(text) << "not a module";
    const fs::path empty_bundle = temp.path / "Empty.vst";
    fs::create_directories(empty_bundle);
    const std::string old = probe("old");
    const std::string main_only = probe("mainonly");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {text.string(), text.string() + " is not a VST2 plugin."},
        {(temp.path / "missing.so").string(), (temp.path / "missing.so").string() + " is not a VST2 plugin."},
        {empty_bundle.string(), empty_bundle.string() + " is not a VST2 plugin."},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6 is not a VST2 plugin."},
        {old, "Could not start " + old + ": InvalidApiVersion"},
        {std::string("/x\0y.so", 7), std::string("/x\0y.so", 7) + " is not a VST2 plugin."},
    };
    // The last path holds a NUL inside, which is why its length of 7 is given: built from the
    // literal alone, the string would end at "/x". The error must repeat all 7 characters.
    for (const auto& c : cases) {
        const auto loaded = load_vst2(c.path, 48000, 256);
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.error(), c.error);
    }
    EXPECT_TRUE(probe_vst2(main_only)) << "\"main\" passes the probe";
    const auto started = load_vst2(main_only, 48000, 256);
    ASSERT_TRUE(started) << "and starts the effect, as Linux effects export it";
    EXPECT_EQ((*started)->name(), "Probe");
    EXPECT_FALSE(probe_vst2(text.string()));
}

TEST(Vst2Load, AnOldEffectIsClosedBeforeAnythingElse) {
    const std::string old = probe("old");
    void* module = ::dlopen(old.c_str(), RTLD_NOW);  // keeps the log alive past the host's dlclose
    ASSERT_NE(module, nullptr);
    ASSERT_FALSE(load_vst2(old, 48000, 256));
    const ProbeLog* log = reinterpret_cast<ProbeLogFunction>(::dlsym(module, "tunvale_probe_log"))();
    const std::vector<int> sent(log->opcodes, log->opcodes + log->opcode_count);
    // The first four opcodes are the ones a normal start sends as well. The closing 1 then follows
    // directly, without the 0, 10, 11 and 12 of an effect that is accepted.
    EXPECT_EQ(sent, (std::vector<int>{48, 47, 35, 58, 1}));
    ::dlclose(module);
}

TEST(Vst2Load, StartsInOrderAndAnswersWithTheLoadsRateAndBlock) {
    Vst2Probe p("plain", 44100, 128);
    // The order is part of the check: adding, dropping or moving a call in the loader changes this
    // list and the one for the old effect above.
    EXPECT_EQ(p.opcodes(), (std::vector<int>{48, 47, 35, 58, 0, 10, 11, 12}));
    EXPECT_EQ(p.log->rate_answer, 44100);
    EXPECT_EQ(p.log->set_rate, 44100.0f) << "effSetSampleRate gives the load's rate, before effMainsChanged";
    EXPECT_EQ(p.log->block_answer, 128);
    EXPECT_EQ(p.log->vendor_answer, 1);
    // The initialiser zeroes the 57 bytes after the 7 letters, and all 64 are compared, so stray
    // bytes behind the name fail too.
    unsigned char vendor[64] = {'T', 'u', 'n', 'v', 'a', 'l', 'e'};
    EXPECT_EQ(std::memcmp(p.log->vendor, vendor, 64), 0) << "\"Tunvale\" in 64 zeroed bytes";
    EXPECT_EQ(p.plugin->name(), "Probe");
    EXPECT_EQ(p.plugin->latency(), 0u) << "a negative initial delay";
}

// The delay field as effects set it: at load, at a latency request after a parameter change, and
// after a block, without the effect processing a frame before the stream's first block.
TEST(Vst2Latency, TheDelayFieldIsReadWithoutProcessingAFrame) {
    const struct {
        std::string_view variant;
        std::uint32_t at_load;     // what the load reports
        std::uint32_t asked;       // the latency request after "Mix" is set to 0.5
        std::uint32_t after_block; // the report after the next block
        intptr_t announced;        // the host's answer to the effect's audioMasterIOChanged
    } cases[] = {
        {"plain", 0, 0, 0, 0},          // a negative field, never set
        {"delayed", 100, 150, 150, 0},  // set in every call, one of no frames too
        {"announced", 0, 0, 150, 1},    // set only as frames are processed, and announced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant));
        Vst2Probe p(c.variant);
        EXPECT_EQ(p.plugin->latency(), c.at_load);
        EXPECT_EQ(p.log->processed_frames, 0) << "no frame runs through the effect before the stream";
        ASSERT_TRUE(p.plugin->set_param("2", 0.5));
        // Asking must not cost the effect any audio, which the unchanged frame count below
        // confirms. For "delayed" the answer moves from 100 to 150 here; for "announced" it stays
        // 0 until the block of 64 frames has run.
        EXPECT_EQ(p.plugin->current_latency(), c.asked);
        EXPECT_EQ(p.log->processed_frames, 0);
        std::vector<float> a(64, 0.25f), b(64, 0.25f), out_a(64), out_b(64);
        const float* in[2] = {a.data(), b.data()};
        float* out[2] = {out_a.data(), out_b.data()};
        p.plugin->process(in, out, 64, {});
        EXPECT_EQ(p.log->processed_frames, 64);
        EXPECT_EQ(p.plugin->reported_latency(), c.after_block);
        EXPECT_EQ(p.log->io_changed_answer, c.announced);
        EXPECT_EQ(out_a[10], 0.25f) << "the block itself is processed as always";
    }
}

TEST(Vst2Load, TheDescriptionOfAScan) {
    const auto described = describe_vst2(probe("plain"));
    ASSERT_TRUE(described) << described.error();
    // The whole text is compared, so an extra field, a missing one or a number in place of a
    // string fails as well.
    EXPECT_EQ(compact(*described),
              R"([{"category":"Audio Module Class","cid":"00000001","name":"Probe","plugin":true,)"
              R"("subCategories":"","vendor":"Probe Works","version":"66051"}])");
    const struct {
        int category;
        std::string_view sub;
    } categories[] = {{0, ""}, {1, "Fx"}, {2, "Instrument"}, {6, "Fx"}, {8, "Fx"}, {9, ""}, {11, ""}};
    // Categories without a counterpart give an empty text rather than an error, as 0, 9 and 11 do.
    for (const auto& c : categories) EXPECT_EQ(vst2_sub_category(c.category), c.sub) << c.category;
}

TEST(Vst2Process, MidiEventsFillTheSlotsUpToTheirNumber) {
    Vst2Probe p("plain");
    std::vector<float> in(64, 0.5f), left(64), right(64);
    const float* ins[] = {in.data()};
    float* outs[] = {left.data(), right.data()};
    p.plugin->process(ins, outs, 64, {});
    EXPECT_EQ(p.log->event_blocks, 0) << "no events, no effProcessEvents";
    EXPECT_EQ(right, in) << "a mono source feeds both inputs";
    // These are more events than the 1024 slots: the first 1024 are sent in a single call and the
    // other 476 are dropped. The last one sent is number 1023, at frame 1023 % 64 = 63.
    std::vector<MidiEvent> events(1500);
    for (std::size_t i = 0; i < events.size(); ++i) events[i] = MidiEvent{static_cast<std::uint32_t>(i % 64), 0x90, 60, 100, 0};
    // The loop gave this event frame 0, which a delta that was never filled in could also show; 7
    // can't be mistaken for that.
    events[0].frame = 7;
    p.plugin->process(ins, outs, 64, events);
    EXPECT_EQ(p.log->event_blocks, 1);
    EXPECT_EQ(p.log->last_event_count, 1024);
    EXPECT_EQ(p.log->last_delta, 1023 % 64);
    EXPECT_EQ(p.log->first_delta, 7);
    EXPECT_EQ((std::vector<int>{p.log->event_type, p.log->event_size, p.log->event_flags}), (std::vector<int>{1, 32, 1}));
    // The bytes are the status 0x90, note 60 (0x3c), velocity 100 (0x64) and a zero.
    EXPECT_EQ(std::memcmp(p.log->first_midi, "\x90\x3c\x64\x00", 4), 0);
}

TEST(Vst2Process, OutputsAreDealtByTheEffectsOutputCount) {
    const struct {
        std::string_view variant;
        float expected;  // every caller channel
    } cases[] = {{"mono", 0.25f}, {"silent", 0.0f}};
    for (const auto& c : cases) {
        Vst2Probe p(c.variant);
        std::vector<float> in(32, 0.25f);
        // There are three caller channels, more than "mono" has outputs to fill, so its one output
        // must reach all of them. For "silent" the zeros must be written by the host: a channel
        // left alone would still hold -9.
        std::vector<std::vector<float>> out(3, std::vector<float>(32, -9.0f));
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out[0].data(), out[1].data(), out[2].data()};
        p.plugin->process(ins, outs, 32, {});
        for (const auto& channel : out) EXPECT_EQ(channel, std::vector<float>(32, c.expected)) << c.variant;
    }
}

TEST(Vst2Process, BlocksAllocateNothing) {
    // Without a count of the C allocations, a result of zero would prove nothing.
    if (!base::testing::AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "sanitizer build";
    Vst2Probe p("plain");
    // Going past the 1024 slots puts the dropping of events under the count too. The vectors are
    // all built before the counter, as their own allocations would otherwise show in it.
    std::vector<MidiEvent> events(1500, MidiEvent{3, 0x80, 60, 0, 0});
    std::vector<float> in(256, 0.1f), left(256), right(256);
    const float* ins[] = {in.data()};
    float* outs[] = {left.data(), right.data(), left.data()};
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 4; ++i) {
        p.plugin->set_param_index(0, 0.2 * i);
        p.plugin->process(ins, outs, 256, i % 2 == 0 ? std::span<const MidiEvent>(events) : std::span<const MidiEvent>{});
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // Only blocks 0 and 2 carry events.
    EXPECT_EQ(p.log->event_blocks, 2);
}

TEST(Vst2Params, ByIndexTextOrNameCaseBlind) {
    const struct {
        std::string id;
        double value;
        int index;  // -1: refused
        float set;
    } cases[] = {
        {"+2", 0.5, 2, 0.5f}, {"3", 0.5, 3, 0.5f}, {"GAIN", 2.0, 0, 1.0f}, {"gain", -1.0, 0, 0.0f},
        {" 2", 0.5, -1, 0}, {"-1", 0.5, -1, 0}, {"4", 0.5, -1, 0}, {"99999999999", 0.5, -1, 0}, {"", 0.5, -1, 0},
    };
    // The probe's parameter 1 is titled "3", as the entries test shows, so the id "3" reaching
    // index 3 means that an index is preferred to a title. A plus sign is accepted, a leading
    // space is not, and 4 is one past the last index. Values are clamped to 0..1 on the way: 2.0
    // arrives as 1 and -1.0 as 0.
    for (const auto& c : cases) {
        Vst2Probe p("plain");
        const auto done = p.plugin->set_param(c.id, c.value);
        if (c.index < 0) {
            ASSERT_FALSE(done) << c.id;
            EXPECT_EQ(done.error(), "No parameter " + c.id + ".");
            // These are the values the probe starts with, so a refused id has changed no
            // parameter.
            EXPECT_EQ((std::vector<float>(p.log->params, p.log->params + 4)), (std::vector<float>{1, 0.5f, 0, 0}));
        } else {
            ASSERT_TRUE(done) << c.id;
            EXPECT_EQ(p.log->params[c.index], c.set) << c.id;
        }
    }
    Vst2Probe p("plain");
    // An index past the end is ignored without an error, as this call has no result to report one;
    // only parameter 1 moves.
    p.plugin->set_param_index(9, 0.1);
    p.plugin->set_param_index(1, 0.75);
    EXPECT_EQ((std::vector<float>(p.log->params, p.log->params + 4)), (std::vector<float>{1, 0.75f, 0, 0}));
}

TEST(Vst2Params, EntriesAreReadTitleUnitsDisplay) {
    Vst2Probe p("plain");
    const int before = p.log->opcode_count;
    const json::Value list = p.plugin->param_list();
    // Each of the four parameters takes three calls: 8 for the title, 6 for the units and 7 for
    // the display.
    EXPECT_EQ(p.opcodes(before), (std::vector<int>{8, 6, 7, 8, 6, 7, 8, 6, 7, 8, 6, 7}));
    ASSERT_EQ(list.as_array()->size(), 4u);
    EXPECT_EQ(compact(list.as_array()->at(1)),
              R"({"default":0.5,"display":"half","id":1,"steps":0,"title":"3","units":"dB","value":0.5})");
    // The three bytes are U+FFFD in UTF-8, the replacement character. The literal is split because
    // b, a and d are hex digits and would otherwise be read as part of the last escape.
    EXPECT_EQ(*list.as_array()->at(3).get("display")->as_string(), "\xEF\xBF\xBD" "bad");
    EXPECT_EQ(compact(p.plugin->meter_list()), "[]");
}

TEST(Vst2Presets, ProgramsListFromTwoAndLoadByIndex) {
    Vst2Probe p("plain");
    EXPECT_EQ(compact(p.plugin->preset_list()),
              R"([{"bank":"","id":"0","name":"First"},{"bank":"","id":"1","name":"Second"},{"bank":"","id":"2","name":"Third"}])");
    ASSERT_TRUE(p.plugin->load_preset("2"));
    EXPECT_EQ(p.log->program, 2);
    // An id must be the plain index of an existing program: 3 is one past the last, and text or a
    // leading space is refused. The check after the loop shows that no refusal moved the effect
    // off program 2.
    for (const std::string id : {"3", "-1", "x", " 1"}) {
        const auto refused = p.plugin->load_preset(id);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error(), "No preset " + id + ".");
    }
    EXPECT_EQ(p.log->program, 2);
    // An effect with a single program has nothing to choose from, so the list is empty, yet its
    // index still loads.
    Vst2Probe single("mono");
    EXPECT_EQ(compact(single.plugin->preset_list()), "[]");
    EXPECT_TRUE(single.plugin->load_preset("0"));
}

TEST(Vst2State, ParametersOrChunk) {
    Vst2Probe p("plain");
    EXPECT_EQ(compact(p.plugin->get_state()), R"({"format":"vst2","params":[1.0,0.5,0.0,0.0]})");
    // Restoring what the effect holds sets nothing (DPF's Nekobi would retune itself).
    ASSERT_TRUE(p.plugin->set_state(p.plugin->get_state()));
    EXPECT_EQ(p.log->set_parameter_calls, 0);
    // Entries match parameters by position. From 1, 0.5, 0, 0 the three calls set index 0 to 0.25,
    // index 2 to 0.75 and index 3 to 2.0; "x" leaves index 1 as it was, and the last two entries
    // have no parameter. Unlike set_param, this path passes 2.0 on unchanged.
    const auto state = json::Object{{"params", json::Array{0.25, "x", 0.75, 2.0, 0.5, 0.5}}};
    ASSERT_TRUE(p.plugin->set_state(state));
    EXPECT_EQ(p.log->set_parameter_calls, 3) << "the one already at 0.5 is left alone";
    EXPECT_EQ((std::vector<float>(p.log->params, p.log->params + 4)), (std::vector<float>{0.25f, 0.5f, 0.75f, 2.0f}))
        << "\"x\" is skipped, values are not clamped, values past the parameters are dropped";

    Vst2Probe c("chunks");
    EXPECT_EQ(compact(c.plugin->get_state()), R"({"chunk":"AQIDBAU=","format":"vst2"})");
    const int before = c.log->opcode_count;
    // The chunk is decoded before the effect hears of it, so text that isn't base64 leaves its
    // state alone.
    const auto bad = c.plugin->set_state(json::Object{{"chunk", "!!"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Bad state encoding.");
    EXPECT_EQ(c.log->opcode_count, before) << "nothing is sent";
    // "CQgH" is base64 for the three bytes 9, 8 and 7 compared below.
    ASSERT_TRUE(c.plugin->set_state(json::Object{{"chunk", "CQgH"}, {"format", "vst2"}}));
    EXPECT_EQ(c.log->chunk_size, 3);
    EXPECT_EQ(std::memcmp(c.log->chunk, "\x09\x08\x07", 3), 0);
}

// The editor flag is what the load reply's "editor" reports: an effect without it offers no window.
TEST(Vst2Editor, TheEditorFlagSaysWhetherThereIsAWindow) {
    for (const auto& [variant, editor] : {std::pair{"plain", true}, std::pair{"editor", true}, std::pair{"noeditor", false}}) {
        Vst2Probe p(variant);
        EXPECT_EQ(p.plugin->has_editor(), editor) << variant;
        // Only the variant without the flag is opened here, since its refusal doesn't depend on a
        // display.
        if (!editor) {
            EXPECT_EQ(p.plugin->open_editor(0, "Probe", false).error(), "This plugin has no window.") << variant;
        }
    }
}

// DISPLAY stays unset for the rest of the process, so a test that needs a display can't run after
// this one in the same process.
TEST(Vst2Editor, WithoutADisplayThereIsNoWindow) {
    ::unsetenv("DISPLAY");
    Vst2Probe p("editor");
    const auto opened = p.plugin->open_editor(0, "Probe", true);
    ASSERT_FALSE(opened);
    // This differs from the sentence for an effect without an editor: the window was wanted and
    // could not be made.
    EXPECT_EQ(opened.error(), "Could not make the plugin's window.");
    EXPECT_FALSE(p.plugin->editor_open());
    // Counting starts after the failed opening, so the empty list speaks for idle and close_editor
    // alone.
    const int before = p.log->opcode_count;
    p.plugin->idle();
    p.plugin->close_editor();
    EXPECT_EQ(p.opcodes(before), std::vector<int>{}) << "no idle and no effEditClose without an editor";
}

TEST(Vst2Load, TeardownClosesAfterSuspending) {
    Vst2Probe p("plain");
    const int before = p.log->opcode_count;
    void* keep = ::dlopen(p.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // Tearing down here, with the module still held, leaves the log readable for the check. The
    // reset in the probe's destructor then finds a null pointer and does nothing.
    p.plugin.reset();
    EXPECT_EQ(p.opcodes(before), (std::vector<int>{12, 1}));
    ::dlclose(keep);
}

}  // namespace
}  // namespace ortle::plughost
