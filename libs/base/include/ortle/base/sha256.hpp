#pragma once
// SHA-256 digests as 64 lower-case hexadecimal digits, of bytes in memory and of files, with a
// cache of file digests that reads a file again only after its metadata changed; a digest fed in
// pieces; and the hexadecimal text of bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ortle::base {

// Appends each byte, in order, as two lower-case hexadecimal digits ("0123456789abcdef").
void to_hex(std::span<const std::uint8_t> bytes, std::string& out);
// The bytes as lower-case hexadecimal text, two digits per byte; empty for no bytes.
std::string hex_string(std::span<const std::uint8_t> bytes);

// A SHA-256 digest fed in pieces, for content that is never held whole.
//
//   base::Sha256 digest;
//   digest.update(piece);            // as often as pieces come
//   std::string text = hex_string(digest.finish());
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far; the digest may not be fed again afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The digest of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

// The digest of a file's content, read in pieces; none when the file cannot be opened or read.
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);

// True for exactly 64 characters, each a digit or a lower-case letter a to f.
bool is_sha256_hex(std::string_view text);

// Digests of files by path, kept until the file's size, modification time, device or inode
// changes. Not safe for use from two threads at once: a caller that shares one behind a lock
// uses stamp_of, lookup and store, so that the lock is never held while a file is hashed.
class FileDigests {
public:
    // What a kept digest is valid under: the file's device, inode, size and modification time.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t mtime_ns = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    // The stamp of a regular file; none when it cannot be examined or is not a regular file.
    static std::optional<Stamp> stamp_of(const std::filesystem::path& path);

    // The digest of the file (from the cache when its metadata is unchanged); none when the
    // file cannot be read.
    std::optional<std::string> digest(const std::filesystem::path& path);

    // The kept digest of the path when it was taken under `stamp`; none otherwise.
    std::optional<std::string> lookup(const std::filesystem::path& path, const Stamp& stamp) const;
    // Keeps the digest taken under `stamp`, replacing any entry of the path.
    void store(const std::filesystem::path& path, const Stamp& stamp, std::string digest);

private:
    struct Entry {
        Stamp stamp;
        std::string digest;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace ortle::base
