// audio-settings.json: the strict reader, the byte-exact writer, the atomic save, and the
// latency record of the running device.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio/audio_settings.hpp"
#include "fake_engine.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::audio_settings_test {
namespace {

// Checks the audio settings functions with literal JSON texts, files in temporary folders and a
// fake engine. Reading is tried at two levels: read_audio_settings takes the text and returns an
// error for bad input, while load_audio_settings takes a path and falls back to a default
// AudioConfig. What the writer produces is fed back through the reader, so the two must agree on
// every field. Each test that touches the disk makes its own TempFolder, so the tests share no
// state and need no order.
struct ReadCase {
    const char* text;
    bool valid;
};

TEST(AudioSettings, ReadsStrictlyAndPassesOverUnknownKeys) {
    // Unknown keys pass both at the top level ("extra") and inside "setup" ("what"), but a known
    // key given twice is refused at either level. The number cases lie just outside common widths:
    // 256 is one more than eight bits hold, and 70000 is above the sixteen-bit limit of 65535.
    const ReadCase cases[] = {
        {"{}", true},
        {"{}  \n\t\r", true},
        {R"({"setup": {"driver": "jack"}, "extra": [1, {"x": null}]})", true},
        {R"({"setup": {"driver": "jack", "what": 3}})", true},
        {R"({"setup": {}, "setup": {}})", false},                    // a key twice
        {R"({"setup": {"driver": "jack", "driver": "asio"}})", false},
        {R"({"midiClock": null,})", false},                          // trailing comma
        {R"({"latencies": [{"key": "a",}]})", false},
        {R"({} x)", false},                                          // trailing text
        {R"({}{})", false},
        {R"([])", false},
        {R"("setup")", false},
        {R"({"setup": null})", false},                               // wrong types
        {R"({"setup": {"driver": null}})", false},
        {R"({"setup": {"sampleRate": -1}})", false},
        {R"({"setup": {"bufferFrames": 1.5}})", false},
        {R"({"latencies": {}})", false},
        {R"({"latencies": [{"input": -1}]})", false},
        {R"({"latencies": [{"input": 70000}]})", false},
        {R"({"latencies": [{"seconds": "0.1"}]})", false},
        {R"({"noClockBeats": 1})", false},
        {R"({"mtcFps": 256})", false},
        {R"({"midiClock": 5})", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_audio_settings(std::string_view(c.text)).has_value(), c.valid) << c.text;
    }
}

// The keys stand in the reverse of the order the writer uses, so the reader must find them by name
// and not by position.
TEST(AudioSettings, ReadsTheValuesItIsGiven) {
    const auto config = read_audio_settings(std::string_view(R"({
        "mtcFps": 29, "noClockBeats": true, "midiClock": "Port 1",
        "latencies": [{"key": "jack|JACK (x)|48000|256", "seconds": 0.0125, "input": 3}, {}],
        "setup": {"driver": "ASIO", "device": "hw:1", "sampleRate": 44100, "bufferFrames": null}})"));
    // The checks below dereference config, so the test has to stop here when the text was refused.
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->setup.driver, "ASIO");
    EXPECT_EQ(driver_code(config->setup.driver), audio::kDriverDefault);  // the comparison is exact
    EXPECT_EQ(config->setup.device, "hw:1");
    EXPECT_EQ(config->setup.sample_rate, 44100u);
    // An explicit null counts as unset for bufferFrames, whereas a null driver is refused in the
    // table above.
    EXPECT_EQ(config->setup.buffer_frames, std::nullopt);
    ASSERT_EQ(config->latencies.size(), 2u);
    EXPECT_EQ(config->latencies[0], (LatencyRecord{"jack|JACK (x)|48000|256", 0.0125, 3}));
    // An empty object is a valid record: it keeps its place in the list and has default values
    // throughout.
    EXPECT_EQ(config->latencies[1], LatencyRecord{});
    EXPECT_EQ(config->midi_clock, "Port 1");
    EXPECT_TRUE(config->no_clock_beats);
    EXPECT_EQ(config->mtc_fps, 29);  // kept; the clock then runs timecode at 30
}

// The two directions are not inverses. An unknown word such as "alsa" becomes the default code,
// and that code is written back as "wasapi".
TEST(AudioSettings, DriverWords) {
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"jack", audio::kDriverJack}, {"asio", audio::kDriverAsio}, {"wasapi", audio::kDriverDefault},
        {"", audio::kDriverDefault},  {"JACK", audio::kDriverDefault}, {"alsa", audio::kDriverDefault},
        {"jack ", audio::kDriverDefault}};
    for (const auto& [word, code] : cases) EXPECT_EQ(driver_code(word), code) << word;
    EXPECT_EQ(driver_word(audio::kDriverDefault), "wasapi");
    EXPECT_EQ(driver_word(audio::kDriverAsio), "asio");
    EXPECT_EQ(driver_word(audio::kDriverJack), "jack");
}

// The reference texts are what serde_json's pretty printer writes for the same records.
TEST(AudioSettings, WritesTheFileByteForByte) {
    // The first case shows unset values written as null and an empty list kept on one line. The
    // second covers escaped quotes and backslashes, and a whole number of seconds, which must keep
    // its fraction as 1.0.
    const std::pair<AudioConfig, const char*> cases[] = {
        {AudioConfig{},
         "{\n  \"setup\": {\n    \"driver\": \"\",\n    \"device\": null,\n    \"sampleRate\": null,\n"
         "    \"bufferFrames\": null\n  },\n  \"latencies\": [],\n  \"midiClock\": null,\n"
         "  \"noClockBeats\": false,\n  \"mtcFps\": null\n}"},
        {AudioConfig{AudioSetupJson{"jack", "JACK (default)", 48000, 256},
                     {LatencyRecord{"jack|JACK (default)|48000|256", 0.0125, 1}, LatencyRecord{"a\"b", 1.0, 0}},
                     "Midi \\ Through",
                     true,
                     25},
         "{\n  \"setup\": {\n    \"driver\": \"jack\",\n    \"device\": \"JACK (default)\",\n"
         "    \"sampleRate\": 48000,\n    \"bufferFrames\": 256\n  },\n  \"latencies\": [\n    {\n"
         "      \"key\": \"jack|JACK (default)|48000|256\",\n      \"seconds\": 0.0125,\n      \"input\": 1\n"
         "    },\n    {\n      \"key\": \"a\\\"b\",\n      \"seconds\": 1.0,\n      \"input\": 0\n    }\n  ],\n"
         "  \"midiClock\": \"Midi \\\\ Through\",\n  \"noClockBeats\": true,\n  \"mtcFps\": 25\n}"},
    };
    base::testing::TempFolder temp("settings");
    const auto python = base::testing::find_program("python3");
    for (const auto& [config, expected] : cases) {
        const std::string text = audio_settings_text(config);
        EXPECT_EQ(text, expected);
        // Reading the text back catches a field that the writer and the expected text both leave
        // out.
        auto back = read_audio_settings(std::string_view(text));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, config);
        const auto path = temp.path / "audio-settings.json";
        ASSERT_TRUE(save_audio_settings(path, config));
        // The saved file holds exactly the bytes of audio_settings_text, with no newline added at
        // the end.
        EXPECT_EQ(base::testing::read_file_bytes(path),
                  std::vector<std::uint8_t>(text.begin(), text.end()));
        if (python) {
            // json.tool is a parser independent of the program's own, so a mistake shared by
            // reader and writer would still show.
            EXPECT_TRUE(base::testing::program_output(*python, {"-m", "json.tool", path}).has_value());
        }
    }
    // The skip comes last so that the comparisons that need no Python have already run.
    if (!python) GTEST_SKIP() << "python3 is not installed: the files were not checked with json.tool";
}

TEST(AudioSettings, AFailedSaveLeavesTheOldFileAsItWas) {
    base::testing::TempFolder temp("settings");
    const auto path = temp.path / "audio-settings.json";
    AudioConfig old;
    old.setup.driver = "jack";
    ASSERT_TRUE(save_audio_settings(path, old));
    const auto before = base::testing::read_file_bytes(path);
    // The new content differs from the old, so a save that got through would change the bytes
    // compared below.
    AudioConfig changed;
    changed.midi_clock = "Port";

    // The temporary file cannot be made: a folder stands at its name.
    std::filesystem::create_directories(temp.path / "audio-settings.json.saving" / "inside");
    // The folder in the way has a child, so a plain remove cannot clear it and the save has to
    // fail.
    EXPECT_FALSE(save_audio_settings(path, changed));
    EXPECT_EQ(base::testing::read_file_bytes(path), before);
    // The obstacle goes away first, so that the next failure comes from the folder's permissions
    // alone.
    std::filesystem::remove_all(temp.path / "audio-settings.json.saving");

    // A read-only folder (only where the test does not run with every right).
    if (geteuid() != 0) {
        // The execute right stays so that the old file can still be reached; without the write
        // right no entry can be created or renamed in the folder.
        std::filesystem::permissions(temp.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(save_audio_settings(path, changed));
        // The rights come back at once, because the folder's contents cannot be deleted without
        // them.
        std::filesystem::permissions(temp.path, std::filesystem::perms::owner_all);
        EXPECT_EQ(base::testing::read_file_bytes(path), before);
    }
    EXPECT_EQ(load_audio_settings(path), old);
}

TEST(AudioSettings, AMissingOrInvalidFileGivesTheDefaults) {
    base::testing::TempFolder temp("settings");
    EXPECT_EQ(load_audio_settings(temp.path / "none.json"), AudioConfig{});
    const auto path = temp.path / "audio-settings.json";
    // Both duplicates say "jack", yet the result is the defaults: nothing is salvaged from a
    // refused file. The unnamed stream closes at the end of the statement, so the text is on disk
    // before the load.
    std::ofstream(path) << R"({"setup": {"driver": "jack"}, "setup": {"driver": "jack"}})";
    EXPECT_EQ(load_audio_settings(path), AudioConfig{});
    std::ofstream(path) << R"({"setup": {"driver": "jack"}})";
    EXPECT_EQ(load_audio_settings(path).setup.driver, "jack");
}

TEST(AudioSettings, TheLatencyRecordIsTheRunningDevicesOwn) {
    audio::testing::FakeEngine fake({.output_device_name = "Speakers", .sample_rate = 48000}, {});
    // The last part of the key is the block size the device reports while running, so the fake has
    // to be given one.
    fake.engine->device_status->block_frames.store(480);
    AudioConfig config;
    EXPECT_EQ(latency_key(*fake.engine), "wasapi|Speakers|48000|480");
    EXPECT_EQ(find_latency_record(config, fake.engine.get()), std::nullopt);
    // Two records share the key ending in 480. The search returns the first, with 0.2 seconds, and
    // not the later one with 0.3.
    config.latencies = {{"wasapi|Speakers|48000|240", 0.1, 0},
                        {"wasapi|Speakers|48000|480", 0.2, 1},
                        {"wasapi|Speakers|48000|480", 0.3, 2}};
    EXPECT_EQ(find_latency_record(config, fake.engine.get()), (LatencyRecord{"wasapi|Speakers|48000|480", 0.2, 1}));
    // The same engine now matches another record, so the key is worked out anew for each lookup.
    fake.engine->device_status->block_frames.store(240);
    EXPECT_EQ(find_latency_record(config, fake.engine.get())->seconds, 0.1);
    fake.engine->device_status->block_frames.store(128);
    EXPECT_EQ(find_latency_record(config, fake.engine.get()), std::nullopt);
    EXPECT_EQ(find_latency_record(config, nullptr), std::nullopt);
}

// The settings file is read up to its cap: a valid file padded to exactly the cap is read, one
// byte more gives the defaults.
TEST(AudioSettings, AFileOverTheCapGivesTheDefaults) {
    base::testing::TempFolder temp("settings");
    const auto path = temp.path / "audio-settings.json";
    const std::string json = R"({"setup": {"driver": "jack"}})";
    struct Case {
        std::uint64_t size;
        std::string driver;
    };
    for (const Case& c : {Case{kAudioSettingsMaxBytes, "jack"}, Case{kAudioSettingsMaxBytes + 1, ""}}) {
        std::string text = json;
        // Trailing spaces are valid JSON, so length is the only difference between the two cases.
        // The text itself is 29 bytes, and the cap has to be at least that for the subtraction to
        // hold.
        text.append(static_cast<std::size_t>(c.size) - json.size(), ' ');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(load_audio_settings(path).setup.driver, c.driver) << c.size;
    }
}

}  // namespace
}  // namespace ortle::desktop::audio_settings_test
