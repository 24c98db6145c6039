#pragma once
// Plain file writers, beside the safe ones of safe_file.hpp: nothing here is flushed to storage.
// `OutFile` writes a file in place; `BesideFile` writes a temporary file and renames it over its
// target. Their failures are the system's words alone (errno_text), where the safe writers add
// the number (os_error_text).

#include <filesystem>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::base {

// The system's text of an error number alone, "No such file or directory": the sentence the pack
// installers and the plug-in bundle reader give after their own words.
std::string errno_text(int error_number);

// Writes the bytes whole to the open file `fd`, carrying on after writes cut short by a signal;
// errno_text when it cannot.
Result<void> write_piece(int fd, std::string_view bytes);

// A file written piece by piece in place, closed on every way out. A failure leaves what was
// written so far.
class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile() { close(); }

    // Creates or truncates the file (mode 0644 before the umask); errno_text when it cannot.
    Result<void> create(const std::filesystem::path& path);
    Result<void> write(std::string_view bytes) { return write_piece(fd_, bytes); }
    // Closes the file; errno_text when the close fails. Nothing to do when it is not open.
    Result<void> finish();
    bool open() const { return fd_ >= 0; }
    // Closes the file without a word, as when the writing is given up.
    void close() noexcept;

private:
    int fd_ = -1;
};

// A temporary file made beside its target ("<target>.<tag>-XXXXXX"), removed unless `put` renamed
// it into place. Unlike SafeFileWriter it is not flushed to storage before the rename.
class BesideFile {
public:
    BesideFile() = default;
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;
    ~BesideFile();

    // Creates the temporary file; errno_text when it cannot.
    Result<void> make(const std::filesystem::path& target, std::string_view tag);
    Result<void> write(std::string_view bytes) { return write_piece(fd_, bytes); }
    // Gives the file mode 0644, closes it and renames it over `target`; errno_text when the close
    // or the rename fails (the temporary file is then removed by the destructor).
    Result<void> put(const std::filesystem::path& target);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace ortle::base
