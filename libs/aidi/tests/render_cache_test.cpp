// The AI DI render cache: the key (checked against sha256sum), entries stored and read back with
// their record's exact text, damaged and partial entries as misses, the key check, the files
// written under temporary names of their own, and "versions.json" read leniently.

#include "ortle/aidi/render_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "ortle/base/sha256.hpp"

namespace ortle::aidi {
namespace {

namespace fs = std::filesystem;
namespace bt = base::testing;

using ortle::base::testing::bytes_of;

AiDiNote note(double onset, std::uint8_t string, double pitch) {
    AiDiNote n;
    n.onset = onset;
    n.offset = onset + 0.5;
    n.string = string;
    n.pitch = pitch;
    n.velocity = 0.8;
    return n;
}

void write_text(const fs::path& path, std::string_view text) { ASSERT_TRUE(bt::write_file_bytes(path, bytes_of(text))); }

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenderCacheKey, IsTheDigestOfSixLinesWithTheBundleFirst) {
    const std::string wav = "RIFF----WAVEfmt conditioning";
    const std::vector<AiDiNote> notes = {note(1.0, 2, 52), note(0.0, 1, 45)};
    const std::string key = render_cache_key("strat", "2.1", std::string("warm"), 42, notes, bytes_of(wav));

    // The same digests from sha256sum, of the WAV and then of the key's text.
    bt::TempFolder temp("aidi_key");
    const auto sha256sum = bt::find_program("sha256sum");
    ASSERT_TRUE(sha256sum) << "sha256sum is part of coreutils";
    const auto digest_of = [&](std::string_view text) {
        write_text(temp.path / "in", text);
        auto out = bt::program_output(*sha256sum, {temp.path / "in"});
        return out ? out->substr(0, 64) : std::string();
    };
    const std::string text = "strat\n2.1\nwarm\n42\n" + notes_json(notes) + "\n" + digest_of(wav);
    EXPECT_EQ(key, digest_of(text));
    EXPECT_EQ(key, base::sha256_hex(text));

    // The order the notes come in does not matter; the bundle's name, the version, the profile
    // and the seed each do. Two bundles of one version never share a segment.
    const std::vector<AiDiNote> reordered = {notes[1], notes[0]};
    EXPECT_EQ(render_cache_key("strat", "2.1", std::string("warm"), 42, reordered, bytes_of(wav)), key);
    EXPECT_NE(render_cache_key("tele", "2.1", std::string("warm"), 42, notes, bytes_of(wav)), key);
    EXPECT_NE(render_cache_key("tele", "", std::nullopt, 42, notes, bytes_of(wav)),
              render_cache_key("strat", "", std::nullopt, 42, notes, bytes_of(wav)));
    EXPECT_NE(render_cache_key("strat", "2.2", std::string("warm"), 42, notes, bytes_of(wav)), key);
    EXPECT_NE(render_cache_key("strat", "2.1", std::nullopt, 42, notes, bytes_of(wav)), key);
    EXPECT_NE(render_cache_key("strat", "2.1", std::string("warm"), 43, notes, bytes_of(wav)), key);
    // No profile is an empty line.
    EXPECT_EQ(render_cache_key("strat", "2.1", std::nullopt, 42, notes, bytes_of(wav)),
              base::sha256_hex("strat\n2.1\n\n42\n" + notes_json(notes) + "\n" + base::sha256_hex(wav)));
}

TEST(CachedRender, StoresTheWavThenItsRecordAndReadsBothBack) {
    bt::TempFolder temp("aidi_cache");
    const fs::path folder = temp.path / "AI DI renders" / "deeper";
    const std::string key(64, 'a');
    const std::string wav = "RIFF\x01\x02\x03\x04WAVE whatever the server sent";
    const CacheMeta meta{"r-7", "strat", "2.1", std::nullopt, true};
    ASSERT_TRUE(store_cached_render(folder, key, bytes_of(wav), meta));
    // The folder is made; only the two files stay (no temporary file is left behind).
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{key + ".json", key + ".wav"}));
    const auto record = bt::read_file_bytes(folder / (key + ".json"));
    EXPECT_EQ(std::string(record.begin(), record.end()),
              "{\n  \"render_id\": \"r-7\",\n  \"bundle\": \"strat\",\n  \"bundle_version\": \"2.1\",\n"
              "  \"profile\": null,\n  \"ai\": true\n}");
    auto hit = read_cached_render(folder, key);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->wav, wav);
    EXPECT_EQ(hit->meta, meta);

    // A second store of the key replaces both files.
    const CacheMeta again{"r-8", "strat", "2.1", std::string("warm"), true};
    ASSERT_TRUE(store_cached_render(folder, key, bytes_of("RIFF again"), again));
    hit = read_cached_render(folder, key);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->wav, "RIFF again");
    EXPECT_EQ(hit->meta, again);
    EXPECT_EQ(names_in(folder).size(), 2u);

    // Upper-case keys are keys too; a 63-character key is none.
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
    ASSERT_TRUE(store_cached_render(folder, upper, bytes_of(wav), meta));
    EXPECT_TRUE(read_cached_render(folder, upper));
    const std::string short_key(63, 'b');
    const auto refused = store_cached_render(folder, short_key, bytes_of(wav), meta);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "bad cache key " + short_key);
    EXPECT_FALSE(read_cached_render(folder, short_key));
    EXPECT_FALSE(read_cached_render(folder, std::string(63, 'a') + "g"));
}

TEST(CachedRender, ADamagedOrHalfEntryIsAMiss) {
    bt::TempFolder temp("aidi_damaged");
    const std::string key(64, 'c');
    const fs::path json = temp.path / (key + ".json");
    const fs::path wav = temp.path / (key + ".wav");
    write_text(wav, "RIFF....");
    struct Case {
        const char* record;
        bool hit;
    };
    const Case cases[] = {
        {R"({"render_id":"r","bundle":"b","bundle_version":"v","profile":"p","ai":true})", true},
        {R"({"render_id":"r","bundle":"b","bundle_version":"v","ai":true,"extra":1})", true},  // no profile
        {R"(["r","b","v",null,true])", true},
        {R"({"render_id":"r","bundle":"b","bundle_version":"v","profile":null})", false},  // no "ai"
        {R"({"render_id":"r","render_id":"r","bundle":"b","bundle_version":"v","ai":true})", false},
        {R"({"render_id":"r","bundle":"b","bundle_version":"v","ai":true} x)", false},
        {R"({"render_id":7,"bundle":"b","bundle_version":"v","ai":true})", false},
        {"not json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        write_text(json, c.record);
        EXPECT_EQ(read_cached_render(temp.path, key).has_value(), c.hit);
    }
    // A record without its WAV, and a WAV without its record, are misses.
    fs::remove(wav);
    EXPECT_FALSE(read_cached_render(temp.path, key));
    write_text(wav, "RIFF....");
    fs::remove(json);
    EXPECT_FALSE(read_cached_render(temp.path, key));
}

TEST(WriteViaSaving, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    bt::TempFolder temp("aidi_saving");
    write_text(temp.path / "a.wav", "old");
    ASSERT_TRUE(write_via_saving(temp.path, "a.wav", bytes_of("new")));
    EXPECT_EQ(names_in(temp.path), std::vector<std::string>{"a.wav"});
    // A folder that is not there: the system's sentence.
    const auto failed = write_via_saving(temp.path / "missing", "a.wav", bytes_of("x"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("No such file or directory"), std::string::npos) << failed.error();
    // A target that is a folder cannot be replaced: the old folder stays, no temporary file is left.
    fs::create_directory(temp.path / "b.wav");
    write_text(temp.path / "b.wav" / "inside", "x");
    EXPECT_FALSE(write_via_saving(temp.path, "b.wav", bytes_of("x")));
    EXPECT_EQ(names_in(temp.path), (std::vector<std::string>{"a.wav", "b.wav"}));
    const auto kept = bt::read_file_bytes(temp.path / "a.wav");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "new");
}

TEST(BundleVersions, ReadLenientlyAndWrittenPretty) {
    struct Case {
        const char* text;
        BundleVersions versions;
    };
    const Case cases[] = {
        {R"({"strat":"2.1","tele":"1.0"})", {{"strat", "2.1"}, {"tele", "1.0"}}},
        {"{}", {}},
        {R"({"strat":"2.1","tele":1})", {}},
        {R"(["strat","2.1"])", {}},
        {"null", {}},
        {"{not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_bundle_versions(c.text), c.versions);
    }
    EXPECT_EQ(bundle_versions_text({{"strat", "2.1"}}), "{\n  \"strat\": \"2.1\"\n}");
    const BundleVersions two{{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(read_bundle_versions(bundle_versions_text(two)), two);
}

}  // namespace
}  // namespace ortle::aidi
