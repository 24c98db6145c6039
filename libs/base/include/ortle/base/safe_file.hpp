#pragma once
// Writing a whole file so that a failure never leaves the target half-written: the bytes go to
// a temporary file beside the target, are flushed to storage, and the temporary file is then
// renamed over the target and the folder flushed. The one place every file writer goes through.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "ortle/base/result.hpp"

namespace ortle::base {

// The text of a system error number as the user sees it: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Writes `bytes` to `temporary` (created or truncated), flushes it, renames it over `target` and
// flushes the folder. On any failure the temporary file is removed, the target is left as it
// was, and the sentence is the system's error text (os_error_text).
Result<void> write_file_safely(const std::filesystem::path& target, const std::filesystem::path& temporary,
                               std::span<const std::uint8_t> bytes);

// The same with the temporary name `target` + ".saving".
Result<void> write_file_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace ortle::base
