/*
 * Pins the exact JSON text of AI source records and of the watermark outcome. A change to a key's
 * name, its place or the way an absent value is written fails here.
 */
#include "ortle/project/export/ai_provenance.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortle/json/json.hpp"

namespace ortle::project {
namespace {

TEST(AiProvenance, SourcesAreTaggedByKindWithKeysInOrder) {
    const AiSource tab = AiTabTrackSource{2, std::nullopt, {"r-1", "r-2"}};
    const AiSource audio = AiAudioTrackSource{1, {"take-3"}};
    EXPECT_EQ(json::write_compact(tab), R"({"kind":"tabTrack","track":2,"profile":null,"renderIds":["r-1","r-2"]})");
    EXPECT_EQ(json::write_compact(audio), R"({"kind":"audioTrack","track":1,"takes":["take-3"]})");
    // An empty list stays on one line as [] even in the indented form.
    EXPECT_EQ(json::write_pretty(AiSource{AiTabTrackSource{1, "warm", {}}}),
              "{\n  \"kind\": \"tabTrack\",\n  \"track\": 1,\n  \"profile\": \"warm\",\n  \"renderIds\": []\n}");
}

TEST(AiProvenance, WatermarkOutcomeLeavesOutAMissingNote) {
    // The two absent values are written differently: the payload's profile stays as null, while
    // the outcome's note loses its key altogether.
    WatermarkOutcome outcome{false, "none", {std::nullopt, {"r-1"}}, std::nullopt};
    EXPECT_EQ(json::write_compact(outcome),
              R"({"applied":false,"method":"none","payload":{"profile":null,"render_ids":["r-1"]}})");
    outcome.note = "Watermarking isn't available in this version of Tunvale yet.";
    EXPECT_EQ(json::write_compact(outcome),
              R"({"applied":false,"method":"none","payload":{"profile":null,"render_ids":["r-1"]},)"
              R"("note":"Watermarking isn't available in this version of Tunvale yet."})");
}

}  // namespace
}  // namespace ortle::project
