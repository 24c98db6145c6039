// Reading a song package: its description alone, or every entry checked and then unpacked into
// a temporary folder that takes its final name only when everything is out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <set>

#include "dispatch/invocation.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "share/package.hpp"
#include "share/package_names.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotAPackage = "Not a Tunvale package.";
constexpr std::string_view kTooLarge = "This package is too large to open.";
constexpr std::size_t kPiece = 8192;

base::Result<core::ZipReader> open_archive(const fs::path& path) {
    auto zip = core::ZipReader::open_file(path);
    if (zip) return std::move(*zip);
    // A file that cannot be read keeps the system's error text; any other failure to open means
    // the bytes are no usable zip.
    if (zip.error().kind == core::ZipOpenError::Kind::Io) return base::fail(std::move(zip.error().text));
    return base::fail(std::string(kNotAPackage));
}

base::Result<PackageMeta> meta_of(const core::ZipReader& zip) {
    const auto& names = zip.entry_names();
    const auto found = std::find(names.begin(), names.end(), kPackageMetaEntry);
    if (found == names.end()) return base::fail("Not a Tunvale package (no meta.json).");
    // The position in the name list is the entry's index for every other call on the reader.
    const auto index = static_cast<std::size_t>(found - names.begin());
    if (!zip.check_opens(index)) return base::fail("Not a Tunvale package (no meta.json).");
    std::string text;
    // A longer description is cut at the limit and then fails to parse.
    auto copied = zip.copy(
        index, kPackageMetaMaxBytes,
        [&](std::span<const std::uint8_t> piece) -> base::Result<void> {
            text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return {};
        },
        kPiece);
    if (!copied && copied.error().kind != core::ZipCopyError::Kind::TooLong)
        return base::fail(std::move(copied.error().text));
    auto meta = read_package_meta(text);
    if (!meta) return base::fail(base::fill("Not a Tunvale package: {}", meta.error()));
    // Only the prefix is compared, so "ortle-package/2" is read as well as "ortle-package/1".
    if (!meta->format.starts_with(kPackageFormatPrefix)) return base::fail(std::string(kNotAPackage));
    return meta;
}

struct Accepted {
    std::size_t index;
    std::string name;
    // Counted towards the total in check_entries, then used as the copy limit in extract, so the
    // files written cannot exceed the total that was accepted.
    std::uint64_t size;  // as declared
};

// The entries to unpack, each checked by name and declared size; folder entries passed over.
base::Result<std::vector<Accepted>> check_entries(const core::ZipReader& zip) {
    std::vector<Accepted> out;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < zip.entry_names().size(); ++i) {
        ORTLE_TRY(zip.check_opens(i));
        const std::string& raw = zip.entry_names()[i];
        // Folder entries add nothing to the list, because read_package makes the folders it needs
        // from the names of the files.
        if (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) continue;
        std::string name = zip.decoded_name(i);
        const auto slash = name.find('/');
        const std::string_view head = std::string_view(name).substr(0, slash);
        // A name without a slash must be the song or the description. Otherwise the part before
        // the first slash must be a known folder and the rest a plain file name: "audio/a.wav"
        // passes, "audio/x/a.wav" fails because "x/a.wav" still holds a slash.
        const bool allowed = slash == std::string::npos
                                 ? (name == kPackageSongEntry || name == kPackageMetaEntry)
                                 : ((head == kPackageAudioFolder || head == kPackageMediaFolder) &&
                                    is_safe_file_name(std::string_view(name).substr(slash + 1)));
        // A second entry of one name would land on the first one's file.
        if (!allowed || !seen.insert(name).second)
            return base::fail(base::fill("This package has an unexpected file ({}); it wasn't opened.", name));
        // An entry without a declared size counts as one byte over the limit and is refused below.
        const std::uint64_t size = zip.declared_size(i).value_or(kPackageMaxBytes + 1);
        // The total never passes the limit, so the subtraction cannot wrap. With 100 bytes left,
        // an entry of 100 is accepted and one of 101 refused.
        if (size > kPackageMaxBytes || size > kPackageMaxBytes - total) return base::fail(std::string(kTooLarge));
        total += size;
        out.push_back({i, std::move(name), size});
    }
    return out;
}

bool nothing_at(const fs::path& path) {
    std::error_code ec;
    // The link itself is looked at, so a dangling link counts as taken. An error counts as free:
    // otherwise a base that cannot be examined would keep free_folder counting without end,
    // whereas now the later mkdir or rename reports the trouble.
    const auto status = fs::symlink_status(path, ec);
    return ec || status.type() == fs::file_type::not_found;
}

// The first of n, "n (2)", "n (3)" … below `base` at which nothing exists.
fs::path free_folder(const fs::path& base, const std::string& name, std::uint64_t& next) {
    // The counter belongs to the caller, so a later call goes on from where this one stopped.
    for (;; ++next) {
        const fs::path candidate = next == 1 ? base / name : base / base::fill("{} ({})", name, next);
        if (nothing_at(candidate)) return candidate;
    }
}

// A new hidden folder beside `folder` that nobody else uses; the system's error text when none
// can be made.
base::Result<fs::path> make_temporary_folder(const fs::path& folder) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device seed;
    std::mt19937_64 random(seed());
    int last = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tag;
        for (int i = 0; i < 8; ++i) tag += kDigits[random() % 36];
        // Sharing the final folder's parent lets the finished folder be moved into place by a
        // single rename. For "Riff" the name looks like ".Riff.k3x9a0bz.unpacking".
        const fs::path candidate = folder.parent_path() / base::fill(".{}.{}.unpacking", folder.filename().native(), tag);
        // mkdir fails if anything has this name already, so success means that this call made the
        // folder.
        if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
        last = errno;
        // Only a taken name is worth another tag; a missing or write-protected base ends the
        // attempts at once.
        if (last != EEXIST) break;
    }
    return base::fail(base::os_error_text(last));
}

// Removes the temporary folder unless it was renamed into place.
struct FolderCleanup {
    fs::path path;
    bool keep = false;
    ~FolderCleanup() {
        if (keep || path.empty()) return;
        // With an error code given, a failed removal throws no file system error out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

base::Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    // One write may take only part of the bytes: if 5000 of 8192 are taken, the next round offers
    // the remaining 3192. A call interrupted by a signal is repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::fail(base::os_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Copies one entry into a file created afresh at `target`, never through a link.
base::Result<void> extract(const core::ZipReader& zip, const Accepted& entry, const fs::path& target,
                           const fs::path& shown) {
    // O_EXCL also catches names that differ as text but meet in one file, as "A.wav" and "a.wav"
    // do where the file system ignores case: the second open fails instead of overwriting.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return base::fail(write_error_text(shown, base::os_error_text(errno)));
    auto copied = zip.copy(
        entry.index, entry.size, [fd](std::span<const std::uint8_t> piece) { return write_all(fd, piece); }, kPiece);
    // Closed before the copy's result is looked at, so that every return below leaves no
    // descriptor open; errno is saved before later calls can change it.
    const int closed = ::close(fd);
    const int close_error = errno;
    if (!copied) {
        if (copied.error().kind == core::ZipCopyError::Kind::TooLong) return base::fail(std::string(kTooLarge));
        return base::fail(std::move(copied.error().text));
    }
    // Some file systems report a failed write only at close, so this counts as a failed extraction
    // too.
    if (closed != 0) return base::fail(base::os_error_text(close_error));
    return {};
}

base::Result<void> make_folder(const fs::path& path) {
    // An existing folder is success, since read_package asks for the same folder once per entry in
    // it.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return {};
    return base::fail(base::os_error_text(errno));
}

}  // namespace

base::Result<PackageMeta> package_meta(const fs::path& path) {
    ORTLE_TAKE(zip, open_archive(path));
    return meta_of(zip);
}

base::Result<OpenedPackage> read_package(const fs::path& path, const fs::path& base) {
    ORTLE_TAKE(zip, open_archive(path));
    ORTLE_TAKE(meta, meta_of(zip));
    // Description, entries and the presence of a song are all settled before the first folder is
    // made, so a refused package leaves nothing on disk.
    ORTLE_TAKE(entries, check_entries(zip));
    if (std::none_of(entries.begin(), entries.end(), [](const Accepted& e) { return e.name == kPackageSongEntry; }))
        return base::fail("This package has no song in it.");

    const std::string name = package_folder_name(meta.title);
    std::uint64_t next = 1;
    // Only a candidate so far: nothing reserves this name until the rename below.
    fs::path folder = free_folder(base, name, next);

    auto temporary = make_temporary_folder(folder);
    if (!temporary) return base::fail(create_error_text(folder, temporary.error()));
    // From here every early return removes the temporary folder with whatever was extracted into
    // it.
    FolderCleanup cleanup{*temporary};
    // Made even when the package holds no takes, so that the song always has its media folder
    // beside it.
    if (auto made = make_folder(*temporary / kPackageMediaFolder); !made)
        return base::fail(create_error_text(folder, made.error()));

    for (const Accepted& entry : entries) {
        const auto slash = entry.name.find('/');
        if (slash != std::string::npos)
            ORTLE_TRY(make_folder(*temporary / entry.name.substr(0, slash)));
        // Data goes to the temporary path, while a failure to create the file names the final
        // path, not the hidden folder.
        ORTLE_TRY(extract(zip, entry, *temporary / entry.name, folder / entry.name));
    }

    // The name may have been taken meanwhile: the next free one is tried then.
    for (;;) {
        // A plain rename could replace an empty folder of that name; RENAME_NOREPLACE fails
        // instead and the loop moves on.
        if (::renameat2(AT_FDCWD, temporary->c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) break;
        if (errno != EEXIST && errno != ENOTEMPTY) return base::fail(create_error_text(folder, base::os_error_text(errno)));
        // Steps past the name just lost: if "Riff (2)" was taken meanwhile, the search resumes at
        // "Riff (3)". The extracted files stay where they are and only the target changes.
        ++next;
        folder = free_folder(base, name, next);
    }
    // The folder now lives under its final name, so the clean-up has nothing left to remove.
    cleanup.keep = true;
    const std::string folder_text = package_path_text(folder);
    return OpenedPackage{folder_text, package_path_text(folder / kPackageSongEntry), std::move(meta)};
}

PackageUnpacker package_unpacker() {
    // The second argument is the base folder in which read_package makes the new one; a failure
    // passes through with its sentence unchanged.
    return [](const std::string& package, const std::filesystem::path& folder) -> base::Result<std::string> {
        ORTLE_TAKE(opened, read_package(package, folder));
        return std::move(opened.song_path);
    };
}

}  // namespace ortle::desktop
