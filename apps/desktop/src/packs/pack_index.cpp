/*
 * Turns the downloaded index into a checked Index and answers lookups in it. verify_packs_index is
 * the full path: key, signature, then parsing, then check_packs_index, which puts each build
 * through is_safe_index_build. parse_packs_index and check_packs_index can also be called alone,
 * but then nothing has looked at the signature. The finders return pointers into the Index they
 * were given, so that object must outlive them unchanged.
 */
#include "packs/pack_index.hpp"

#include <cstdint>
#include <span>

#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/net/minisign.hpp"

namespace ortle::desktop {

namespace {

bool is_zip_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view trim_white(std::string_view s) {
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

// Base64 that decodes to UTF-8 text; none otherwise.
std::optional<std::string> decode_text(std::string_view base64) {
    auto bytes = net::decode_base64_strict(trim_white(base64));
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

base::Result<Index> parse_packs_index(std::string_view bytes) { return json::read_text<Index>(bytes); }

// The length is tested first, so front() never meets an empty name. The name ".zip" has the least
// length but falls to the leading dot, so the shortest name that passes is like "a.zip". No
// separator is among the allowed characters, which keeps the name a single path component when it
// is joined to a folder.
bool is_safe_index_build(const IndexBuild& build) {
    const std::string_view file = build.file;
    if (file.size() < 4 || file.size() > 200 || !file.ends_with(".zip") || file.front() == '.') return false;
    for (const char c : file)
        if (!is_zip_name_char(c)) return false;
    if (build.sha256.size() != 64) return false;
    for (const char c : build.sha256)
        if (!is_hex_digit(c)) return false;
    return build.size >= 1 && build.size <= kMaxPackZipSize;
}

// One bad build refuses the whole index, even when it belongs to a platform this program doesn't
// use.
base::Result<void> check_packs_index(const Index& index) {
    if (index.format != 1) return base::fail(std::string(kIndexNewerText));
    for (const IndexPack& pack : index.packs)
        for (const auto& [platform, build] : pack.platforms)
            if (!is_safe_index_build(build))
                return base::fail("The list of plugin packs names a bad file for " + pack.id + ".");
    return {};
}

base::Result<Index> verify_packs_index(std::string_view bytes, std::string_view signature,
                                       std::string_view public_key) {
    const auto key_text = decode_text(public_key);
    if (!key_text) return base::fail(std::string(kIndexKeyDamagedText));
    const auto key = net::read_minisign_key(*key_text);
    if (!key) return base::fail(std::string(kIndexKeyDamagedText));

    const auto signature_text = decode_text(signature);
    if (!signature_text) return base::fail(std::string(kIndexSignatureDamagedText));
    const auto sig = net::read_minisign_signature(*signature_text);
    if (!sig) return base::fail(std::string(kIndexSignatureDamagedText));

    const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The signature is settled before the JSON reader sees the bytes, so an unsigned document is
    // never parsed.
    if (!net::verify_minisign(*key, *sig, content)) return base::fail(std::string(kIndexNotSignedText));

    auto index = parse_packs_index(bytes);
    if (!index) return base::fail(std::string(kIndexDamagedPrefix) + index.error());
    ORTLE_TRY(check_packs_index(*index));
    return index;
}

const IndexPack* find_index_pack(const Index& index, std::string_view id) {
    for (const IndexPack& pack : index.packs)
        if (pack.id == id) return &pack;
    return nullptr;
}

const IndexBuild* find_platform_build(const IndexPack& pack) {
    // The map compares std::string keys only, so the platform word has to be made into one for the
    // lookup.
    const auto it = pack.platforms.find(std::string(kPackPlatform));
    return it == pack.platforms.end() ? nullptr : &it->second;
}

const IndexSet* find_index_set(const IndexPack& pack, std::string_view id) {
    for (const IndexSet& set : pack.sets)
        if (set.id == id) return &set;
    return nullptr;
}

}  // namespace ortle::desktop
