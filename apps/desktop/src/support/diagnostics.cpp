/*
 * Builds zip archives with libzip in a temporary file and fills them with diagnostics, redacting
 * the settings on the way. An archive goes through create, add or add_file, finish and then place,
 * and until place succeeds the destructor deletes the temporary file, so an early return needs no
 * cleanup of its own. save_diagnostics_at runs that whole sequence, while collect_diagnostics only
 * adds entries to an archive its caller owns. Settings files pass through read_local_file and
 * redacted_settings_text before they become entries; crash reports are added as read.
 */
#include "support/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/record/io.hpp"
#include "app/crash.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// A DOS date packs years since 1980 above bit 9, the month from bit 5 and the day in the low bits,
// so 1 January 1980 is 0 << 9 | 1 << 5 | 1 = 0x21. A fixed date keeps the time of writing out of
// the entries.
constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTime0 = 0;          // 00:00:00

// Settings files are copied whole; one larger than this is no settings file.
constexpr std::uint64_t kSettingsFileLimit = 64ull << 20;

// These must stay lower case, because key_names_secret lowers the key and not the words.
constexpr std::string_view kSecretWords[] = {"token", "secret", "password", "key", "auth", "cookie"};
constexpr std::string_view kSettingsFiles[] = {"audio-settings.json", "plugin-cache.json", "aidi-server.json",
                                               "hub.json"};

// Matches anywhere in the key, so "apiKey" and "AUTH_HEADER" count, and so do "keyboard" and
// "author": the test prefers removing too much.
bool key_names_secret(std::string_view key) {
    std::string lower(key);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view word : kSecretWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// Only `text` is lowered, so `prefix` has to be given in lower case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// An http or https address with its user-info and its query replaced; none for any other text
// or an address that has neither.
std::optional<std::string> redacted_address(std::string_view text) {
    std::size_t start = 0;
    if (starts_with_ascii_nocase(text, "http://")) start = 7;
    else if (starts_with_ascii_nocase(text, "https://")) start = 8;
    else return std::nullopt;
    const std::size_t authority_end = std::min(text.find_first_of("/?#", start), text.size());
    const std::string_view authority = text.substr(start, authority_end - start);
    // The last '@' is the separator, so an '@' written inside a password falls in the part that is
    // removed.
    const std::size_t at = authority.rfind('@');
    const std::size_t query = text.find('?', authority_end);
    const std::size_t fragment = text.find('#', authority_end);
    // A '?' after the '#' belongs to the fragment and does not start a query.
    const bool has_query = query != std::string_view::npos && (fragment == std::string_view::npos || query < fragment);
    if (at == std::string_view::npos && !has_query) return std::nullopt;

    std::string out(text.substr(0, start));
    if (at != std::string_view::npos) out.append(kRemovedText).append(authority.substr(at));
    else out.append(authority);
    if (has_query) {
        out.append(text.substr(authority_end, query + 1 - authority_end)).append(kRemovedText);
        if (fragment != std::string_view::npos) out.append(text.substr(fragment));
    } else {
        out.append(text.substr(authority_end));
    }
    return out;
}

}  // namespace

// ---- the zip file

struct ReportZip::Archive {
    // Null once zip_close has succeeded, since that call frees the handle and discarding it again
    // would be a double free.
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

ReportZip::ReportZip(fs::path temporary, std::unique_ptr<Archive> archive)
    : temporary_(std::move(temporary)), archive_(std::move(archive)) {}

// The moved-from object is marked as placed, otherwise its destructor would delete the temporary
// file the new object is still using. Moving the deque leaves its strings where they are, so
// buffers already handed to libzip stay valid.
ReportZip::ReportZip(ReportZip&& other) noexcept
    : temporary_(std::move(other.temporary_)), archive_(std::move(other.archive_)), data_(std::move(other.data_)),
      placed_(std::exchange(other.placed_, true)) {}

ReportZip::~ReportZip() {
    if (placed_) return;
    // The archive is discarded first, so libzip has let go of the file before it is removed.
    archive_.reset();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

base::Result<ReportZip> ReportZip::create(const fs::path& temporary) {
    // Opening the file directly first gives the system's own error text for a bad folder or
    // missing permission; libzip then opens the same path and starts from an empty archive.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    ::close(fd);
    int code = 0;
    zip_t* zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return base::fail(std::move(text));
    }
    auto archive = std::make_unique<Archive>();
    archive->zip = zip;
    return ReportZip(temporary, std::move(archive));
}

base::Result<void> ReportZip::add(const std::string& name, std::string data, std::uint32_t level) {
    zip_t* zip = archive_ ? archive_->zip : nullptr;
    if (!zip) return base::fail(std::string("the archive is closed"));
    // The source made below only points into this string, and libzip reads it during zip_close. A
    // deque does not move its elements on push_back; a vector would, and short strings held inside
    // the string object would then leave dangling pointers.
    data_.push_back(std::move(data));
    const std::string& kept = data_.back();
    // The last argument, 0, tells libzip not to free the buffer, which data_ owns.
    zip_source_t* source = zip_source_buffer(zip, kept.data(), kept.size(), 0);
    if (!source) return base::fail(std::string(zip_strerror(zip)));
    return add_source(name, source, level);
}

// Shared end of add and add_file. The callers have already checked that the archive is open, so
// archive_ is used here without a test.
base::Result<void> ReportZip::add_source(const std::string& name, void* opaque, std::uint32_t level) {
    zip_t* zip = archive_->zip;
    auto* source = static_cast<zip_source_t*>(opaque);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over the source only when zip_file_add succeeds, so after a failure it has
        // to be freed here.
        zip_source_free(source);
        return base::fail(std::string(zip_strerror(zip)));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // If one of these calls fails the entry is already in the archive, so the caller should give
    // up the whole zip and not carry on with the next entry.
    if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, level) != 0 ||
        zip_file_set_dostime(zip, i, kDosTime0, kDosDate1980, 0) != 0 ||
        zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0) != 0)
        return base::fail(std::string(zip_strerror(zip)));
    return {};
}

base::Result<void> ReportZip::add_file(const std::string& name, const fs::path& path, std::uint64_t length,
                                       std::uint32_t level) {
    zip_t* zip = archive_ ? archive_->zip : nullptr;
    if (!zip) return base::fail(std::string("the archive is closed"));
    // Nothing is read yet: the file must still exist with its contents when finish() runs, and a
    // problem reading it appears there.
    zip_source_t* source = zip_source_file(zip, path.c_str(), 0, static_cast<zip_int64_t>(length));
    if (!source) return base::fail(std::string(zip_strerror(zip)));
    return add_source(name, source, level);
}

base::Result<void> ReportZip::finish() {
    zip_t* zip = archive_ ? archive_->zip : nullptr;
    if (!zip) return base::fail(std::string("the archive is closed"));
    // On failure the handle stays valid and ~Archive discards it, so it is cleared only after
    // success.
    if (zip_close(zip) != 0) return base::fail(std::string(zip_strerror(zip)));
    archive_->zip = nullptr;
    // Only now may the entry data go, because zip_close has just read it.
    data_.clear();
    // libzip renamed its own temporary file onto ours; make the bytes durable before the rename.
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    const int synced = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0) return base::fail(base::os_error_text(error));
    return {};
}

// Call only after finish() has succeeded, since nothing here checks that the archive was written.
// A rename works within one file system, which is why the temporary file sits beside its target.
base::Result<void> ReportZip::place(const fs::path& target) {
    if (::rename(temporary_.c_str(), target.c_str()) != 0) return base::fail(base::os_error_text(errno));
    // Set as soon as the rename succeeds: the file now belongs to the target, and flushing the
    // folder is a best effort whose failure is not reported.
    placed_ = true;
    // A bare "report.zip" has no parent path, so the current folder is flushed.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return {};
}

fs::path zip_part_path(const fs::path& target) {
    fs::path out = target;
    // Only the last extension goes, so "take.2.zip" becomes "take.2.zip.part", while "take.2"
    // becomes "take.zip.part".
    out.replace_extension("zip.part");
    return out;
}

base::Result<std::string> read_local_file(const fs::path& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    struct stat st {};
    // Type and size are taken from the open descriptor, so they describe the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return base::fail(base::os_error_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::fail(base::os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    }
    // A file of exactly `limit` bytes is accepted.
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return base::fail(base::os_error_text(EFBIG));
    }
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Read to the end, never past the limit, whatever the file grows to meanwhile.
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows and reads again until read
        // returns 0. With a limit of 100 and a file of 40 bytes, the buffer goes from 40 to 100,
        // the next read gives 0 and the result is cut back to 40. A file that grows past the limit
        // while being read is cut at the limit and does not fail.
        if (got == out.size()) {
            if (out.size() >= limit) break;
            out.resize(std::min<std::uint64_t>(limit, out.size() + 65536));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return base::fail(base::os_error_text(e));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

// ---- entries

base::Result<void> add_zip_entry(ZipEntryContext& context, ReportZip& zip, std::string_view name, std::string data) {
    std::string full = context.prefix;
    full.append(name);
    ORTLE_TRY(zip.add(full, std::move(data), 6));
    // Counted only after the entry was accepted, so `written` matches what is in the zip.
    ++context.written;
    return {};
}

// Recurses through arrays and objects. A member with a secret key is replaced whole, whatever its
// type, so nothing nested below it survives.
void redact_secrets(json::Value& value) {
    if (json::Array* array = value.as_array()) {
        for (json::Value& element : *array) redact_secrets(element);
    } else if (json::Object* object = value.as_object()) {
        for (auto& [key, member] : *object) {
            if (key_names_secret(key)) member = json::Value(kRemovedText);
            else redact_secrets(member);
        }
    } else if (const std::string* text = value.as_string()) {
        // The new text is built separately before the assignment, because assigning to `value`
        // destroys the string that `text` points to.
        if (auto redacted = redacted_address(*text)) value = json::Value(std::move(*redacted));
    }
}

std::string redacted_settings_text(std::string_view bytes) {
    auto parsed = json::read_text<json::Value>(bytes);
    // Bytes that do not parse cannot be redacted, so a fixed note takes their place and none of
    // them reach the zip.
    if (!parsed) return std::string(kNotJsonText);
    redact_secrets(*parsed);
    return json::write_pretty(*parsed);
}

base::Result<std::uint64_t> collect_diagnostics(ReportZip& zip, std::string_view prefix, const fs::path& data_folder,
                                                const json::Value& audio_status) {
    ZipEntryContext context{std::string(prefix), 0};
    std::string about = "Tunvale ";
    about.append(kReportVersion).append("\r\nOS: ").append(kReportOs).append("\r\nArchitecture: ");
    about.append(kReportArch).append("\r\n");
    ORTLE_TRY(add_zip_entry(context, zip, "about.txt", std::move(about)));
    ORTLE_TRY(add_zip_entry(context, zip, "audio-status.json", json::write_pretty(audio_status)));

    for (const CrashReportEntry& report : list_crash_reports(data_folder)) {
        const fs::path path(report.file);
        auto bytes = read_local_file(path, kCrashReportMaxBytes);
        // A report that cannot be read is skipped without a word, while a failure to add an entry
        // ends the collection.
        if (!bytes) continue;
        const std::string name = "crash reports/" + base::decode_utf8_lossy(path.filename().native());
        ORTLE_TRY(add_zip_entry(context, zip, name, std::move(*bytes)));
    }

    for (std::string_view file : kSettingsFiles) {
        auto bytes = read_local_file(data_folder / file, kSettingsFileLimit);
        // A settings file that does not exist is normal and simply gives no entry, so the returned
        // count varies.
        if (!bytes) continue;
        std::string name = "settings/";
        name.append(file);
        ORTLE_TRY(add_zip_entry(context, zip, name, redacted_settings_text(*bytes)));
    }
    return context.written;
}

base::Result<std::uint64_t> save_diagnostics_at(const fs::path& data_folder, const json::Value& audio_status,
                                                const std::string& path) {
    const fs::path target(path);
    auto zip = ReportZip::create(zip_part_path(target));
    if (!zip) return base::fail("Could not write " + path + ": " + zip.error());
    // When this or finish() fails, `zip` goes out of scope and removes the temporary file.
    ORTLE_TAKE(count, collect_diagnostics(*zip, "", data_folder, audio_status));
    ORTLE_TRY(zip->finish());
    if (auto placed = zip->place(target); !placed) return base::fail("Could not write " + path + ": " + placed.error());
    return count;
}

}  // namespace ortle::desktop
