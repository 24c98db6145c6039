/*
 * Moves workspace texts to and from disk and holds both directions to one check of the JSON's
 * "format". Export checks size and format before it opens a writer, so a refused text leaves the
 * disk alone; import checks size and UTF-8 and cuts the byte-order mark before the same format
 * check. Failures come back as sentences for the user, with the underlying reason added when the
 * write or the stat fails.
 */
#include "workspaces/workspace_files.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop {

namespace {

constexpr const char* kUnreadableText = "That file isn't a Tunvale workspace (it isn't readable as one).";
constexpr const char* kNotWorkspaceText = "That file isn't a Tunvale workspace.";

}  // namespace

base::Result<void> check_workspace_format(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return base::fail(kUnreadableText);
    // A top level that isn't an object, a missing "format" and a "format" that isn't a string all
    // leave name null and end in the same refusal.
    const json::Value* format = value->as_object() ? value->as_object()->find("format") : nullptr;
    const std::string* name = format ? format->as_string() : nullptr;
    if (!name || *name != "tunvale-workspace") return base::fail(kNotWorkspaceText);
    return {};
}

base::Result<void> export_workspace(const std::string& path, std::string_view text) {
    if (text.size() > kMaxWorkspaceBytes) return base::fail("That workspace is too big to save as a file.");
    ORTLE_TRY(check_workspace_format(text));
    const auto failed = [&](const std::string& reason) {
        return base::fail(base::fill("Could not write {}: {}", path, reason));
    };
    // Bytes go to the temporary file until commit; an early return before it leaves the old file
    // in place.
    auto writer = base::SafeFileWriter::open_unique(path);
    if (!writer) return failed(writer.error());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto wrote = writer->write(bytes); !wrote) return failed(wrote.error());
    if (auto committed = writer->commit(); !committed) return failed(committed.error());
    return {};
}

base::Result<std::string> import_workspace(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return base::fail(base::fill("Could not read {}: {}", path, base::os_error_text(errno)));
    if (static_cast<std::uint64_t>(info.st_size) > kMaxWorkspaceBytes)
        return base::fail("That file is too big to be a Tunvale workspace.");
    // The cap is given again because the file can grow between the stat and the read.
    auto bytes = read_whole_file(path, kMaxWorkspaceBytes);
    if (!bytes) return base::fail(kUnreadableText);
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!base::is_valid_utf8(text)) return base::fail(kUnreadableText);
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    ORTLE_TRY(check_workspace_format(text));
    return text;
}

}  // namespace ortle::desktop
