/*
 * Estimates how many more bytes this process can take, as the least of the limits that can be
 * read. memory_room() collects the address-space limit and the texts from /proc and the cgroup
 * folder, and memory_room_from() does the arithmetic on those texts alone, without touching the
 * system. A source that is missing or unreadable arrives as empty text and sets no limit; with no
 * limit at all the answer is nullopt, which differs from 0, no room left.
 */
#include "ortle/base/memory_room.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace ortle::base {

namespace {

// The whole of a small file of /proc or /sys; empty when it cannot be read.
std::string small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    char buffer[4096];
    // The last read usually fills only part of the buffer and fails, so gcount() decides whether
    // there are still bytes to append.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > (1u << 20)) break;
    }
    return text;
}

std::optional<std::uint64_t> leading_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text without a leading digit and numbers beyond 64 bits both count as no number; what
    // follows the digits, such as " kB", is ignored.
    if (ec != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

// The cgroup v2 folder of this process ("0::/path" of /proc/self/cgroup).
std::string cgroup_folder() {
    const std::string lines = small_file("/proc/self/cgroup");
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The path starts with a slash, so "0::/a/b" gives "/sys/fs/cgroup/a/b".
        if (line.starts_with("0::")) return "/sys/fs/cgroup" + std::string(line.substr(3));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

void keep_least(std::optional<std::uint64_t>& least, std::uint64_t value) {
    least = least ? std::min(*least, value) : value;
}

}  // namespace

std::optional<std::uint64_t> proc_kb_field(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // The colon must follow the name directly, so a longer field name with the same beginning
        // does not match.
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
            const auto kb = leading_number(line.substr(name.size() + 1));
            // Shifting left by 10 multiplies by 1024; a larger value would lose its top bits. A
            // field of 2048 kB returns 2097152.
            if (!kb || *kb > (UINT64_MAX >> 10)) return std::nullopt;
            return *kb << 10;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> memory_room_from(std::string_view meminfo, std::string_view status,
                                              std::string_view cgroup_max, std::string_view cgroup_current,
                                              std::optional<std::uint64_t> address_limit) {
    std::optional<std::uint64_t> least;
    if (const auto available = proc_kb_field(meminfo, "MemAvailable")) keep_least(least, *available);
    if (address_limit) {
        const std::uint64_t used = proc_kb_field(status, "VmSize").value_or(0);
        // Use can exceed the limit, and the unsigned subtraction would then wrap to a huge room,
        // so it stops at 0. A limit of 4 GiB with 1 GiB used leaves 3 GiB.
        keep_least(least, *address_limit > used ? *address_limit - used : 0);
    }
    // "max" (no limit) reads as no number.
    if (const auto max = leading_number(cgroup_max)) {
        const std::uint64_t current = leading_number(cgroup_current).value_or(0);
        keep_least(least, *max > current ? *max - current : 0);
    }
    return least;
}

std::optional<std::uint64_t> memory_room() {
    std::optional<std::uint64_t> address_limit;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        address_limit = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::string folder = cgroup_folder();
    // The process status is needed only for VmSize, so it is read only when an address-space limit
    // is set.
    return memory_room_from(small_file("/proc/meminfo"), address_limit ? small_file("/proc/self/status") : std::string(),
                            folder.empty() ? std::string() : small_file(folder + "/memory.max"),
                            folder.empty() ? std::string() : small_file(folder + "/memory.current"), address_limit);
}

}  // namespace ortle::base
