/*
 * Marks audio that has AI sources and writes a JSON record beside the export. apply_watermark
 * works on the samples and reports how it went; that outcome is then handed to
 * write_content_credentials, which builds the text, derives the path and writes the file. A
 * watermark that fails or is unavailable becomes a note in the record and not an error, so the
 * record can still be written.
 */
#include "ortle/project/export/content_credentials.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/json.hpp"

namespace ortle::project {

namespace {

// The file's record, with its keys in the order they are written.
struct ContentCredentials {
    std::string format;
    std::string file;
    std::string created;
    std::string generator;
    // Not derived from ai_sources: content_credentials_json leaves it true whatever list it gets.
    bool contains_ai = true;
    std::vector<AiSource> ai_sources;
    WatermarkOutcome watermark;
};

auto describe_json(json::Tag<ContentCredentials>) {
    return json::record<ContentCredentials>(
        "ContentCredentials", json::field("format", &ContentCredentials::format),
        json::field("file", &ContentCredentials::file), json::field("created", &ContentCredentials::created),
        json::field("generator", &ContentCredentials::generator),
        json::field("contains_ai", &ContentCredentials::contains_ai),
        json::field("ai_sources", &ContentCredentials::ai_sources),
        json::field("watermark", &ContentCredentials::watermark));
}

}  // namespace

std::optional<WatermarkOutcome> apply_watermark(std::span<float> samples, std::uint32_t sample_rate,
                                                const std::vector<AiSource>& sources, Watermarker& watermarker) {
    // No value means there was nothing to mark, which differs from an outcome with applied false,
    // where a mark was due but not made.
    if (sources.empty()) return std::nullopt;
    WatermarkOutcome outcome;
    for (const AiSource& source : sources) {
        const auto* tab = std::get_if<AiTabTrackSource>(&source);
        // Other kinds of source add nothing to the payload, yet their presence alone still gets
        // the audio marked.
        if (!tab) continue;
        // The first tab source with a profile wins, while the render ids of all tab sources are
        // joined in source order.
        if (!outcome.payload.profile && tab->profile) outcome.payload.profile = tab->profile;
        outcome.payload.render_ids.insert(outcome.payload.render_ids.end(), tab->render_ids.begin(),
                                          tab->render_ids.end());
    }
    if (watermarker.is_available()) {
        auto embedded = watermarker.embed_watermark(samples, sample_rate, outcome.payload);
        outcome.applied = embedded.has_value();
        if (!embedded) outcome.note = base::fill("The watermark failed: {}", embedded.error());
    } else {
        outcome.note = std::string(kWatermarkUnavailable);
    }
    // Set on both paths, so the record names the method even when no mark was made.
    outcome.method = watermarker.method_name();
    return outcome;
}

std::filesystem::path content_credentials_path(const std::filesystem::path& export_path) {
    std::filesystem::path path = export_path;
    // The suffix follows the whole name, extension included, so song.wav and song.flac get
    // separate records.
    path.replace_filename(export_path.filename().string() + std::string(kCredentialsSuffix));
    return path;
}

std::string content_credentials_json(const std::filesystem::path& export_path, const std::vector<AiSource>& sources,
                                     const WatermarkOutcome& outcome, std::string_view created) {
    ContentCredentials record;
    record.format = std::string(kCredentialsFormat);
    // A name that is not UTF-8 is written with its bad bytes replaced: the file is JSON text.
    record.file = base::decode_utf8_lossy(export_path.filename().string());
    record.created = std::string(created);
    record.generator = std::string(kCredentialsGenerator);
    record.ai_sources = sources;
    record.watermark = outcome;
    return json::write_pretty(record);
}

base::Result<std::filesystem::path> write_content_credentials(const std::filesystem::path& export_path,
                                                              const std::vector<AiSource>& sources,
                                                              const WatermarkOutcome& outcome,
                                                              std::string_view created) {
    const std::string text = content_credentials_json(export_path, sources, outcome, created);
    std::filesystem::path path = content_credentials_path(export_path);
    // Points into text, which therefore has to live until the write is done.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto written = base::write_file_safely(path, std::span(bytes, text.size())); !written)
        return base::fail(base::fill("Could not write {}: {}", path.string(), written.error()));
    return path;
}

}  // namespace ortle::project
