#pragma once
// The watermark step and the content-credentials file of an exported file that holds AI
// material. Before the audio is encoded, its AI sources are offered to a watermarker through a
// narrow interface; the only one the program ships ("none") is never available, so every
// credentials file says that no watermark was applied and why. After the file is written, the
// credentials ("<file>.credentials.json", beside it) say what in it is AI.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/export/ai_provenance.hpp"

namespace ortle::project {

// A watermarking back end.
class Watermarker {
public:
    virtual ~Watermarker() = default;
    virtual std::string method_name() const = 0;
    virtual bool is_available() const = 0;
    // Embeds the payload into the interleaved samples at `sample_rate`, which it may change in
    // place; an error text when it cannot.
    virtual base::Result<void> embed_watermark(std::span<float> samples, std::uint32_t sample_rate,
                                               const WatermarkPayload& payload) = 0;
};

// The shipped watermarker: named "none", never available, changes nothing.
class NoWatermarker final : public Watermarker {
public:
    std::string method_name() const override { return "none"; }
    bool is_available() const override { return false; }
    base::Result<void> embed_watermark(std::span<float>, std::uint32_t, const WatermarkPayload&) override {
        return {};
    }
};

inline constexpr std::string_view kCredentialsFormat = "ortle-credentials/1";
inline constexpr std::string_view kCredentialsGenerator = "Tunvale 0.1.0";
inline constexpr std::string_view kCredentialsSuffix = ".credentials.json";
inline constexpr std::string_view kWatermarkUnavailable = "Watermarking isn't available in this version of Tunvale yet.";

// Nothing without sources (the samples stay untouched). Otherwise the payload (the first present
// profile of the tab-track sources, and all their render ids in order; audio-track sources add
// nothing) is embedded when the watermarker is available: applied on success, or not applied
// with the note "The watermark failed: {}"; an unavailable one gives the note
// kWatermarkUnavailable. `method` is the watermarker's method name.
std::optional<WatermarkOutcome> apply_watermark(std::span<float> samples, std::uint32_t sample_rate,
                                                const std::vector<AiSource>& sources, Watermarker& watermarker);

// The credentials text: two-space pretty JSON with "format", "file" (the export's last path
// component, empty when it has none), "created", "generator", "contains_ai" (true),
// "ai_sources" and "watermark", in that order.
std::string content_credentials_json(const std::filesystem::path& export_path, const std::vector<AiSource>& sources,
                                     const WatermarkOutcome& outcome, std::string_view created);

// The credentials file's path beside the export: "Song.wav" gets "Song.wav.credentials.json".
std::filesystem::path content_credentials_path(const std::filesystem::path& export_path);

// Writes the credentials beside the export through the safe file writer (an earlier file of
// that name is replaced only once the new one is complete) and gives its path; "Could not
// write {}: {}" (the credentials path, the system's error text) when it cannot.
base::Result<std::filesystem::path> write_content_credentials(const std::filesystem::path& export_path,
                                                              const std::vector<AiSource>& sources,
                                                              const WatermarkOutcome& outcome,
                                                              std::string_view created);

}  // namespace ortle::project
