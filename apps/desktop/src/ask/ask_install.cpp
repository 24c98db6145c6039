/*
 * Both ways in, ask_download and install_ask_model_file, take the busy flag, lower the cancel flag
 * and end in install_ask_model. That step compares size and digest, unpacks into a staging folder
 * through the descriptor it has just digested, stops the running server and then swaps folders by
 * rename. The order matters: the installed model and its server are left alone until the new zip
 * has been proved and unpacked. Failures come back as sentences, and the part file and the staging
 * folder are cleared away on the way out.
 */
#include "ask/ask_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "packs/pack_source.hpp"

#ifndef TUNVALE_ASK_MODEL_FILE
#define TUNVALE_ASK_MODEL_FILE "Tunvale-ask-qwen3-1.7b-linux.zip"
#define TUNVALE_ASK_MODEL_SIZE 1127427767
#define TUNVALE_ASK_MODEL_SHA256 "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace ortle::desktop {

namespace {

// 1,048,576 bytes, shared by the digest's reads, the unpacking and the download's write buffer.
constexpr std::size_t kBuffer = 1 << 20;
// 0.2 seconds, the least gap between two progress reports while pieces arrive; the first and last
// report of a download don't wait for it.
constexpr std::int64_t kProgressGapNs = 200'000'000;

// A descriptor closed when it goes.
struct Fd {
    // Negative means nothing to close, which is also how ask_download marks a file it has closed
    // by hand.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A write may take fewer bytes than it was given, so the rest is offered again: of 1000 bytes with
// 600 taken, `data` moves on by 600 and 400 remain. Size 0 succeeds without a system call.
base::Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return base::fail(base::os_error_text(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// lstat looks at the link itself, so a symbolic link doesn't count even when it leads to a regular
// file; a path that can't be examined doesn't either.
bool is_plain_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "lib….so" or "lib….so.N…" (N a digit).
bool is_shared_library_name(std::string_view name) {
    if (name.substr(0, 3) != "lib") return false;
    const std::string_view rest = name.substr(3);
    // Something must stand between "lib" and ".so": "libx.so" leaves "x.so" and passes, "lib.so"
    // leaves just ".so", 3 bytes, and fails.
    if (rest.size() > 3 && ends_with(rest, ".so")) return true;
    // The search goes on past a ".so." with no digit after it: "libx.so.a.so.1" fails at the first
    // and passes at the second. Only the first character of the version is looked at.
    for (std::size_t at = rest.find(".so."); at != std::string_view::npos; at = rest.find(".so.", at + 1)) {
        const std::size_t digit = at + 4;
        if (at > 0 && digit < rest.size() && rest[digit] >= '0' && rest[digit] <= '9') return true;
    }
    return false;
}

// The entry's name: its bytes when they are UTF-8, else read as code page 437; none when neither.
std::optional<std::string> entry_name(const core::ZipReader& zip, std::size_t index) {
    const std::string& raw = zip.entry_names()[index];
    if (base::is_valid_utf8(raw)) return raw;
    std::string decoded = zip.decoded_name(index);
    if (decoded.empty() || !base::is_valid_utf8(decoded)) return std::nullopt;
    return decoded;
}

}  // namespace

// The text is built once and kept for the life of the program, so the view stays valid. It is
// written through the same record description that builtin_model_zip reads with, so the field
// names agree.
std::string_view builtin_ask_model_text() {
    static const std::string text = json::write_pretty(ModelZip{
                                        TUNVALE_ASK_MODEL_FILE, static_cast<std::uint64_t>(TUNVALE_ASK_MODEL_SIZE),
                                        TUNVALE_ASK_MODEL_SHA256}) +
                                    "\n";
    return text;
}

ModelZip builtin_model_zip() {
    // The document is part of the build and always reads.
    auto zip = json::read_text<ModelZip>(builtin_ask_model_text());
    return zip ? *zip : ModelZip{};
}

// check_model_zip joins an accepted name straight to the staging folder. With no "/" among the
// allowed characters and no leading ".", neither a subfolder nor ".." can get through, so each
// file lands directly in that folder.
bool is_model_zip_entry_name(std::string_view name) {
    if (name.empty() || name.size() > 79 || name.front() == '.') return false;
    for (const char c : name) {
        // Spelled-out ranges don't depend on the locale, and bytes above 127 fail them.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return name == kAskServerProgram || name == kAskModelFile || is_shared_library_name(name) ||
           (name.substr(0, 8) == "LICENSE-" && ends_with(name, ".txt"));
}

// Stops at the first bad entry and leaves what is already unpacked; install_ask_model removes the
// staging folder then.
base::Result<void> check_model_zip(const std::filesystem::path& staging, int fd) {
    // The zip is read through this same open file (its descriptor's own entry in /proc), so a
    // file swapped in at the path after the digest pass is never unpacked.
    auto zip = core::ZipReader::open_file(base::fill("/proc/self/fd/{}", fd));
    if (!zip) return base::fail("The zip can't be read: " + zip.error().text);
    const std::size_t count = zip->entry_names().size();
    std::vector<char> buffer;
    for (std::size_t i = 0; i < count; ++i) {
        ORTLE_TRY(zip->check_opens(i));
        const auto name = entry_name(*zip, i);
        if (!name) return base::fail(std::string(kAskUnreadableNameText));
        if (!is_model_zip_entry_name(*name)) return base::fail(base::fill("The zip holds a file Ask doesn't use ({}).", *name));
        const std::filesystem::path target = staging / *name;
        // O_NOFOLLOW makes the open fail if the target is a link. With O_TRUNC a second entry of
        // the same name replaces the first. Files are created without execute permission; the
        // server program gets it after the loop.
        Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)};
        if (out.fd < 0) return base::fail(base::fill("Could not unpack {}: {}", *name, base::os_error_text(errno)));
        auto copied = zip->copy(
            i, UINT64_MAX,
            [&](std::span<const std::uint8_t> piece) {
                return write_all(out.fd, reinterpret_cast<const char*>(piece.data()), piece.size());
            },
            kBuffer);
        if (!copied) return base::fail(base::fill("Could not unpack {}: {}", *name, copied.error().text));
    }
    const auto program = staging / kAskServerProgram;
    // Tested once all entries are out, because their order in the zip is free. A zip with no
    // entries passes the loop and is refused here.
    if (!is_plain_file(program) || !is_plain_file(staging / kAskModelFile))
        return base::fail(std::string(kAskMissingFilesText));
    if (::chmod(program.c_str(), 0755) != 0)
        return base::fail(base::fill("Could not unpack {}: {}", kAskServerProgram, base::os_error_text(errno)));
    return {};
}

// Leaves the descriptor at the end of the file, so a caller that reads it again must rewind. The
// cancel flag is looked at before each read of at most 1 MiB, and an empty file gives the digest
// of no bytes, not an error.
base::Result<std::string> digest_open_file(int fd, const std::atomic<bool>& cancel) {
    base::Sha256 digest;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (;;) {
        if (cancel.load()) return base::fail(std::string(kAskCancelledText));
        const ssize_t n = ::read(fd, buffer.get(), kBuffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::fail(base::os_error_text(errno));
        }
        if (n == 0) break;
        digest.update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    std::string hex;
    base::to_hex(digest.finish(), hex);
    return hex;
}

// Returns the error instead of throwing. A rename can't cross file systems, which is why the
// folders it is used on here share a parent.
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

base::Result<void> replace_ask_model_dir(const std::filesystem::path& model_folder, const std::filesystem::path& staging,
                                         const RenameFolder& rename) {
    std::error_code ignored;
    const auto aside = model_folder.parent_path() / (model_folder.filename().string() + ".replaced");
    // An old folder left from an earlier run would block the move aside, since a folder can't be
    // renamed onto one that isn't empty.
    std::filesystem::remove_all(aside, ignored);
    // symlink_status doesn't follow links, so a dangling link at the path counts as present and is
    // moved aside too.
    const bool had_old = std::filesystem::exists(std::filesystem::symlink_status(model_folder, ignored));
    if (had_old) {
        // The installed folder hasn't moved yet, so only the staging folder has to go.
        if (auto error = rename(model_folder, aside)) {
            std::filesystem::remove_all(staging, ignored);
            return base::fail("Could not replace Ask's model: " + error.message());
        }
    }
    if (auto error = rename(staging, model_folder)) {
        if (had_old) (void)rename(aside, model_folder);
        std::filesystem::remove_all(staging, ignored);
        return base::fail("Could not install Ask's model: " + error.message());
    }
    // Deleted only once the new folder is in place. A failure is ignored because the install has
    // succeeded, and the next replacement clears the leftovers first.
    if (had_old) std::filesystem::remove_all(aside, ignored);
    return {};
}

// Expects the caller to hold the busy flag, as both callers here do.
base::Result<void> install_ask_model(const Ask& ask, const std::filesystem::path& zip_path, const ModelZip& zip,
                                     const std::filesystem::path& model_folder, const std::function<void()>& on_unpack,
                                     const RenameFolder& rename) {
    struct stat st {};
    if (::stat(zip_path.c_str(), &st) != 0) return base::fail("Could not open the file: " + base::os_error_text(errno));
    // One stat turns away a wrong or cut-off file before the whole of it is read for the digest.
    if (static_cast<std::uint64_t>(st.st_size) != zip.size)
        return base::fail(base::fill("That isn't Ask's model for this version of Tunvale ({}).", zip.file));
    Fd in{::open(zip_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return base::fail(base::os_error_text(errno));

    ORTLE_TAKE(hex, digest_open_file(in.fd, *ask.cancel));
    if (hex != zip.sha256) return base::fail(std::string(kAskDamagedText));
    // The digest read to the end; check_model_zip expects the descriptor at the start.
    if (::lseek(in.fd, 0, SEEK_SET) != 0) return base::fail(base::os_error_text(errno));
    if (on_unpack) on_unpack();

    if (!model_folder.has_parent_path()) return base::fail(std::string(kAskNoFolderText));
    const auto staging = model_folder.parent_path() / kAskStagingFolder;
    std::error_code error;
    // Files from an interrupted run must not mix with this zip's, or they could stand in for a
    // program or model that it lacks.
    std::filesystem::remove_all(staging, error);
    error.clear();
    std::filesystem::create_directories(staging, error);
    if (error) return base::fail(error.message());
    if (auto checked = check_model_zip(staging, in.fd); !checked) {
        std::filesystem::remove_all(staging, error);
        return checked;
    }
    // Stopped after the zip has passed, so a bad file doesn't cost the user a running server, and
    // before the swap, because the server may be running from the folder about to be moved.
    stop_ask_server(ask);
    return replace_ask_model_dir(model_folder, staging, rename);
}

base::Result<void> ask_download(const Ask& ask, const Environment& env, const PacksHost& host, const ModelZip& zip,
                                const AskProgressSink& progress) {
    AskBusyGuard busy(ask);
    if (!busy.taken()) return base::fail(std::string(kAskAlreadyInstallingText));
    // Lowered only once the busy flag is held; otherwise a second call, about to be turned away,
    // would wipe out a cancel meant for the running one.
    ask.cancel->store(false);
    const auto model_folder = ask_model_dir(env);
    if (!model_folder || !model_folder->has_parent_path()) return base::fail(std::string(kAskNoFolderText));
    const auto parent = model_folder->parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return base::fail(error.message());
    const auto part = parent / (zip.file + ".part");

    // Removes the part file on every way out, a finished install included. It is declared before
    // `out`, so it is destroyed after it and the file is closed by then.
    struct PartRemover {
        std::filesystem::path path;
        ~PartRemover() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } remover{part};

    const std::string source = download_source(downloads_folder(env, host), zip.file);
    Fd out;
    std::string buffer;
    std::uint64_t received = 0;
    std::optional<std::string> stop;  // why reading was stopped from this side
    bool opened = false;
    base::Clock& clock = *ask.server->clock;
    std::int64_t last_progress = 0;
    auto flush = [&]() -> bool {
        if (auto written = write_all(out.fd, buffer.data(), buffer.size()); !written) {
            stop = "Could not save the download: " + written.error();
            return false;
        }
        buffer.clear();
        return true;
    };
    // Opens the part file once, at whichever comes first: the length, the first piece or the end
    // of the download. `opened` is set before the open, so later calls return true even if it
    // failed; that is why `take` tests `stop` as well.
    auto begin = [&]() -> bool {
        if (opened) return true;
        opened = true;
        out.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out.fd < 0) {
            stop = "Could not save the download: " + base::os_error_text(errno);
            return false;
        }
        buffer.reserve(kBuffer);
        progress({"download", 0, zip.size});
        last_progress = clock.now_ns();
        return true;
    };
    DownloadReader reader;
    // A failed open leaves its sentence in `stop`, and the next piece ends the download.
    reader.on_length = [&](std::optional<std::uint64_t>) { (void)begin(); };
    reader.take = [&](std::string_view piece) -> bool {
        if (!begin() || stop) return false;
        if (ask.cancel->load()) {
            stop = std::string(kAskCancelledText);
            return false;
        }
        // Counted before anything is buffered: with a size of 10 and 8 received, a piece of 3
        // makes 11 and none of it is kept.
        received += piece.size();
        if (received > zip.size) {
            stop = std::string(kAskTooLargeText);
            return false;
        }
        // A piece may straddle the buffer's end. With 1,048,000 bytes held there is room for 576,
        // so a piece of 1000 fills the buffer, is flushed, and its last 424 bytes start the next
        // one.
        while (!piece.empty()) {
            const std::size_t room = kBuffer - buffer.size();
            const std::size_t take = piece.size() < room ? piece.size() : room;
            buffer.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (buffer.size() == kBuffer && !flush()) return false;
        }
        if (clock.now_ns() - last_progress >= kProgressGapNs) {
            progress({"download", received, zip.size});
            last_progress = clock.now_ns();
        }
        return true;
    };
    auto ended = download_file(source, host, reader);
    // The reason found on this side goes before whatever error download_file gives for being
    // stopped.
    if (stop) return base::fail(*stop);
    if (!ended) return base::fail(opened ? "The download stopped: " + ended.error() : ended.error());
    // When neither a length nor a piece arrived the file is still created, so an empty download
    // meets the same size test as a short one.
    if (!begin()) return base::fail(*stop);
    // The last bytes, short of a full buffer, are still in memory.
    if (!flush()) return base::fail(*stop);
    progress({"download", received, zip.size});
    ::close(out.fd);
    // Without this the destructor would close the number again, when it might already belong to
    // another open file.
    out.fd = -1;

    progress({"check", 0, zip.size});
    return install_ask_model(ask, part, zip, *model_folder, [&] { progress({"unpack", zip.size, zip.size}); });
}

// Follows ask_download without the fetching; the user's own zip is read where it lies and is not
// removed.
base::Result<void> install_ask_model_file(const Ask& ask, const Environment& env, const std::string& path,
                                          const ModelZip& zip, const AskProgressSink& progress) {
    AskBusyGuard busy(ask);
    if (!busy.taken()) return base::fail(std::string(kAskAlreadyInstallingText));
    ask.cancel->store(false);
    const auto model_folder = ask_model_dir(env);
    if (!model_folder) return base::fail(std::string(kAskNoFolderText));
    progress({"check", 0, zip.size});
    return install_ask_model(ask, path, zip, *model_folder, [&] { progress({"unpack", zip.size, zip.size}); });
}

// The first value tells whether ask_paths finds both files, so a folder named by the environment
// variable counts as well as the installed one.
AskModelStatus ask_status_body(const Ask& ask, const Environment& env, const ModelZip& zip) {
    return AskModelStatus{ask_paths(env, ask_model_dir(env)).has_value(), true, zip.size, ask.busy->load()};
}

}  // namespace ortle::desktop
