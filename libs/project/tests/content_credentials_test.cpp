// The watermark step and the credentials file: the payload from the tab-track sources only, the
// outcomes of the shipped, a working and a failing watermarker, the file's exact bytes (checked
// by python3's json.tool too), its name beside the export, and the sentence when it cannot be
// written; and the preset name check.

#include "ortle/project/export/content_credentials.hpp"
#include "ortle/project/effects/preset_name.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace ortle::project {
namespace {

// Says it is available, then marks the samples or refuses, depending on whether error_ holds a
// text. This gives the applied and failed outcomes that NoWatermarker doesn't give here.
class ScriptedWatermarker final : public Watermarker {
public:
    explicit ScriptedWatermarker(std::optional<std::string> error) : error_(std::move(error)) {}
    std::string method_name() const override { return "test-mark"; }
    bool is_available() const override { return true; }
    base::Result<void> embed_watermark(std::span<float> samples, std::uint32_t rate,
                                       const WatermarkPayload& payload) override {
        // Stored before the refusal, so rate and payload can be read after a failed call too.
        seen_rate = rate;
        seen = payload;
        if (error_) return base::fail(*error_);
        // 0.5 and 0.25 are exact in binary, so the sum compares equal to 0.75 without a tolerance.
        for (float& s : samples) s += 0.25f;
        return {};
    }
    std::uint32_t seen_rate = 0;
    WatermarkPayload seen;

private:
    std::optional<std::string> error_;
};

// The order matters: the first tab track has no profile, so the payload must pass over it and take
// "A" from the next, not "B" from the last. The render ids of all three are joined in list order,
// and the audio track's take-1 stays out.
const std::vector<AiSource> kSources = {AiAudioTrackSource{1, {"take-1"}}, AiTabTrackSource{1, std::nullopt, {"r-1"}},
                                        AiTabTrackSource{2, "A", {"r-2", "r-3"}}, AiTabTrackSource{3, "B", {"r-4"}}};

TEST(ContentCredentials, WatermarkOutcomes) {
    std::vector<float> samples(8, 0.5f);
    NoWatermarker none;
    // Without AI sources there is nothing to mark and the result is empty, unlike a watermarker
    // that can't mark, which still yields an outcome.
    EXPECT_FALSE(apply_watermark(samples, 48000, {}, none));
    const auto shipped = apply_watermark(samples, 48000, kSources, none);
    ASSERT_TRUE(shipped);
    EXPECT_EQ(*shipped, (WatermarkOutcome{false, "none", {"A", {"r-1", "r-2", "r-3", "r-4"}},
                                          std::string(kWatermarkUnavailable)}));
    EXPECT_EQ(samples, std::vector<float>(8, 0.5f));

    // An audio track alone still counts as AI, so an outcome comes back, but its takes don't enter
    // the payload.
    const auto audio_only = apply_watermark(samples, 48000, {AiAudioTrackSource{2, {"take-9"}}}, none);
    ASSERT_TRUE(audio_only);
    EXPECT_EQ(audio_only->payload, (WatermarkPayload{std::nullopt, {}}));

    ScriptedWatermarker works(std::nullopt);
    const auto applied = apply_watermark(samples, 44100, kSources, works);
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, (WatermarkOutcome{true, "test-mark", {"A", {"r-1", "r-2", "r-3", "r-4"}}, std::nullopt}));
    EXPECT_EQ(works.seen_rate, 44100u);
    EXPECT_EQ(samples, std::vector<float>(8, 0.75f));

    ScriptedWatermarker fails(std::string("no room"));
    const auto failed = apply_watermark(samples, 44100, kSources, fails);
    // A failure is still an outcome, with the watermarker's own reason in the note, so credentials
    // can be written from it.
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->applied);
    EXPECT_EQ(failed->note, "The watermark failed: no room");
}

TEST(ContentCredentials, TheFileBesideTheExport) {
    base::testing::TempFolder folder("credentials");
    const auto song = folder.path / "Blue Song - Mix.wav";
    NoWatermarker none;
    std::vector<float> samples(4, 0.0f);
    const std::vector<AiSource> sources = {AiTabTrackSource{1, "warm", {"r-1"}}, AiAudioTrackSource{2, {"take-3"}}};
    const auto outcome = apply_watermark(samples, 48000, sources, none);
    ASSERT_TRUE(outcome);
    {
        // The inner block closes the stream, so "old" is on disk before the credentials are
        // written and must be replaced whole.
        std::ofstream old(folder.path / "Blue Song - Mix.wav.credentials.json");
        old << "old";
    }
    const auto path = write_content_credentials(song, sources, *outcome, "2026-12-19T23:04:05Z");
    ASSERT_TRUE(path) << path.error();
    // The suffix goes after ".wav" instead of replacing it, so exports that differ only in
    // extension keep separate credentials.
    EXPECT_EQ(*path, folder.path / "Blue Song - Mix.wav.credentials.json");
    std::ifstream in(*path);
    std::stringstream text;
    text << in.rdbuf();
    // The comparison also fixes the member order, the indent of two spaces and the lack of a final
    // newline. take-3 is listed as a source but is absent from the payload, which comes from the
    // tab track.
    EXPECT_EQ(text.str(), R"({
  "format": "ortle-credentials/1",
  "file": "Blue Song - Mix.wav",
  "created": "2026-12-19T23:04:05Z",
  "generator": "Tunvale 0.1.0",
  "contains_ai": true,
  "ai_sources": [
    {
      "kind": "tabTrack",
      "track": 1,
      "profile": "warm",
      "renderIds": [
        "r-1"
      ]
    },
    {
      "kind": "audioTrack",
      "track": 2,
      "takes": [
        "take-3"
      ]
    }
  ],
  "watermark": {
    "applied": false,
    "method": "none",
    "payload": {
      "profile": "warm",
      "render_ids": [
        "r-1"
      ]
    },
    "note": "Watermarking isn't available in this version of Tunvale yet."
  }
})");
    // The single quotes keep a path with spaces in one argument. The check needs python3 on the
    // path; exit status 0 means the file parsed.
    const std::string check = "python3 -m json.tool '" + path->string() + "' > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "Blue Song - Mix.wav.credentials.json.saving"));

    // The folder "gone" is never made, so the write fails with system error 2. The message names
    // the credentials file, not the export.
    const auto missing = write_content_credentials(folder.path / "gone" / "x.wav", sources, *outcome, "t");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not write " + (folder.path / "gone" / "x.wav.credentials.json").string() +
                                   ": No such file or directory (os error 2)");
}

TEST(ContentCredentials, NamesOfExportsThatAreNotText) {
    base::testing::TempFolder folder("credentials-bytes");
    const auto song = folder.path / "Take \xff.wav";
    const WatermarkOutcome outcome{false, "none", {}, std::string(kWatermarkUnavailable)};
    const auto path = write_content_credentials(song, {AiAudioTrackSource{1, {"take-1"}}}, outcome, "t");
    ASSERT_TRUE(path) << path.error();
    // The sidecar keeps the export's own bytes in its name; the JSON says it in text.
    EXPECT_EQ(*path, folder.path / "Take \xff.wav.credentials.json");
    // The byte FF can't occur in UTF-8, so the JSON text has U+FFFD (EF BF BD) in its place.
    EXPECT_NE(content_credentials_json(song, {}, outcome, "t").find("\"file\": \"Take \xEF\xBF\xBD.wav\""),
              std::string::npos);
    // A path ending in a slash has no file name; the member is still written, as an empty string.
    EXPECT_NE(content_credentials_json("/music/", {}, outcome, "t").find("\"file\": \"\","), std::string::npos);
}

// Trimming comes before counting: two spaces, 80 letters and a tab are 83 characters, yet the name
// passes with 80. A name of white space alone trims to nothing and is refused as missing.
TEST(PresetName, TrimmedAndCountedInCharacters) {
    const std::string eighty(80, 'x');
    // 80 two-byte letters: 160 bytes, still 80 characters.
    std::string accented;
    for (int i = 0; i < 80; ++i) accented += "\xC3\xA9";
    struct Case {
        std::string in;
        std::string out;  // the name, or the refusal
        bool ok;
    };
    const std::vector<Case> cases = {
        {"  " + eighty + "\t", eighty, true},
        {eighty + "x", std::string(kPresetNameTooLong), false},
        {accented, accented, true},
        {accented + "\xC3\xA9", std::string(kPresetNameTooLong), false},
        {"   ", std::string(kPresetNameMissing), false},
        {"", std::string(kPresetNameMissing), false},
        // U+3000 (ideographic space) and U+00A0 are white space too; inner spaces stay.
        {"\xE3\x80\x80Warm  lead\xC2\xA0", "Warm  lead", true},
        {"\xE3\x80\x80\xC2\xA0\n", std::string(kPresetNameMissing), false},
    };
    for (const Case& c : cases) {
        const auto name = check_preset_name(c.in);
        ASSERT_EQ(name.has_value(), c.ok) << c.in;
        EXPECT_EQ(c.ok ? *name : name.error(), c.out) << c.in;
    }
}

}  // namespace
}  // namespace ortle::project
