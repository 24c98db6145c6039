#include "ortle/project/root/media_files.hpp"

#include <system_error>
#include <vector>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_copy.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::project {

namespace {

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        // A trailing separator gives an empty last component; it names the same folder.
        if (*i != *j) return false;
    }
    auto rest_empty = [](auto it, auto end) {
        for (; it != end; ++it)
            if (!it->empty()) return false;
        return true;
    };
    return rest_empty(i, a.end()) && rest_empty(j, b.end());
}

std::string error_text(const std::error_code& error) { return base::os_error_text(error.value()); }

}  // namespace

base::Result<void> copy_media_files(std::span<const AudioTrack> audio_tracks, std::span<const std::string> further,
                                    const std::filesystem::path& old_folder, const std::filesystem::path& new_folder) {
    if (same_folder(old_folder, new_folder)) return {};
    std::vector<std::string_view> names;
    for (const AudioTrack& track : audio_tracks)
        for (const Take& take : track.takes) names.push_back(take.file);
    for (const std::string& name : further) names.push_back(name);
    if (names.empty()) return {};

    std::error_code error;
    std::filesystem::create_directories(new_folder, error);
    if (error) return base::fail(base::fill("Could not create {}: {}", new_folder.string(), error_text(error)));

    for (const std::string_view name : names) {
        // Names come from project data: only plain relative names inside the folder are followed.
        if (name.empty() || !stays_inside_folder(name)) continue;
        const std::filesystem::path relative{std::string(name)};
        const std::filesystem::path source = old_folder / relative;
        const std::filesystem::path target = new_folder / relative;
        if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found) continue;
        if (!std::filesystem::is_regular_file(source, error)) continue;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return base::fail(base::fill("Could not copy {}: {}", source.string(), error_text(error)));
        // Piece by piece through a temporary file: a copy that cannot be finished (a full disk)
        // leaves nothing that would pass for a whole file on the next save, and says what the
        // destination lacked.
        if (auto copied = base::copy_file_safely(source, target, false); !copied) {
            if (copied.error().reading)
                return base::fail(base::fill("Could not copy {}: {}", source.string(), copied.error().text));
            return base::fail(base::fill("Could not write {}: {}", target.string(), copied.error().text));
        }
    }
    return {};
}

}  // namespace ortle::project
