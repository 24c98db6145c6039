// Crash reports are text files in a folder anyone may fill: any bytes read as a report give an
// entry or nothing, never a crash; an entry's time and message are the trimmed rest of a line of
// the file, and a file that is not UTF-8 gives nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/base/utf8.hpp"
#include "app/crash.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    using fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fuzz::MemoryFile file("crash-report", data, size);
    if (!file.ok()) return 0;
    const auto entry = desktop::read_crash_report(file.path());
    if (!base::is_valid_utf8(text)) {
        check(!entry);
        return 0;
    }
    check(entry.has_value());
    check(entry->file == file.path());
    check(text.find(entry->time) != std::string_view::npos);
    check(text.find(entry->message) != std::string_view::npos);
    check(entry->time.empty() || text.find("Time:") != std::string_view::npos);
    check(entry->message.empty() || text.find("What happened:") != std::string_view::npos);
    return 0;
}
