// Project file archives through libzip: built in a memory source, read from a file descriptor.

#include "ortle/project/container/project_zip.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <optional>

#include "ortle/base/debug.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::project {

namespace {

using Kind = ProjectError::Kind;

ProjectError error(Kind kind, std::string text) { return ProjectError{kind, std::move(text)}; }

// The description of a libzip error in the archive reader's forms.
std::string archive_text(zip_error_t* e) {
    const std::string what = zip_error_strerror(e);
    switch (zip_error_code_zip(e)) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_EOF:
        case ZIP_ER_INVAL:
        case ZIP_ER_EXISTS: return "invalid Zip archive: " + what;
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_OPEN:
        case ZIP_ER_MEMORY: return "i/o error: " + what;
        case ZIP_ER_COMPNOTSUPP: return "compression method not supported: " + what;
        case ZIP_ER_NOENT: return "specified file not found in archive";
        case ZIP_ER_WRONGPASSWD: return "provided password is incorrect";
        default: return "unsupported Zip archive: " + what;
    }
}

// An entry's read failure as an I/O error text.
std::string read_text(zip_error_t* e) {
    if (zip_error_code_zip(e) == ZIP_ER_CRC) return "Invalid checksum";
    return zip_error_strerror(e);
}

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// "This project's song.kve holds more than 128 MiB, more than Tunvale opens."
std::string over_entry_cap(std::string_view what, std::size_t cap) {
    return "This project's " + std::string(what) + " holds more than " + std::to_string(cap >> 20) +
           " MiB, more than Tunvale opens.";
}

std::string over_states_cap() {
    return "This project's plug-in states hold more than " + std::to_string(kPluginStatesMaxBytes >> 20) +
           " MiB together, more than Tunvale opens.";
}

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTime0 = 0;          // 00:00:00

}  // namespace

base::Expected<std::vector<std::uint8_t>, ProjectError> write_project_zip(std::string_view project_json,
                                                                         std::span<const std::uint8_t> song_bytes,
                                                                         const PluginStates& states) {
    // State names are checked before anything is written.
    std::vector<std::string> entry_names;
    for (const auto& [name, bytes] : states) {
        if (!is_valid_state_name(name))
            return base::unexpected(error(Kind::UnreadableSettings, "bad plugin state name " + base::debug_str(name)));
        entry_names.push_back("plugins/" + name + ".state");
    }

    zip_error_t err;
    zip_error_init(&err);
    std::unique_ptr<zip_source_t, SourceFree> memory(zip_source_buffer_create(nullptr, 0, 0, &err));
    if (!memory) {
        const std::string t = zip_error_strerror(&err);
        zip_error_fini(&err);
        return base::unexpected(error(Kind::Io, t));
    }
    // The archive handle releases the source when it closes; keep it for reading back.
    zip_source_keep(memory.get());
    zip_t* raw = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &err);
    if (!raw) {
        const std::string t = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(memory.get());  // the reference given to zip_open_from_source
        return base::unexpected(error(Kind::Io, t));
    }
    zip_error_fini(&err);
    std::unique_ptr<zip_t, ZipDiscard> zip(raw);

    auto fail_zip = [&]() { return base::unexpected(error(Kind::Io, zip_strerror(zip.get()))); };
    auto add = [&](const std::string& name, const void* data, std::size_t size, zip_int32_t method,
                   zip_uint32_t level) -> bool {
        zip_source_t* s = zip_source_buffer(zip.get(), data, size, 0);
        if (!s) return false;
        const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(s);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // No permissions: MS-DOS attributes 0, so that no unpacker takes modes from the archive.
        return zip_set_file_compression(zip.get(), i, method, level) == 0 &&
               zip_file_set_dostime(zip.get(), i, kDosTime0, kDosDate1980, 0) == 0 &&
               zip_file_set_external_attributes(zip.get(), i, 0, ZIP_OPSYS_DOS, 0) == 0;
    };

    if (!add("project.json", project_json.data(), project_json.size(), ZIP_CM_DEFLATE, 6)) return fail_zip();
    if (!add("song.kve", song_bytes.data(), song_bytes.size(), ZIP_CM_STORE, 0)) return fail_zip();
    std::size_t k = 0;
    for (const auto& [name, bytes] : states) {
        if (!add(entry_names[k++], bytes.data(), bytes.size(), ZIP_CM_DEFLATE, 6)) return fail_zip();
    }
    if (zip_close(zip.get()) != 0) return fail_zip();
    (void)zip.release();

    // Read the finished archive back out of the memory source.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(memory.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(memory.get()) != 0)
        return base::unexpected(error(Kind::Io, zip_error_strerror(zip_source_error(memory.get()))));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.size));
    const zip_int64_t got = zip_source_read(memory.get(), out.data(), out.size());
    zip_source_close(memory.get());
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        return base::unexpected(error(Kind::Io, "the written archive could not be read back"));
    return out;
}

struct ProjectZip::Archive {
    zip_t* zip = nullptr;
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

ProjectZip::ProjectZip(ProjectZip&&) noexcept = default;
ProjectZip& ProjectZip::operator=(ProjectZip&&) noexcept = default;
ProjectZip::~ProjectZip() = default;

base::Expected<ProjectZip, ProjectError> ProjectZip::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::unexpected(error(Kind::Io, base::os_error_text(errno)));
    int code = 0;
    // zip_fdopen takes the descriptor over when it succeeds. Without ZIP_CHECKCONS it also opens a
    // directory that names one entry twice, so a repeated plug-in state's later bytes can win.
    zip_t* zip = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!zip) {
        ::close(fd);
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string t = archive_text(&e);
        zip_error_fini(&e);
        return base::unexpected(error(Kind::NotProject, std::move(t)));
    }
    ProjectZip out;
    out.archive_ = std::make_unique<Archive>();
    out.archive_->zip = zip;
    return out;
}

base::Expected<std::vector<std::uint8_t>, ProjectError> ProjectZip::read_index(std::uint64_t index,
                                                                              std::string_view name,
                                                                              std::size_t cap,
                                                                              const std::string& too_large) {
    zip_t* zip = archive_->zip;

    // The declared size refuses early; the read below holds itself to the cap whatever the
    // archive declares, and content that differs from the declared size is refused.
    zip_stat_t st;
    zip_stat_init(&st);
    std::optional<std::uint64_t> declared;
    if (zip_stat_index(zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) declared = st.size;
    if (declared && *declared > cap) return base::unexpected(error(Kind::Io, too_large));
    const std::string wrong_size = "the entry " + std::string(name) + " does not hold the size it declares";
    // A stored entry holds its packed bytes and DEFLATE gives at most 1,032 bytes for one packed
    // byte: a declared size beyond that cannot be true, and one within it is room the entry's own
    // bytes can fill, taken at once below.
    std::size_t room = 0;
    if (declared && (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE)) {
        const bool possible = st.comp_method == ZIP_CM_STORE ? *declared <= st.comp_size
                                                             : *declared / 1032 <= st.comp_size;
        if (!possible) return base::unexpected(error(Kind::Io, wrong_size));
        room = static_cast<std::size_t>(*declared);
    }

    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(zip, index, 0));
    if (!file) return base::unexpected(error(Kind::NotProject, std::string(name) + " is missing"));

    // The entry is held once, not in a vector grown by doubling.
    std::vector<std::uint8_t> out;
    out.reserve(room);
    std::array<std::uint8_t, 8192> chunk;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
        if (got < 0) return base::unexpected(error(Kind::Io, read_text(zip_file_get_error(file.get()))));
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (n > cap - out.size()) return base::unexpected(error(Kind::Io, too_large));
        if (declared && n > *declared - out.size()) return base::unexpected(error(Kind::Io, wrong_size));
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (declared && out.size() != *declared) return base::unexpected(error(Kind::Io, wrong_size));
    return out;
}

base::Expected<std::vector<std::uint8_t>, ProjectError> ProjectZip::read_required(std::string_view name) {
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(archive_->zip, key.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return base::unexpected(error(Kind::NotProject, key + " is missing"));
    const std::size_t cap = name == "song.kve" ? kProjectSongMaxBytes : kProjectJsonMaxBytes;
    return read_index(static_cast<std::uint64_t>(index), name, cap, over_entry_cap(name, cap));
}

base::Expected<PluginStates, ProjectError> ProjectZip::plugin_states() {
    constexpr std::string_view head = "plugins/";
    constexpr std::string_view tail = ".state";
    PluginStates states;
    std::size_t read = 0;  // bytes of every state read so far, replaced ones too
    const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive_->zip, index, ZIP_FL_ENC_RAW);
        if (!raw) return base::unexpected(error(Kind::NotProject, archive_text(zip_get_error(archive_->zip))));
        const std::string_view name(raw);
        if (name.size() < 14 || name.substr(0, head.size()) != head ||
            name.substr(name.size() - tail.size()) != tail)
            continue;
        const std::string middle(name.substr(head.size(), name.size() - head.size() - tail.size()));
        if (!is_valid_state_name(middle)) continue;
        // One state is held to its own cap, and to what the states together have left.
        const std::size_t room = kPluginStatesMaxBytes - read;
        auto bytes = room < kPluginStateMaxBytes ? read_index(index, name, room, over_states_cap())
                                                 : read_index(index, name, kPluginStateMaxBytes,
                                                              over_entry_cap("plug-in state " + std::string(name),
                                                                             kPluginStateMaxBytes));
        if (!bytes) {
            // A kept entry that cannot be opened is a read failure here, not a missing entry.
            ProjectError e = std::move(bytes).error();
            if (e.kind == Kind::NotProject) e = error(Kind::Io, "the entry " + std::string(name) + " can't be opened");
            return base::unexpected(std::move(e));
        }
        read += bytes->size();
        states.insert_or_assign(middle, std::move(*bytes));
    }
    return states;
}

}  // namespace ortle::project
