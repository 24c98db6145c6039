#pragma once
// A file written through a 1 MiB buffer, so that a writer fed sample by sample or mark by mark
// makes a system call only when the buffer fills or is flushed. Errors are the system's texts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

class BufferedFile {
public:
    static constexpr std::size_t buffer_size = 1 << 20;

    // Creates the file (truncating an existing one) for writing. The sentence is the system's
    // error text ("Permission denied (os error 13)").
    static base::Result<BufferedFile> create(const std::filesystem::path& path);

    BufferedFile(BufferedFile&& other) noexcept;
    BufferedFile& operator=(BufferedFile&& other) noexcept;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    // Flushes what is buffered (its errors are ignored) and closes the file.
    ~BufferedFile();

    // Appends the bytes; they reach the file when the buffer fills or on flush. On failure the
    // bytes are not kept (some may have reached the file); what was buffered before stays.
    base::Result<void> write(std::span<const std::byte> bytes);

    // Hands everything buffered to the operating system (no forced write to the medium).
    base::Result<void> flush();

    // Writes straight into the file at an offset, bypassing (and not flushing) the buffer.
    base::Result<void> write_at(std::uint64_t offset, std::span<const std::byte> bytes);

    const std::filesystem::path& path() const { return path_; }

private:
    BufferedFile(int fd, std::filesystem::path path);
    void close_quietly() noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<std::byte> buffer_;
    std::size_t used_ = 0;
};

}  // namespace ortle::audio
