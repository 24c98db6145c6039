// SHA-256 through OpenSSL's EVP interface.

#include "ortle/base/sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace ortle::base {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Digest state fed in pieces.
class Hasher {
public:
    // A failed allocation or start leaves `ok_` false; update() then does nothing and finish()
    // returns nullopt.
    Hasher() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1; }
    void update(const void* data, std::size_t size) {
        if (ok_ && size) ok_ = EVP_DigestUpdate(ctx_.get(), data, size) == 1;
    }
    std::optional<std::string> finish() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
        unsigned int len = 0;
        // Finalizing ends the context, so finish() is called once for each Hasher.
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), md.data(), &len) != 1 || len != 32) return std::nullopt;
        std::string out;
        out.reserve(64);
        to_hex(std::span<const std::uint8_t>(md.data(), 32), out);
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx_;
    bool ok_ = false;
};

struct FdClose {
    int fd;
    ~FdClose() {
        if (fd >= 0) ::close(fd);
    }
};

// Hashes from the current file position to the end, 64 KiB at a time. A read error gives nullopt
// and not the digest of a part.
std::optional<std::string> digest_fd(int fd) {
    Hasher h;
    std::array<unsigned char, 1 << 16> buf;
    for (;;) {
        const ssize_t got = ::read(fd, buf.data(), buf.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        h.update(buf.data(), static_cast<std::size_t>(got));
    }
    return h.finish();
}

}  // namespace

// Appends to `out` without clearing it, high half of each byte first: 0xAF becomes "af".
void to_hex(std::span<const std::uint8_t> bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
}

std::string hex_string(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    to_hex(bytes, out);
    return out;
}

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx{EVP_MD_CTX_new()};
    // Must stay declared after `ctx`, because members are initialized in that order and this one
    // uses it.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
// Defined here, where Context is complete, because the unique_ptr needs the full type to delete
// it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (context_->ok && !bytes.empty()) context_->ok = EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    std::array<std::uint8_t, 32> out{};
    // OpenSSL fails here only without memory; the digest of nothing then stands out as all zeros.
    if (context_->ok && EVP_DigestFinal_ex(context_->ctx.get(), md.data(), &len) == 1 && len == 32)
        std::copy(md.begin(), md.begin() + 32, out.begin());
    // Makes the object single-use: later updates are ignored and a second finish() returns all
    // zeros.
    context_->ok = false;
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Hasher h;
    h.update(bytes.data(), bytes.size());
    // A failure inside OpenSSL shows as an empty string, which is_sha256_hex() refuses.
    return h.finish().value_or(std::string());
}

std::string sha256_hex(std::string_view bytes) {
    Hasher h;
    h.update(bytes.data(), bytes.size());
    return h.finish().value_or(std::string());
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
    FdClose f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file that is checked is also the one
    // that is read.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return digest_fd(f.fd);
}

// Accepts only the form to_hex() writes: upper-case digits are refused, so equal digests are also
// equal as text.
bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {

FileDigests::Stamp stamp_from(const struct stat& st) {
    FileDigests::Stamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

}  // namespace

std::optional<FileDigests::Stamp> FileDigests::stamp_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stamp_from(st);
}

// Returns the kept digest while device, inode, size and modification time still match, and reads
// the file again otherwise. When the file cannot be opened or read, or is not a regular one, its
// entry is dropped, so no old digest outlives it.
std::optional<std::string> FileDigests::digest(const std::filesystem::path& path) {
    FdClose f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        entries_.erase(path.lexically_normal().native());
        return std::nullopt;
    }
    // The stamp is taken before reading. If the file changes during the read, its new size or time
    // no longer matches the stored stamp, and the next call hashes it again.
    const Stamp now = stamp_from(st);
    if (std::optional<std::string> kept = lookup(path, now)) return kept;
    auto d = digest_fd(f.fd);
    if (!d) {
        entries_.erase(path.lexically_normal().native());
        return std::nullopt;
    }
    store(path, now, *d);
    return d;
}

std::optional<std::string> FileDigests::lookup(const std::filesystem::path& path, const Stamp& stamp) const {
    // The key is normalized as text only, so "a/./b" and "a/b" share an entry, while a symbolic
    // link and its target have separate ones.
    const auto found = entries_.find(path.lexically_normal().native());
    if (found == entries_.end() || !(found->second.stamp == stamp)) return std::nullopt;
    return found->second.digest;
}

void FileDigests::store(const std::filesystem::path& path, const Stamp& stamp, std::string digest) {
    // A path has one entry at most; a new stamp and digest replace the old pair together.
    entries_.insert_or_assign(path.lexically_normal().native(), Entry{stamp, std::move(digest)});
}

}  // namespace ortle::base
