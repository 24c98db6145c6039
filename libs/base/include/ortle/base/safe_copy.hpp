#pragma once
// Copying a file through the safe file writer: a copy that cannot be finished never leaves part
// of a file behind, and says what went wrong on which side.

#include <filesystem>
#include <string>

#include "ortle/base/result.hpp"

namespace ortle::base {

// What stopped a copy: reading the source or writing the copy, and the system's error text.
struct CopyError {
    bool reading = false;
    std::string text;
};

// Copies the regular file `from` to `to` piece by piece through a SafeFileWriter, so that a copy
// that cannot be finished (a full disk) leaves no partial file behind, neither in place of an
// older target nor as a new one, and the failure is the system's own ("No space left on device
// (os error 28)", not the input/output error a short copy passes for). `replace`: the copy takes
// the place of an existing target; otherwise an existing entry of that name stays and the copy
// fails writing with "File exists (os error 17)".
Expected<void, CopyError> copy_file_safely(const std::filesystem::path& from, const std::filesystem::path& to,
                                           bool replace);

}  // namespace ortle::base
