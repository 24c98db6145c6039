#pragma once
// The audio takes of a shared song travel by content: each participant uploads the takes only
// it has to the Hub's store of the shared project and downloads the others' into the media
// folder's "shared" folder, named by their content key, checked against that key before they
// are put in place. The set of takes known to be in the store keeps the periodic
// synchronisation from asking the Hub again.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/collab/project_audio_store.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/sharing/shared_takes.hpp"

namespace ortle::collab {

// The longest take the Hub hands back (it caps the reading of project audio); a longer one is
// never uploaded, as no one could fetch it.
inline constexpr std::uint64_t kMaxSharedTakeBytes = 96ull * 1024 * 1024;

// A local take to offer the store: its content key, its file name as the project holds it,
// and its full path.
struct UploadEntry {
    std::string key;
    std::string file;
    std::filesystem::path path;
    friend bool operator==(const UploadEntry&, const UploadEntry&) = default;
};

// A shared take absent from this computer: its key and where it goes.
struct DownloadEntry {
    std::string key;
    std::filesystem::path target;
    friend bool operator==(const DownloadEntry&, const DownloadEntry&) = default;
};

// Texts "{project id}/{key}" of the takes known to be in a project's store, behind their own
// lock, held only for a lookup or an insert. Entries are never removed.
class KnownTakes {
public:
    bool contains(std::string_view project_id, std::string_view key) const;
    void add(std::string_view project_id, std::string_view key);

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> entries_;
};

// The process's one set of known takes.
KnownTakes& process_known_takes();

// The project's own takes that can be shared: every take, in track order, that is not a
// download ("shared/…") and whose file can be read, once per content (the first take keeps it).
std::vector<UploadEntry> shareable_takes(const project::Project& project, const std::filesystem::path& media_folder,
                                         project::TakeDigests& digests);

// The shared takes the project names that are not in the media folder, once per key.
std::vector<DownloadEntry> missing_shared_takes(const project::Project& project,
                                                const std::filesystem::path& media_folder);

// Uploads what the store lacks, then downloads and checks each missing take. Failures do not
// stop the loops; the number of takes stored, unless something failed and nothing was
// fetched: then the first failure's sentence.
base::Result<std::uint64_t> sync_shared_audio(ProjectAudioStore& store, std::string_view project_id,
                                              const std::vector<UploadEntry>& uploads,
                                              const std::vector<DownloadEntry>& downloads, KnownTakes& known);

// The sentence of a take over kMaxSharedTakeBytes.
std::string too_long_to_share(std::string_view file);

}  // namespace ortle::collab
