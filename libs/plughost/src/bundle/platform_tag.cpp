/*
 * Tells which system and processor a plug-in's binary is built for from its leading bytes, and
 * turns that tag into a text when the plug-in can't run here. plugin_binary_arch picks one binary
 * of a bundle and passes it to binary_platform_tag, which recognises the file type and hands ELF,
 * PE and multi-architecture Mac files to a helper each. An absent tag means undecided, and
 * cannot_run_reason then gives no reason. plugin_file_stamp stands apart: it reads metadata, not
 * contents.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>
#include <vector>

#include "ortle/plughost/bundle/plugin_files.hpp"
#include "ortle/plughost/bundle/turtle_graph.hpp"

namespace ortle::plughost {

namespace fs = std::filesystem;

namespace {

// Owns the descriptor, so each early return of the readers closes the file. Copying is deleted
// because two owners would close the same number twice.
class File {
public:
    explicit File(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool is_open() const { return fd_ >= 0; }

    // One read call, as many bytes as it gives.
    std::size_t read_once(unsigned char* out, std::size_t size) {
        ssize_t n;
        do n = ::read(fd_, out, size);
        while (n < 0 && errno == EINTR);
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }

    // Exactly `size` bytes at `offset`, or false.
    bool read_exact_at(std::uint64_t offset, unsigned char* out, std::size_t size) {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd_, out + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the end of the file: an offset or size that points past it gives false
            // here instead of looping for ever.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
           static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
}

constexpr std::uint32_t cpu_x86_64 = 0x01000007;
constexpr std::uint32_t cpu_arm64 = 0x0100000C;

std::optional<std::string> elf_tag(const unsigned char* h) {
    // Needs at least 20 bytes, as the machine number lies at 18 and 19. It is read low byte first
    // and swapped when byte 5 marks a big-endian file: bytes 00 B7 give 0xB700, then 0x00B7, which
    // is 183.
    std::uint16_t machine = static_cast<std::uint16_t>(h[18] | h[19] << 8);
    if (h[5] == 2) machine = static_cast<std::uint16_t>(machine >> 8 | machine << 8);
    if (h[4] == 1) return machine == 3 ? "linux-x86" : "linux-other";
    if (h[4] == 2) {
        if (machine == 62) return "linux-x64";
        if (machine == 183) return "linux-arm64";
    }
    return "linux-other";
}

std::optional<std::string> pe_tag(File& file, const unsigned char* h, std::size_t n) {
    // The offset of the PE header is in bytes 60 to 63, so a shorter read can't be followed.
    if (n < 64) return std::nullopt;
    std::array<unsigned char, 6> pe{};
    if (!file.read_exact_at(le32(h + 60), pe.data(), pe.size())) return std::nullopt;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return std::nullopt;
    switch (pe[4] | pe[5] << 8) {
        case 0x014C: return "x86";
        case 0xAA64: return "arm64";
        case 0x8664: return "x64";
        default: return std::nullopt;
    }
}

std::optional<std::string> fat_tag(File& file, const unsigned char* h, std::size_t entry_size) {
    const std::uint32_t count = be32(h + 4);
    // Java class files start with the same 0xCAFEBABE and have their version where the count lies:
    // version 52 reads as 52 entries and is refused. The limit also keeps the buffer at 16 * 32 =
    // 512 bytes at most.
    if (count < 1 || count > 16) return std::nullopt;
    std::vector<unsigned char> entries(count * entry_size);
    if (!file.read_exact_at(8, entries.data(), entries.size())) return std::nullopt;
    bool arm = false;
    bool x64 = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t cpu = be32(entries.data() + i * entry_size);
        arm = arm || cpu == cpu_arm64;
        x64 = x64 || cpu == cpu_x86_64;
    }
    if (arm && x64) return "mac-universal";
    if (arm) return "mac-arm64";
    if (x64) return "mac-x64";
    return "mac-other";
}

std::optional<fs::path> first_lv2_binary(const fs::path& bundle) {
    auto binaries = lv2_bundle_binaries(bundle);
    if (binaries.empty()) return std::nullopt;
    return binaries.front();
}

}  // namespace

std::optional<std::string> binary_platform_tag(const fs::path& path) {
    File file(path);
    if (!file.is_open()) return std::nullopt;
    std::array<unsigned char, 64> h{};
    const std::size_t n = file.read_once(h.data(), h.size());
    if (n >= 20 && std::memcmp(h.data(), "\x7F" "ELF", 4) == 0) return elf_tag(h.data());
    if (n >= 2 && h[0] == 'M' && h[1] == 'Z') return pe_tag(file, h.data(), n);
    if (n < 8) return std::nullopt;
    // A thin 64-bit Mac file stores this number low byte first, while the multi-architecture
    // headers below are big-endian, hence the two readers.
    if (le32(h.data()) == 0xFEEDFACF) {
        const std::uint32_t cpu = le32(h.data() + 4);
        if (cpu == cpu_x86_64) return "mac-x64";
        if (cpu == cpu_arm64) return "mac-arm64";
        return "mac-other";
    }
    if (be32(h.data()) == 0xCAFEBABE) return fat_tag(file, h.data(), 20);
    if (be32(h.data()) == 0xCAFEBABF) return fat_tag(file, h.data(), 32);
    return std::nullopt;
}

// The first layout that has a binary decides: when that binary's type isn't recognised the result
// is none, and later layouts are not tried.
std::optional<std::string> plugin_binary_arch(const fs::path& path) {
    if (plugin_format_of(path) == "lv2") {
        const auto binary = first_lv2_binary(path);
        return binary ? binary_platform_tag(*binary) : std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return binary_platform_tag(path);
    // Bundles often carry binaries for several systems: this system's layout is looked at first.
    if (auto binary = linux_bundle_binary(path)) return binary_platform_tag(*binary);
    if (auto binary = windows_bundle_binary(path)) return binary_platform_tag(*binary);
    if (auto binary = mac_bundle_binary(path)) return binary_platform_tag(*binary);
    return std::nullopt;
}

// No reason is not a promise that the plug-in loads: "linux-x86", "linux-other" and an absent tag
// give none too.
std::optional<std::string> cannot_run_reason(const std::optional<std::string>& tag) {
    if (!tag) return std::nullopt;
    if (tag->starts_with("mac-")) return "A Mac plugin: it can't run on this PC.";
    if (*tag == "linux-arm64") return "An ARM plugin: it can't run on this PC.";
    if (*tag == "x64" || *tag == "x86" || *tag == "arm64") return "A Windows plugin: it can't run on this PC.";
    return std::nullopt;
}

std::optional<PluginStamp> plugin_file_stamp(const fs::path& path) {
    struct stat info {};
    if (plugin_format_of(path) == "lv2") {
        const std::optional<fs::path> binary = first_lv2_binary(path);
        if (!binary || ::stat(binary->c_str(), &info) != 0) return std::nullopt;
    } else {
        // One read of the file's metadata for a plain file (most of them); a bundle folder's
        // stamp is its Linux binary's.
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        if (S_ISDIR(info.st_mode)) {
            const fs::path binary = bundle_binary_path(path);
            // A bundle without this Linux binary gets no stamp, even if it holds one for another
            // system. A folder whose name yields no stem comes back unchanged and keeps its own
            // metadata.
            if (binary != path && ::stat(binary.c_str(), &info) != 0) return std::nullopt;
        }
    }
    // The stamp's seconds are unsigned, so a time before 1970 would wrap round to a huge value.
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    return PluginStamp{static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_mtim.tv_sec)};
}

}  // namespace ortle::plughost
