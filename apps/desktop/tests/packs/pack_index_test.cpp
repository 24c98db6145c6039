// The signed pack index: signatures made at test time with Debian's minisign, fetched from a
// local path named by TUNVALE_PACKS_INDEX or from a loopback `python3 -m http.server`, verified,
// stored in the plug-ins folder and verified again from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/environment.hpp"
#include "error_of.hpp"
#include "folder_http_server.hpp"
#include "minisign_release.hpp"
#include "packs/pack_source.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::pack_index_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::error_of;
using testing::FolderHttpServer;
using testing::free_port;
using testing::MinisignRelease;
using testing::read_text_file;
using testing::write_text_file;

std::string index_text(std::string_view format = "1", std::string_view file = "guitar-1.zip") {
    return R"({"format":)" + std::string(format) + R"(,"published":"2025-06","packs":[{"id":"guitar","name":"G",)"
           R"("platforms":{"linux":{"version":"1","file":")" +
           std::string(file) + R"(","size":10,"sha256":")" + std::string(64, 'a') + R"("}}}]})";
}

class PackIndexLoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
        host.host_name = "packs.example.invalid";
        host.index_address = "https://packs.example.invalid/plugins/packs.json";
        host.downloads_base = "https://packs.example.invalid/download/";
        host.public_key = release.key("a");
    }

    // Writes the index and its signature (by `key`) beside it; the index's path.
    fs::path publish(const std::string& text, const std::string& key = "a", bool legacy = false,
                     const std::string& sig_suffix = "") {
        const fs::path path = temp.path / "site" / "packs.json";
        write_text_file(path, text);
        write_text_file(temp.path / "site" / "packs.json.sig", release.signature(key, text, "list", legacy) + sig_suffix);
        return path;
    }

    Environment env_for(const std::string& index) const {
        return Environment::of({{"TUNVALE_PACKS_INDEX", index}});
    }

    MinisignRelease release;
    TempFolder temp{"pack_index"};
    fs::path folder = temp.path / "Plugins";
    PacksHost host;
};

TEST_F(PackIndexLoad, VerificationChecksKeySignatureListAndBuildsInThatOrder) {
    const std::string text = index_text();
    const std::string good = release.signature("a", text, "list");
    ASSERT_TRUE(verify_packs_index(text, good, host.public_key).has_value());
    ASSERT_TRUE(verify_packs_index(text, "\n " + good + "\r\n", host.public_key).has_value()) << "the text is trimmed";

    struct Case {
        std::string name;
        std::string bytes;
        std::string signature;
        std::string key;
        std::string message;
    };
    const Case cases[] = {
        {"a damaged key", text, good, "not base64!", "The key built into Tunvale is damaged."},
        {"a key that is no key file", text, good, "aGVsbG8=", "The key built into Tunvale is damaged."},
        {"a signature that is not base64", text, "%%%", host.public_key,
         "The list of plugin packs has a damaged signature."},
        {"a signature that is no signature file", text, "aGVsbG8=", host.public_key,
         "The list of plugin packs has a damaged signature."},
        {"another key", text, release.signature("b", text, "list"), host.public_key,
         "The list of plugin packs isn't signed by Tunvale."},
        {"a legacy signature", text, release.signature("a", text, "list", true), host.public_key,
         "The list of plugin packs isn't signed by Tunvale."},
        {"bytes changed after signing", text + " ", good, host.public_key,
         "The list of plugin packs isn't signed by Tunvale."},
        {"a signed damaged list", "{\"format\":1}", release.signature("a", "{\"format\":1}", "list"), host.public_key,
         "The list of plugin packs is damaged: missing field `packs` at line 1 column 12"},
        {"a signed list for a newer program", index_text("2"), release.signature("a", index_text("2"), "list"),
         host.public_key, "The list of plugin packs is for a newer Tunvale: update Tunvale first."},
        {"a signed list naming a bad file", index_text("1", "a b.zip"),
         release.signature("a", index_text("1", "a b.zip"), "list"), host.public_key,
         "The list of plugin packs names a bad file for guitar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = verify_packs_index(c.bytes, c.signature, c.key);
        ASSERT_FALSE(index.has_value());
        EXPECT_EQ(index.error(), c.message);
    }
}

TEST_F(PackIndexLoad, ALocalListIsVerifiedAndStoredAsFetchedThenUsedFromTheStore) {
    const fs::path path = publish(index_text(), "a", false, "\n");
    const IndexLoad load = load_packs_index(folder, env_for(path.string()), host);
    ASSERT_TRUE(load.index.has_value()) << load.error.value_or("");
    EXPECT_TRUE(load.online);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(load.index->published, "2025-06");
    EXPECT_EQ(read_text_file(folder / "packs-index.json"), index_text());
    EXPECT_EQ(read_text_file(folder / "packs-index.json.sig"), read_text_file(path.string() + ".sig"))
        << "the signature is kept untrimmed";
    EXPECT_EQ(read_text_file(folder / "packs-index.json.sig").back(), '\n');
    EXPECT_EQ(load_cached_index(folder, host), load.index);

    // Offline: the stored list, not online, with the sentence of the failed fetch.
    const int closed = free_port();
    const std::string address = "http://127.0.0.1:" + std::to_string(closed) + "/packs.json";
    const IndexLoad offline = load_packs_index(folder, env_for(address), host);
    EXPECT_EQ(offline.index, load.index);
    EXPECT_FALSE(offline.online);
    ASSERT_TRUE(offline.error);
    EXPECT_EQ(offline.error->rfind("Could not reach packs.example.invalid: ", 0), 0u) << *offline.error;

    // Another scheme: refused, the stored list still at hand.
    const IndexLoad ftp = load_packs_index(folder, env_for("ftp://packs.example.invalid/packs.json"), host);
    EXPECT_EQ(ftp.error, "Plugin packs come only over https.");
    EXPECT_EQ(ftp.index, load.index);

    // A correctly signed list for a newer program is refused and leaves the store as it was.
    publish(index_text("2"));
    const IndexLoad newer = load_packs_index(folder, env_for(path.string()), host);
    EXPECT_EQ(newer.error, "The list of plugin packs is for a newer Tunvale: update Tunvale first.");
    EXPECT_FALSE(newer.online);
    EXPECT_EQ(newer.index, load.index);
    EXPECT_EQ(read_text_file(folder / "packs-index.json"), index_text());

    // A stored list edited by hand is never used.
    write_text_file(folder / "packs-index.json", index_text("1", "other.zip"));
    EXPECT_FALSE(load_cached_index(folder, host));
    const IndexLoad edited = load_packs_index(folder, env_for(address), host);
    EXPECT_FALSE(edited.index);
    EXPECT_TRUE(edited.error);
    // Nor is one without its signature, or one whose signature is not text.
    write_text_file(folder / "packs-index.json", index_text());
    EXPECT_TRUE(load_cached_index(folder, host));
    write_text_file(folder / "packs-index.json.sig", "\xFF\xFE");
    EXPECT_FALSE(load_cached_index(folder, host));
    fs::remove(folder / "packs-index.json.sig");
    EXPECT_FALSE(load_cached_index(folder, host));
}

TEST_F(PackIndexLoad, SizeLimitsAreReadOneBytePastAndTheSignatureMustBeText) {
    // An index of exactly 1 MiB (white space after the document counts) is taken; one byte more is not.
    std::string text = index_text();
    text.append(kPacksIndexLimit - text.size(), ' ');
    const fs::path path = publish(text);
    IndexLoad load = load_packs_index(folder, env_for(path.string()), host);
    EXPECT_TRUE(load.online) << load.error.value_or("");
    publish(text + " ");
    load = load_packs_index(folder, env_for(path.string()), host);
    EXPECT_EQ(load.error, "The list of plugin packs is larger than expected.");
    EXPECT_TRUE(load.index) << "the store of the first load";

    write_text_file(path, index_text());
    write_text_file(path.string() + ".sig", std::string(4097, 'A'));
    EXPECT_EQ(load_packs_index(folder, env_for(path.string()), host).error,
              "The list of plugin packs is larger than expected.");
    write_text_file(path.string() + ".sig", "\xC3(");
    EXPECT_EQ(load_packs_index(folder, env_for(path.string()), host).error, "The list's signature is damaged.");
    fs::remove(path.string() + ".sig");
    const auto missing = load_packs_index(folder, env_for(path.string()), host).error.value_or("");
    EXPECT_EQ(missing.rfind("Could not read " + path.string() + ".sig: No such file or directory", 0), 0u) << missing;
}

TEST_F(PackIndexLoad, ALoopbackServerServesTheListAndItsSignature) {
    const fs::path path = publish(index_text());
    FolderHttpServer server(path.parent_path());
    if (!server.up()) GTEST_SKIP() << "python3 -m http.server did not start";
    const IndexLoad load = load_packs_index(folder, env_for(server.url("packs.json")), host);
    ASSERT_TRUE(load.index.has_value()) << load.error.value_or("");
    EXPECT_TRUE(load.online);
    EXPECT_EQ(read_text_file(folder / "packs-index.json"), index_text());

    const IndexLoad missing = load_packs_index(folder, env_for(server.url("none.json")), host);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, "Could not reach packs.example.invalid: the server answered " +
                                  server.url("none.json") + " with status 404");
    EXPECT_EQ(missing.index, load.index);

    // A download handed over piece by piece, with its length, stopped when the reader says so.
    std::string got;
    std::optional<std::uint64_t> length;
    DownloadReader reader;
    reader.on_length = [&](std::optional<std::uint64_t> l) { length = l; };
    reader.take = [&](std::string_view piece) {
        got.append(piece);
        return true;
    };
    const auto whole = download_file(server.url("packs.json"), host, reader);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(*whole, DownloadEnd::Finished);
    EXPECT_EQ(got, index_text());
    EXPECT_EQ(length, index_text().size());
    reader.take = [](std::string_view) { return false; };
    const auto stopped = download_file(server.url("packs.json"), host, reader);
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    EXPECT_EQ(*stopped, DownloadEnd::Stopped);
}

TEST_F(PackIndexLoad, SourcesAndAddresses) {
    DownloadReader reader;
    reader.take = [](std::string_view) { return true; };
    // Plain http from another host: the download rule's own sentence.
    const auto plain = download_file("http://example.com/packs.json", host, reader);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().rfind("Downloads over plain http only come from this PC", 0), 0u) << plain.error();
    const auto folder_source = download_file(temp.path.string(), host, reader);
    ASSERT_FALSE(folder_source.has_value());
    EXPECT_EQ(folder_source.error(), "Could not read " + temp.path.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(error_of(download_file("x://y", host, reader)), "Plugin packs come only over https.");

    EXPECT_EQ(packs_index_address(Environment::of({}), host), host.index_address);
    EXPECT_EQ(packs_index_address(Environment::of({{"TUNVALE_PACKS_INDEX", ""}}), host), host.index_address);
    EXPECT_EQ(packs_index_address(Environment::of({{"TUNVALE_PACKS_INDEX", "\xFF"}}), host), host.index_address);
    EXPECT_EQ(downloads_folder(Environment::of({}), host), "https://packs.example.invalid/download/");
    EXPECT_EQ(downloads_folder(Environment::of({{"TUNVALE_PACKS_DOWNLOADS", "/srv/packs"}}), host), "/srv/packs");
    EXPECT_EQ(download_source("https://h/download///", "g.zip"), "https://h/download/g.zip");
    EXPECT_EQ(download_source("/srv/packs", "g.zip"), "/srv/packs/g.zip");

    const PacksHost& built_in = built_in_packs_host();
    EXPECT_EQ(built_in.index_address, "https://" + built_in.host_name + "/plugins/packs.json");
    EXPECT_EQ(built_in.public_key.size(), 152u);
    // Its key reads as a key: a list it did not sign is refused for its signature, not the key.
    EXPECT_EQ(error_of(verify_packs_index(index_text(), release.signature("a", index_text(), "list"), built_in.public_key)),
              "The list of plugin packs isn't signed by Tunvale.");
}

}  // namespace
}  // namespace ortle::desktop::pack_index_test
