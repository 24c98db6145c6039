#pragma once
// The signed list of the plug-in packs that can be downloaded ("packs-index.json"): for each
// pack its sets and one zip per platform with the zip's name, exact size, SHA-256 and version.
// Read strictly but openly (exact keys, unknown ones passed over, a repeated key or a missing
// required one refuses the list); then checked: format 1, and every build of every platform
// names a safe zip. The program never writes it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The platform word pack builds are chosen by (the key of "platforms", a pack.json's
// "platform", the pack list's "platform").
inline constexpr std::string_view kPackPlatform = "linux";

// The zip of one pack for one platform.
struct IndexBuild {
    std::string version;
    std::string file;  // the zip's name at the downloads location
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t unpacked = 0;     // bytes the unpacked pack takes
    std::vector<std::string> sets;  // ids of the pack's sets this build holds
    friend bool operator==(const IndexBuild&, const IndexBuild&) = default;
};

inline auto describe_json(json::Tag<IndexBuild>) {
    using B = IndexBuild;
    return json::record<B>("IndexBuild", json::field("version", &B::version), json::field("file", &B::file),
                           json::field("size", &B::size), json::field("sha256", &B::sha256),
                           json::field("unpacked", &B::unpacked).defaulted(),
                           json::field("sets", &B::sets).defaulted());
}

struct IndexSet {
    std::string id;
    std::string name;
    std::string maker;
    std::string licence;
    std::vector<std::string> plugins;
    friend bool operator==(const IndexSet&, const IndexSet&) = default;
};

inline auto describe_json(json::Tag<IndexSet>) {
    using S = IndexSet;
    return json::record<S>("IndexSet", json::field("id", &S::id), json::field("name", &S::name),
                           json::field("maker", &S::maker).defaulted(), json::field("licence", &S::licence).defaulted(),
                           json::field("plugins", &S::plugins).defaulted());
}

struct IndexPack {
    std::string id;
    std::string name;
    std::string purpose;
    std::vector<IndexSet> sets;
    std::map<std::string, IndexBuild> platforms;  // a platform given twice keeps its later build
    friend bool operator==(const IndexPack&, const IndexPack&) = default;
};

inline auto describe_json(json::Tag<IndexPack>) {
    using P = IndexPack;
    return json::record<P>("IndexPack", json::field("id", &P::id), json::field("name", &P::name),
                           json::field("purpose", &P::purpose).defaulted(), json::field("sets", &P::sets).defaulted(),
                           json::field("platforms", &P::platforms).defaulted());
}

struct Index {
    std::uint32_t format = 0;
    std::string published;  // names the publication; shown as the pack list's "listed"
    std::vector<IndexPack> packs;
    friend bool operator==(const Index&, const Index&) = default;
};

inline auto describe_json(json::Tag<Index>) {
    return json::record<Index>("Index", json::field("format", &Index::format),
                               json::field("published", &Index::published).defaulted(),
                               json::field("packs", &Index::packs));
}

inline constexpr std::uint64_t kMaxPackZipSize = 3221225472u;  // 3 GiB

// The document's bytes read as an Index, without the validity rules; the reader's sentence
// (with its line and column) for the first fault.
base::Result<Index> parse_packs_index(std::string_view bytes);

// Whether a build names a safe zip: `file` of 4 to 200 characters of A-Z, a-z, 0-9, "-", "."
// and "_", ending ".zip", not beginning with "."; `sha256` of 64 hexadecimal digits (either
// case); `size` from 1 to 3 GiB.
bool is_safe_index_build(const IndexBuild& build);

// The validity rules, in order: "format" 1, then every build of every pack (packs in list
// order, builds in platform order) safe; the first failure's sentence.
base::Result<void> check_packs_index(const Index& index);

// The index's bytes and signature text checked in order: the built-in key (`public_key`, the
// Base64 of a minisign public-key text), the signature's form, the signature over the exact
// bytes (prehashed only), the reading rules and the validity rules; the first failure's sentence.
base::Result<Index> verify_packs_index(std::string_view bytes, std::string_view signature,
                                       std::string_view public_key);

// The first pack of that id, its build for this platform, and the first set of that id.
const IndexPack* find_index_pack(const Index& index, std::string_view id);
const IndexBuild* find_platform_build(const IndexPack& pack);
const IndexSet* find_index_set(const IndexPack& pack, std::string_view id);

inline constexpr std::string_view kIndexKeyDamagedText = "The key built into Tunvale is damaged.";
inline constexpr std::string_view kIndexSignatureDamagedText = "The list of plugin packs has a damaged signature.";
inline constexpr std::string_view kIndexNotSignedText = "The list of plugin packs isn't signed by Tunvale.";
inline constexpr std::string_view kIndexDamagedPrefix = "The list of plugin packs is damaged: ";
inline constexpr std::string_view kIndexNewerText =
    "The list of plugin packs is for a newer Tunvale: update Tunvale first.";

}  // namespace ortle::desktop
