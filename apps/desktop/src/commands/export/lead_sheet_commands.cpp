/*
 * Builds the text of one track's lead sheet from the open document, for display or for a file.
 * Both commands go through build_lead_sheet, so the saved text differs from the displayed one in
 * its line ends alone. Saving builds the complete text before the path is touched.
 */
#include "commands/export/lead_sheet_commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dispatch/handler.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/songfiles/lead_sheet.hpp"

namespace ortle::desktop {

namespace {

std::vector<std::uint8_t> crlf_bytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // The extra sixteenth leaves room for the added carriage returns: 1600 characters reserve 1700
    // bytes. Text with shorter lines still works, at the cost of a reallocation.
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // The carriage return goes in ahead of its line feed, so "A\nB" grows from three bytes to
        // four.
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::string could_not_write(const std::string& path, const std::string& reason) {
    return base::fill("Could not write {}: {}", path, reason);
}

}  // namespace

base::Result<std::string> build_lead_sheet(Docs& docs, std::uint64_t track) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::string> {
        const core::Song& song = d.song();
        // The position is unsigned, so this one comparison covers the whole range; with 3 tracks,
        // 0 to 2 pass.
        if (track >= song.tracks.size()) return base::fail(core::no_track_sentence(track));
        const auto& setups = d.project.tracks;
        // The set-up list can be shorter than the song's track list, so a missing entry becomes a
        // null pointer instead of a read past the end.
        const project::TrackSetup* setup = track < setups.size() ? &setups[track] : nullptr;
        return project::lead_sheet_text(song, setup, d.project.arrangement.sections, track);
    });
}

base::Result<void> save_lead_sheet(Docs& docs, std::uint64_t track, const std::string& path) {
    // A missing document or track returns here, before any check or write of the file.
    ORTLE_TAKE(text, build_lead_sheet(docs, track));
    // Writing in place would be refused for a file the user may not write; the rename that
    // replaces it must not get round that.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return base::fail(could_not_write(path, base::os_error_text(errno)));
    auto written = base::write_file_safely(path, crlf_bytes(text));
    if (!written) return base::fail(could_not_write(path, written.error()));
    return {};
}

void register_lead_sheet_commands(CommandSet& commands) {
    declare(commands, {"lead_sheet", Sync, Family::Export, Plain},
            make_handler([](Docs& docs, std::uint64_t track) { return build_lead_sheet(docs, track); },
                         state<Docs>("docs"), arg<std::uint64_t>("track")));
    declare(commands, {"save_lead_sheet", Async, Family::Export, Plain},
            make_handler([](Docs& docs, std::uint64_t track,
                            std::string path) { return save_lead_sheet(docs, track, path); },
                         state<Docs>("docs"), arg<std::uint64_t>("track"), arg<std::string>("path")));
}

}  // namespace ortle::desktop
