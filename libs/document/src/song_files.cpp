#include "ortle/document/song_files.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/install.hpp"

namespace ortle::document {
namespace {

constexpr std::string_view kPastedTitle = "Pasted tab";

// A text's bytes as they stand, not copied.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& bytes) { return bytes; }

// Writes the export through a temporary file beside the target, so that a failed write leaves
// the file already there as it was.
base::Result<void> write_export(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto written = base::write_file_safely(path, bytes);
    if (!written) return base::fail(base::fill("Could not write {}: {}", path, written.error()));
    return {};
}

// Builds the export's bytes from the open document under the stamp guard, then writes them with
// Docs released.
template <class Build>
base::Result<void> export_file(Docs& docs, const std::string& path, Build&& build) {
    auto bytes = with_open_document(docs, [&](OpenDocument& document) { return build(document); });
    if (!bytes) return base::fail(std::move(bytes).error());
    return write_export(path, bytes_of(*bytes));
}

}  // namespace

DocumentView install_imported_song(Docs& docs, project::ImportedDocument imported) {
    // The song's bytes were written in the current format: no upgrade to record.
    OpenDocument record = new_document_state(core::edit_session_from_song(std::move(imported.song)), std::nullopt,
                                             std::move(imported.warnings), std::move(imported.project));
    return install_document(docs, std::move(record), InstallOptions{.apply_practice = true, .never_saved = true});
}

base::Result<DocumentView> import_song_file(Docs& docs, core::ImportFormat format, const std::string& path) {
    auto bytes = read_whole_file(path, core::kImportMaxFileBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path, bytes.error()));
    auto imported = project::import_document_bytes(format, *bytes, core::import_fallback_title(path));
    if (!imported) return base::fail(std::move(imported).error());
    return install_imported_song(docs, std::move(*imported));
}

base::Result<DocumentView> import_text_paste(Docs& docs, std::string_view text) {
    auto imported = project::text_tab_to_document(text, kPastedTitle);
    if (!imported) return base::fail(std::move(imported).error());
    return install_imported_song(docs, std::move(*imported));
}

base::Result<void> export_text_file(Docs& docs, const std::string& path, const project::TextExportChoice& choice) {
    return export_file(docs, path, [&](OpenDocument& document) {
        return project::text_export(document.song(), choice);
    });
}

base::Result<void> export_midi_file(Docs& docs, const std::string& path, const project::MidiExportChoice& choice) {
    return export_file(docs, path, [&](OpenDocument& document) {
        return project::midi_export(document.song(), document.project, choice);
    });
}

base::Result<std::vector<std::string>> export_musicxml_file(Docs& docs, const std::string& path) {
    // The song and its project are copied under the stamp guard; the score is written from the
    // copy with Docs released, handed to the file piece by piece as it is written, so that it is
    // never held whole (a long song's score runs to hundreds of megabytes).
    auto copied = with_open_document(docs, [](OpenDocument& document) {
        return std::make_shared<const std::pair<core::Song, project::Project>>(document.song(), document.project);
    });
    if (!copied) return base::fail(std::move(copied).error());
    auto writer = base::SafeFileWriter::open(path);
    if (!writer) return base::fail(base::fill("Could not write {}: {}", path, writer.error()));
    std::string failure;
    const core::MusicXmlSink to_file = [&](std::string_view piece) {
        auto w = writer->write(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
        if (!w) failure = std::move(w).error();
        return failure.empty();
    };
    std::vector<std::string> warnings = project::musicxml_export_to(to_file, (*copied)->first, (*copied)->second);
    if (!failure.empty()) return base::fail(base::fill("Could not write {}: {}", path, failure));
    if (auto done = writer->commit(); !done) return base::fail(base::fill("Could not write {}: {}", path, done.error()));
    return warnings;
}

}  // namespace ortle::document
