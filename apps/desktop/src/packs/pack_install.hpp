#pragma once
// Installing and removing plug-in packs: the one pack job at a time, the download of a pack's
// zip with its progress and cancel flag, the checks and staging of a zip, the move of its files
// into the plug-ins data folder, their removal, and the bodies of the pack commands.
//
//   Packs packs;                                   // the managed state
//   auto status = install_pack(packs, where, "guitar", progress);
//   // where: the plug-ins data folder, the environment and the packs host

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "packs/pack_index.hpp"
#include "packs/pack_records.hpp"
#include "packs/pack_source.hpp"
#include "packs/packs_view.hpp"

namespace ortle::desktop {

class StreamedZip;

// The managed state of the pack jobs: the pack being installed or removed (behind the lock,
// held only to test and set, clear or copy it) and the cancel flag of a running download.
struct Packs {
    std::mutex lock;
    std::optional<std::string> job;
    std::atomic<bool> cancel{false};
};

// A held pack job; ends the job when it goes, whatever way the caller leaves.
class PackJob {
public:
    explicit PackJob(Packs& packs) : packs_(&packs) {}
    PackJob(PackJob&& other) noexcept : packs_(other.packs_) { other.packs_ = nullptr; }
    PackJob& operator=(PackJob&&) = delete;
    ~PackJob() { end(); }
    void end();

private:
    Packs* packs_;
};

// Takes the job slot for `id` and clears the cancel flag; the busy sentence naming the running
// pack when the slot is held.
base::Result<PackJob> begin_pack_job(Packs& packs, std::string_view id);
inline void end_pack_job(PackJob& job) { job.end(); }
// The pack of the running job, if any.
std::optional<std::string> running_pack_job(Packs& packs);

// What a command body works with: the plug-ins data folder, where packs come from.
struct PackPlace {
    std::filesystem::path folder;
    const Environment& env;
    const PacksHost& host;
};

using PackProgressSink = std::function<void(const PackProgress&)>;

// `folder` joined with a path of plain names only ("\" and "/" separate, "." parts passed
// over); none for the empty path and for one with a root, a drive or "..".
std::optional<std::filesystem::path> join_inside(const std::filesystem::path& folder, std::string_view relative);

// Deletes one place a pack named (a link or file itself, a folder with its content; nothing
// for a path that is not plain), then every folder left empty above it up to `folder`.
base::Result<void> remove_pack_path(const std::filesystem::path& folder, std::string_view relative);

// Links first (failures passed over), then every set file; the count and the first failure.
base::Result<void> remove_pack_files(const std::filesystem::path& folder, const PackManifest& manifest);

// Streams every listed file of the zip into `staging` through SHA-256, comparing the files the
// digest table lists.
base::Result<void> extract_pack_files(const std::vector<std::string>& files, const StreamedZip& zip,
                                      const std::filesystem::path& staging,
                                      const std::map<std::string, std::string, std::less<>>& digests,
                                      std::vector<char>& buffer);

// Checks the zip at `zip_path` against the index's build and its own pack.json, stages its
// files, replaces an installed version of the pack and records it. Never deletes the zip.
base::Result<PackManifest> unpack_pack(const std::filesystem::path& folder, const std::filesystem::path& zip_path,
                                       std::string_view expected_id, const IndexBuild& build);

std::string index_needed_message(const std::optional<std::string>& detail);

// The bodies of the pack commands.
PacksStatus plugin_packs_body(Packs& packs, const PackPlace& place, bool refresh);
base::Result<PacksStatus> install_pack(Packs& packs, const PackPlace& place, std::string_view id,
                                       const PackProgressSink& progress);
base::Result<PacksStatus> install_pack_file(Packs& packs, const PackPlace& place, const std::filesystem::path& path);
base::Result<PacksStatus> remove_pack(Packs& packs, const PackPlace& place, std::string_view id);
base::Result<void> dismiss_reinstall(const std::filesystem::path& folder);

inline constexpr std::string_view kNoPluginsDataFolderText = "Tunvale can't find its data folder.";
inline constexpr std::string_view kPackCancelledText = "Cancelled.";
inline constexpr std::string_view kPackChecksumText =
    "The pack doesn't match the list of plugin packs (checksum): download it again.";

}  // namespace ortle::desktop
