/*
 * Installs, updates and removes plug-in packs in the plug-ins folder. An install claims the single
 * job slot in Packs, loads the index, gets the zip (downloaded, or a file the user has) and hands
 * it to unpack_pack, which compares it with the index, extracts it into a staging folder, removes
 * the installed files of that pack and renames the new ones into place. The record and the bundled
 * list are written last. Removal claims the same slot and works from the installed record. Packs
 * is the shared state: its lock guards the job name, and its cancel flag is read while a download
 * runs.
 */
#include "packs/pack_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "ortle/base/plain_file.hpp"
#include "ortle/base/try.hpp"
#include "plugins/plain_path.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "packs/pack_zip.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

std::string lower_hex(base::Sha256& digest) { return base::hex_string(digest.finish()); }

// The build of the first index pack of this id for this platform.
const IndexBuild* platform_build(const Index& index, std::string_view id) {
    const IndexPack* pack = find_index_pack(index, id);
    return pack == nullptr ? nullptr : find_platform_build(*pack);
}

// The zip file's SHA-256 read in pieces through the buffer.
base::Result<std::string> zip_digest(const fs::path& path, std::vector<char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail("Could not open " + path.string() + ": " + base::errno_text(errno));
    base::Sha256 digest;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // close() may change errno, so the read's code is kept before the descriptor is
            // closed.
            const int code = errno;
            ::close(fd);
            return base::fail(base::errno_text(code));
        }
        if (n == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return lower_hex(digest);
}

// For cleaning up, where a failure must not hide the result being returned; a path that doesn't
// exist is no error either.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Whether `inner` lies strictly below `outer`, by their names.
bool lies_below(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

// 16 × 1,048,576 = 16,777,216 bytes (16 MiB), the limit given to read_small for pack.json by both
// unpack_pack and install_pack_file.
constexpr std::uint64_t kPackListLimit = 16u * 1048576u;

}  // namespace

// Frees the slot so that the next begin_pack_job can succeed. The pointer is cleared afterwards,
// so a second call does nothing and can't free a slot that another job has taken meanwhile.
void PackJob::end() {
    if (packs_ == nullptr) return;
    {
        std::lock_guard lock(packs_->lock);
        packs_->job.reset();
    }
    packs_ = nullptr;
}

// The test and the claim happen under one lock, so of two callers at once only one gets the slot;
// the other is refused even for the same pack. The cancel flag is cleared here, or a cancel meant
// for an earlier job would stop this one at its first piece.
base::Result<PackJob> begin_pack_job(Packs& packs, std::string_view id) {
    std::lock_guard lock(packs.lock);
    if (packs.job) return base::fail("The " + *packs.job + " pack is being installed; wait for it to finish.");
    packs.job = std::string(id);
    packs.cancel.store(false);
    return PackJob(packs);
}

std::optional<std::string> running_pack_job(Packs& packs) {
    std::lock_guard lock(packs.lock);
    return packs.job;
}

// The path is built part by part from a name that passed is_plain_relative_path. None for a
// refused name and for one without parts, which would otherwise give the folder itself; callers
// delete and write at the result, so they must test it.
std::optional<fs::path> join_inside(const fs::path& folder, std::string_view relative) {
    if (!is_plain_relative_path(relative)) return std::nullopt;
    const auto parts = plain_components(relative);
    if (parts.empty()) return std::nullopt;
    fs::path joined = folder;
    for (const std::string_view part : parts) joined /= std::string(part);
    return joined;
}

// A name that join_inside refuses counts as success with nothing removed, and so does a path that
// is already gone, so a removal that stopped halfway can be run again.
base::Result<void> remove_pack_path(const fs::path& folder, std::string_view relative) {
    const auto place = join_inside(folder, relative);
    if (!place) return {};
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(*place, ec);
    // The type is tested before the error code, because a missing path can set the code as well.
    // symlink_status doesn't follow a link, so a link to a directory goes to the plain remove
    // below and its target stays.
    if (status.type() != fs::file_type::not_found) {
        if (ec) return base::fail(ec.message());
        if (status.type() == fs::file_type::directory)
            fs::remove_all(*place, ec);  // remove_all deletes links inside, never what they point to
        else
            fs::remove(*place, ec);
        if (ec) return base::fail(ec.message());
    }
    // Clears the folders the removal left empty, from the inside out. With the folder /p and the
    // path a/b/c.so it tries /p/a/b, then /p/a, and ends at /p, which is never removed. remove()
    // refuses a directory that still holds something, and that ends the climb.
    for (fs::path up = place->parent_path(); lies_below(up, folder); up = up.parent_path()) {
        std::error_code up_ec;
        if (!fs::remove(up, up_ec) || up_ec) break;  // not empty, or not removable
    }
    return {};
}

// Links go first, and a link that can't be removed isn't reported. A file that fails doesn't stop
// the loop: the others are still removed, and the message gives the number of failures and the
// first path with its reason.
base::Result<void> remove_pack_files(const fs::path& folder, const PackManifest& manifest) {
    for (const PackLink& link : manifest.links) (void)remove_pack_path(folder, link.path);
    std::size_t failures = 0;
    std::string first;
    for (const std::string& path : pack_file_paths(manifest.sets)) {
        auto removed = remove_pack_path(folder, path);
        if (removed) continue;
        if (failures++ == 0) first = path + " (" + removed.error() + ")";
    }
    if (failures > 0)
        return base::fail(std::to_string(failures) +
                          " files couldn't be removed; close any song that uses these plugins and try again. First: " +
                          first);
    return {};
}

// Writes each file below staging and hashes the same pieces on the way, so no file is read twice.
// It stops at the first failure and leaves what it has written; clearing the staging folder is the
// caller's part. The buffer is the caller's and is reused for every file.
base::Result<void> extract_pack_files(const std::vector<std::string>& files, const StreamedZip& zip,
                                      const fs::path& staging,
                                      const std::map<std::string, std::string, std::less<>>& digests,
                                      std::vector<char>& buffer) {
    for (const std::string& path : files) {
        const auto entry = zip.find(path);
        if (!entry) return base::fail("The pack is missing " + path + ".");
        const auto target = join_inside(staging, path);
        if (!target) return base::fail("The pack names a file outside its folder: " + path);
        std::error_code ec;
        fs::create_directories(target->parent_path(), ec);
        if (ec) return base::fail(ec.message());
        base::OutFile out;
        if (auto made = out.create(*target); !made)
            return base::fail("Could not write " + target->string() + ": " + made.error());
        base::Sha256 digest;
        // Returning false from the callback ends the stream early. The reason is kept here and
        // tested before the stream's own result, so that a full disk isn't reported as a damaged
        // pack.
        std::optional<std::string> write_error;
        auto streamed = zip.stream(*entry, buffer, [&](std::string_view piece) {
            digest.update(piece);
            if (auto written = out.write(piece); !written) {
                write_error = written.error();
                return false;
            }
            return true;
        });
        if (write_error) return base::fail("Could not write " + target->string() + ": " + *write_error);
        if (!streamed) {
            if (streamed.error().cannot_open) return base::fail("The pack is missing " + path + ".");
            return base::fail(path + " in the pack is damaged: " + streamed.error().text);
        }
        if (auto closed = out.finish(); !closed)
            return base::fail("Could not write " + target->string() + ": " + closed.error());
        const auto listed = digests.find(path);
        if (listed != digests.end() && !digest_matches(lower_hex(digest), listed->second))
            return base::fail(path + " in the pack is damaged (checksum). Download the pack again.");
    }
    return {};
}

// Nothing installed is touched until every file has been extracted and its digest compared, so a
// wrong or damaged zip leaves the old pack working. Both install paths end here, with the build
// taken from the index and not from the zip.
base::Result<PackManifest> unpack_pack(const fs::path& folder, const fs::path& zip_path, std::string_view expected_id,
                                       const IndexBuild& build) {
    // 1–2: the zip is byte for byte the one the signed index lists.
    std::error_code ec;
    const std::uint64_t size = fs::file_size(zip_path, ec);
    if (ec) return base::fail("Could not open the pack: " + ec.message());
    // The size is compared first because it costs one call, while the digest needs the whole file
    // read. A download that ended short is caught here too, with the same sentence as a wrong
    // digest.
    if (size != build.size) return base::fail(std::string(kPackChecksumText));
    std::vector<char> buffer(kPackChunk);
    ORTLE_TAKE(digest, zip_digest(zip_path, buffer));
    if (!digest_matches(digest, build.sha256)) return base::fail(std::string(kPackChecksumText));

    // 3–4: its own list.
    auto opened = StreamedZip::open(zip_path);
    if (!opened) {
        if (opened.error().not_a_zip) return base::fail("That isn't a Tunvale plugin pack.");
        return base::fail("Could not open the pack: " + opened.error().text);
    }
    // Held in an optional so that the archive can be closed by reset() in the middle of the
    // function.
    std::optional<StreamedZip> zip(std::move(*opened));
    const auto list_entry = zip->find("pack.json");
    if (!list_entry) return base::fail("That isn't a Tunvale plugin pack (no pack.json).");
    auto list_bytes = zip->read_small(*list_entry, kPackListLimit);
    if (!list_bytes) {
        if (list_bytes.error().cannot_open) return base::fail("That isn't a Tunvale plugin pack (no pack.json).");
        return base::fail(std::move(list_bytes).error().text);
    }
    auto manifest = read_pack_manifest(*list_bytes);
    if (!manifest) return base::fail("The pack's list is damaged: " + manifest.error());
    // 5: the wrong pack is named by its display name.
    if (manifest->pack != expected_id)
        return base::fail("That zip is the " + manifest->name + " pack, not " + std::string(expected_id) + ".");
    // 6–9: platform, format, paths, links.
    ORTLE_TRY(check_pack_manifest(*manifest, expected_id));

    // 10: the digest table; a path listed twice keeps its last digest.
    std::map<std::string, std::string, std::less<>> digests;
    for (const BundledPlugin& set : manifest->sets)
        for (const BundledFile& file : set.files) digests[file.path] = file.sha256;
    const std::vector<std::string> files = pack_file_paths(manifest->sets);

    // 11–12: staged beside their places, so the move is a rename on one volume.
    fs::create_directories(folder, ec);
    if (ec) return base::fail("Could not make the plugins folder: " + ec.message());
    const fs::path staging = folder / (".staging-" + std::string(expected_id));
    // A run that was cut off may have left this folder behind, and its files must not mix with the
    // new ones.
    remove_quietly(staging);
    if (auto extracted = extract_pack_files(files, *zip, staging, digests, buffer); !extracted) {
        remove_quietly(staging);
        return base::fail(std::move(extracted).error());
    }
    zip.reset();  // 13: the archive closed before anything installed changes

    // The old pack's files are found through its own record, so a file that the new build no
    // longer has goes as well.
    for (const PackManifest& installed : installed_packs(folder))
        if (installed.pack == manifest->pack)
            ORTLE_TRY(remove_pack_files(folder, installed));

    // 14: into place.
    for (const std::string& path : files) {
        const auto place = join_inside(folder, path);
        const auto staged = join_inside(staging, path);
        if (!place || !staged) return base::fail("The pack names a file outside its folder: " + path);
        fs::create_directories(place->parent_path(), ec);
        if (ec) return base::fail(ec.message());
        std::error_code gone;
        // rename() replaces a file but not a directory, so whatever removable thing has the name
        // goes first. Its error is ignored, because the rename then fails and reports the reason.
        fs::remove(*place, gone);
        fs::rename(*staged, *place, ec);
        if (ec) return base::fail("Could not put " + path + " in place: " + ec.message());
    }
    // 15: the record, then the list of shipped plug-ins.
    remove_quietly(staging);
    ORTLE_TRY(pack_manifest_json(folder, *manifest));
    ORTLE_TRY(write_bundled_json(folder));
    return std::move(*manifest);
}

std::string index_needed_message(const std::optional<std::string>& detail) {
    std::string text =
        "Tunvale needs the list of plugin packs once to check a pack: connect to the internet and try again.";
    if (detail) text += " (" + *detail + ")";
    return text;
}

// Without refresh only the cached index is read, and the status says offline with no error. The
// job's name is taken before the index is loaded, so the status shows the job that was running
// when the call began.
PacksStatus plugin_packs_body(Packs& packs, const PackPlace& place, bool refresh) {
    const auto busy = running_pack_job(packs);
    if (refresh) {
        IndexLoad load = load_packs_index(place.folder, place.env, place.host);
        return packs_view(place.folder, load.index ? &*load.index : nullptr, load.online, std::move(load.error), busy);
    }
    const auto cached = load_cached_index(place.folder, place.host);
    return packs_view(place.folder, cached ? &*cached : nullptr, false, std::nullopt, busy);
}

// Reports progress as "download" from 0 up to the bytes received, "check" at 0, then "unpack" at
// the full size once everything is in place. The total in each report is the size from the index,
// not the length the server gives.
base::Result<PacksStatus> install_pack(Packs& packs, const PackPlace& place, std::string_view id,
                                       const PackProgressSink& progress) {
    ORTLE_TAKE(job, begin_pack_job(packs, id));
    IndexLoad load = load_packs_index(place.folder, place.env, place.host);
    if (!load.index) {
        if (!load.error) return base::fail("No list of plugin packs yet.");
        return base::fail("Tunvale couldn't get the list of plugin packs: " + *load.error);
    }
    const IndexBuild* found = platform_build(*load.index, id);
    if (found == nullptr) return base::fail("That pack isn't available for this computer yet.");
    const IndexBuild build = *found;
    const std::string pack_id(id);
    const auto emit = [&](std::string_view phase, std::uint64_t done) {
        if (progress) progress(PackProgress{pack_id, std::string(phase), done, build.size});
    };

    std::error_code ec;
    const fs::path downloads = place.folder / ".downloads";
    fs::create_directories(downloads, ec);
    if (ec) return base::fail(ec.message());
    const fs::path part = downloads / (build.file + ".part");
    const std::string source = download_source(downloads_folder(place.env, place.host), build.file);

    // The ".part" file goes on every way out; only a finished download reaches the check.
    struct PartGuard {
        // Declared after `out`, so it is destroyed before it and both references are still good.
        // The file is closed first and then removed by name.
        const fs::path& path;
        base::OutFile& out;
        ~PartGuard() {
            out.close();
            std::error_code gone;
            fs::remove(path, gone);
        }
    };
    base::OutFile out;
    PartGuard part_guard{part, out};
    // Set by the callbacks below when they stop the transfer themselves. It is tested before the
    // result of download_file, so the user reads the real reason and not a general broken-off
    // download.
    std::optional<std::string> refusal;
    std::uint64_t total = 0;
    auto noted = std::chrono::steady_clock::now();
    // Makes the ".part" file at the first sign of content and does nothing once it is open, so the
    // callbacks can call it each time. A source that fails before that leaves no file open, and
    // the error handling below uses this to tell a failed start from a stopped download.
    const auto start_file = [&]() -> bool {
        if (out.open()) return true;
        if (auto made = out.create(part); !made) {
            refusal = "Could not save the download: " + made.error();
            return false;
        }
        emit("download", 0);
        noted = std::chrono::steady_clock::now();
        return true;
    };
    DownloadReader reader;
    reader.limit = build.size + 1;  // one byte past the size is enough to refuse it
    reader.on_length = [&](std::optional<std::uint64_t>) { (void)start_file(); };
    reader.take = [&](std::string_view piece) {
        if (!start_file()) return false;
        // The flag is looked at only when a piece arrives; once the last piece is in, a cancel no
        // longer has any effect on this install.
        if (packs.cancel.load()) {
            refusal = std::string(kPackCancelledText);
            return false;
        }
        // Counted before writing, so the piece that crosses the size is never written. For a
        // listed size of 1000 the reader's limit is 1001, and a total of 1001 is refused here.
        total += piece.size();
        if (total > build.size) {
            refusal = "The download is larger than the list says.";
            return false;
        }
        if (auto written = out.write(piece); !written) {
            refusal = "Could not save the download: " + written.error();
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        // At most one report each 200 ms: with pieces 50 ms apart, about every fourth is reported.
        // The report after finish() gives the final total whatever the timing.
        if (now - noted >= std::chrono::milliseconds(200)) {
            emit("download", total);
            noted = now;
        }
        return true;
    };
    auto downloaded = download_file(source, place.host, reader);
    if (refusal) return base::fail(*refusal);
    if (!downloaded) {
        if (out.open()) return base::fail("The download stopped: " + downloaded.error());
        return base::fail(std::move(downloaded).error());
    }
    if (!start_file()) return base::fail(*refusal);  // an empty source still makes its file
    if (auto closed = out.finish(); !closed) return base::fail("Could not save the download: " + closed.error());
    emit("download", total);

    emit("check", 0);
    auto unpacked = unpack_pack(place.folder, part, id, build);
    {
        std::error_code gone;
        fs::remove(part, gone);
    }
    if (!unpacked) return base::fail(std::move(unpacked).error());
    emit("unpack", build.size);
    // The slot is freed before the status is built, and the status is given no running job, so the
    // caller doesn't see its own finished install as busy.
    job.end();
    return packs_view(place.folder, &*load.index, load.online, std::nullopt, std::nullopt);
}

// The job needs a name before it can start, so the id is first read from the zip's own pack.json.
// That id only chooses the build in the index; unpack_pack then compares size and digest with it
// and reads the list again in full. The user's zip is left where it is.
base::Result<PacksStatus> install_pack_file(Packs& packs, const PackPlace& place, const fs::path& path) {
    std::string id;
    {
        // This scope closes the archive before the slot is claimed and unpack_pack opens the file
        // anew.
        auto opened = StreamedZip::open(path);
        if (!opened) {
            if (opened.error().not_a_zip) return base::fail("That isn't a Tunvale plugin pack.");
            return base::fail("Could not open the pack: " + opened.error().text);
        }
        const auto entry = opened->find("pack.json");
        if (!entry) return base::fail("That isn't a Tunvale plugin pack (no pack.json).");
        auto bytes = opened->read_small(*entry, kPackListLimit);
        if (!bytes) {
            if (bytes.error().cannot_open) return base::fail("That isn't a Tunvale plugin pack (no pack.json).");
            return base::fail(std::move(bytes).error().text);
        }
        const auto value = json::parse_text(*bytes);
        const json::Object* object = value ? value->as_object() : nullptr;
        const json::Value* pack = object != nullptr ? object->find("pack") : nullptr;
        const std::string* text = pack != nullptr ? pack->as_string() : nullptr;
        if (text == nullptr) return base::fail("The pack's list is damaged.");
        id = *text;
    }
    ORTLE_TAKE(job, begin_pack_job(packs, id));
    IndexLoad load = load_packs_index(place.folder, place.env, place.host);
    if (!load.index) return base::fail(index_needed_message(load.error));
    const IndexBuild* build = platform_build(*load.index, id);
    if (build == nullptr) return base::fail("That pack isn't available for this computer.");
    ORTLE_TRY(unpack_pack(place.folder, path, id, *build));
    job.end();
    return packs_view(place.folder, &*load.index, load.online, std::nullopt, std::nullopt);
}

// Needs no network, as the pack's record names its files and the status uses the cached index. The
// record goes only after all files went, so after a failure the pack still counts as installed and
// the removal can be tried again.
base::Result<PacksStatus> remove_pack(Packs& packs, const PackPlace& place, std::string_view id) {
    ORTLE_TAKE(job, begin_pack_job(packs, id));
    std::optional<PackManifest> record;
    for (PackManifest& installed : installed_packs(place.folder))
        if (installed.pack == id) {
            record = std::move(installed);
            break;
        }
    if (!record) return base::fail("That pack isn't installed.");
    ORTLE_TRY(remove_pack_files(place.folder, *record));
    std::error_code ec;
    fs::remove(place.folder / std::string(kPackRecordsFolder) / (record->pack + ".json"), ec);
    if (ec) return base::fail(ec.message());
    // Written after the record is gone, in the same order as an install: records first, then the
    // list.
    ORTLE_TRY(write_bundled_json(place.folder));
    job.end();
    const auto cached = load_cached_index(place.folder, place.host);
    return packs_view(place.folder, cached ? &*cached : nullptr, false, std::nullopt, std::nullopt);
}

base::Result<void> dismiss_reinstall(const fs::path& folder) {
    // Read, changed and written back whole, so the other fields of the state keep their values.
    PacksState state = read_packs_state(folder);
    state.reinstall_dismissed = true;
    return write_packs_state(folder, state);
}

}  // namespace ortle::desktop
