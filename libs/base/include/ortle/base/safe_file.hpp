#pragma once
// Writing a file so that a failure never leaves the target half-written: the bytes go to a
// temporary file beside the target, are flushed to storage, and the temporary file is then
// renamed over the target and the folder flushed. The one place every file writer goes through,
// whole (`write_file_safely`) or piece by piece (`SafeFileWriter`, for files too large to build
// in memory first).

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

// The same promise for a file written in pieces: every piece goes to the temporary file, and only
// `commit` puts the whole in place of the target. A failed write or commit removes the temporary
// file at once (later calls fail with the same sentence); a writer dropped without a commit
// removes it too. Either way the target stays as it was.
class SafeFileWriter {
public:
    // Creates or truncates `temporary`; the system's error text when it cannot.
    static Result<SafeFileWriter> open(const std::filesystem::path& target, const std::filesystem::path& temporary);
    // The same with the temporary name `target` + ".saving".
    static Result<SafeFileWriter> open(const std::filesystem::path& target);
    // The same with a temporary name of its own beside the target ("<target>.<random>.saving",
    // created exclusively), so that two writers of targets that share a stem never meet.
    static Result<SafeFileWriter> open_unique(const std::filesystem::path& target);

    SafeFileWriter(SafeFileWriter&& other) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&& other) noexcept;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    // Appends the bytes to the temporary file.
    Result<void> write(std::span<const std::uint8_t> bytes);
    // Overwrites bytes already written, at `offset` from the start (a header patched once the
    // data after it is known); the end of the file stays where it is.
    Result<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Flushes and closes the temporary file, renames it over the target and flushes the folder.
    Result<void> commit();
    // Flushes and closes the temporary file and moves it to `target` (in the temporary file's
    // folder) only when no entry of that name exists, checked by the rename itself (renameat2
    // with RENAME_NOREPLACE), so that a file that appeared since any earlier check is never
    // replaced. False when the name was taken: the writer keeps its temporary file and may be
    // committed under another name. A failure (of the flush or the rename) ends the writer.
    Result<bool> commit_new(const std::filesystem::path& target);
    // Removes the temporary file; the target stays as it was. Nothing after a commit.
    void discard() noexcept;

    std::uint64_t bytes_written() const { return written_; }
    const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    SafeFileWriter(std::filesystem::path target, std::filesystem::path temporary, int fd);
    Result<void> failed(std::string sentence);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    bool finished_ = false;  // committed or discarded
    bool flushed_ = false;   // the temporary file is complete and closed (commit_new)
    std::string error_;      // the failure that ended the writer, if any
};

}  // namespace ortle::base
