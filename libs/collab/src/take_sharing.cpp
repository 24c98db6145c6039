// Shared takes: the lists of what to upload and download, and the synchronisation with the
// Hub's store of one shared project.

#include "ortle/collab/take_sharing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"

namespace ortle::collab {

namespace {

// Nothing is stored when this is reported, so the target stays absent and missing_shared_takes
// lists the take again on its next call.
constexpr std::string_view kDamaged = "A shared take came back damaged; it will be fetched again.";
constexpr std::string_view kUnreadable = "A take could not be read for sharing: ";

// The project id is part of the entry, so a key known in one project says nothing about another:
// key "k" gives "p1/k" and "p2/k", two separate entries.
std::string known_entry(std::string_view project_id, std::string_view key) {
    std::string entry(project_id);
    entry += '/';
    entry += key;
    return entry;
}

// Closes the descriptor on each way out of read_take, the early failures included. -1, which open
// returns on failure, means there is nothing to close. It must stay with one owner, since a copy
// would close the same descriptor a second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole file when it is at most the longest shareable take; the sentence otherwise.
base::Result<std::string> read_take(const UploadEntry& entry) {
    Fd f{::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return base::fail(std::string(kUnreadable) + base::os_error_text(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return base::fail(std::string(kUnreadable) + base::os_error_text(errno));
    // Checked before the buffer is allocated, so an oversized file never reaches memory. It also
    // catches a file that grew after sync_shared_audio looked at its stamp. A file of exactly the
    // limit passes.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSharedTakeBytes) return base::fail(too_long_to_share(entry.file));
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so each round goes on from `got`; an
    // interrupted call is simply repeated. A return of 0 is the end of the file before the
    // expected size: of 10 expected bytes with 6 left, the loop stops at 6 and the resize below
    // cuts off the 4 unused zero bytes.
    while (got < bytes.size()) {
        const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::fail(std::string(kUnreadable) + base::os_error_text(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank while it was read is shared as it now stands; one that grew is read
    // again at the next synchronisation, when its key has changed.
    bytes.resize(got);
    return bytes;
}

// Creates the target's folder first; a folder that already exists is no error. The temporary file
// lies beside the target and differs only in its extension: x.wav would be written by way of
// x.part.
base::Result<void> store_download(const DownloadEntry& entry, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(entry.target.parent_path(), ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    std::filesystem::path temporary = entry.target;
    temporary.replace_extension("part");
    return base::write_file_safely(
        entry.target, temporary,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

bool KnownTakes::contains(std::string_view project_id, std::string_view key) const {
    // The entry is built before the lock is taken, here and in add, so the mutex is held only for
    // the lookup or the insertion.
    const std::string entry = known_entry(project_id, key);
    const std::lock_guard lock(mutex_);
    return entries_.find(entry) != entries_.end();
}

void KnownTakes::add(std::string_view project_id, std::string_view key) {
    std::string entry = known_entry(project_id, key);
    const std::lock_guard lock(mutex_);
    entries_.insert(std::move(entry));
}

// Built on the first call, which C++ makes safe between threads, and then shared by every caller
// until the process ends.
KnownTakes& process_known_takes() {
    static KnownTakes known;
    return known;
}

// The limit is spelled out in this text, while the checks compare with kMaxSharedTakeBytes: change
// the two together.
std::string too_long_to_share(std::string_view file) {
    return base::fill("{} is too long to share (over 96 MiB).", file);
}

// Lists uploads by content, not by name. Two takes whose files hash to the same key give one
// entry, which carries the name and path of the first one met in track order.
std::vector<UploadEntry> shareable_takes(const project::Project& project, const std::filesystem::path& media_folder,
                                         project::TakeDigests& digests) {
    std::vector<UploadEntry> out;
    std::set<std::string, std::less<>> listed;
    for (const project::AudioTrack& track : project.arrangement.audio_tracks)
        for (const project::Take& take : track.takes) {
            if (take.file.starts_with("shared/")) continue;
            const std::optional<std::filesystem::path> path = project::take_file_path(media_folder, take.file);
            if (!path) continue;
            std::optional<std::string> key = digests.take_hash(*path);
            // A take that could not be hashed is passed over without a message. The set gets a
            // copy of the key because the next line moves the original into the entry.
            if (!key || !listed.insert(*key).second) continue;
            out.push_back(UploadEntry{std::move(*key), take.file, *path});
        }
    return out;
}

std::vector<DownloadEntry> missing_shared_takes(const project::Project& project,
                                                const std::filesystem::path& media_folder) {
    std::vector<DownloadEntry> out;
    std::set<std::string, std::less<>> listed;
    for (const project::AudioTrack& track : project.arrangement.audio_tracks)
        for (const project::Take& take : track.takes) {
            std::optional<std::string> key = project::shared_take_digest(take.file);
            if (!key) continue;
            std::filesystem::path target = *project::take_file_path(media_folder, take.file);
            struct stat st {};
            // Any failure of stat counts as absent, not only a missing file. Presence is tested
            // before the key is recorded, so only a take that really needs fetching takes up a
            // place in `listed`.
            if (::stat(target.c_str(), &st) == 0) continue;  // present
            if (!listed.insert(*key).second) continue;
            out.push_back(DownloadEntry{std::move(*key), std::move(target)});
        }
    return out;
}

// Uploads run first, then downloads, and a failed entry never stops the ones after it. Only the
// first failure is remembered, and it is returned only when nothing was fetched: one failed upload
// with two good downloads returns 2, while the same failure with no download returns its message.
// Empty lists return 0.
base::Result<std::uint64_t> sync_shared_audio(ProjectAudioStore& store, std::string_view project_id,
                                              const std::vector<UploadEntry>& uploads,
                                              const std::vector<DownloadEntry>& downloads, KnownTakes& known) {
    std::optional<std::string> first_failure;
    auto remember = [&](std::string text) {
        if (!first_failure) first_failure = std::move(text);
    };

    for (const UploadEntry& entry : uploads) {
        if (known.contains(project_id, entry.key)) continue;
        // A take the Hub would never hand back is not offered at all.
        if (std::optional<base::FileDigests::Stamp> stamp = base::FileDigests::stamp_of(entry.path);
            stamp && stamp->size > kMaxSharedTakeBytes) {
            remember(too_long_to_share(entry.file));
            continue;
        }
        // A file whose stamp could not be read also gets here. If the store already has the take,
        // the local file is not needed; if not, read_take reports why it cannot be read.
        base::Result<bool> present = store.has_take(entry.key);
        if (!present) {
            remember(std::move(present).error());
            continue;
        }
        // A key becomes known only here or after a successful put, so a take that failed is tried
        // again at the next call, while a known one costs no question to the store.
        if (*present) {
            known.add(project_id, entry.key);
            continue;
        }
        base::Result<std::string> bytes = read_take(entry);
        if (!bytes) {
            remember(std::move(bytes).error());
            continue;
        }
        if (base::Result<void> put = store.put_take(entry.key, std::move(*bytes)); !put) {
            remember(std::move(put).error());
            continue;
        }
        known.add(project_id, entry.key);
    }

    std::uint64_t fetched = 0;
    for (const DownloadEntry& entry : downloads) {
        base::Result<std::string> bytes = store.get_take(entry.key);
        if (!bytes) {
            remember(std::move(bytes).error());
            continue;
        }
        // Compared before anything is written: a damaged file at the target would count as present
        // in missing_shared_takes and never be fetched again.
        if (base::sha256_hex(std::string_view(*bytes)) != entry.key) {
            remember(std::string(kDamaged));
            continue;
        }
        if (base::Result<void> stored = store_download(entry, *bytes); !stored) {
            remember(std::move(stored).error());
            continue;
        }
        ++fetched;
    }

    if (first_failure && fetched == 0) return base::fail(std::move(*first_failure));
    return fetched;
}

}  // namespace ortle::collab
