/*
 * Pins the rules for version texts, for the manifest read from JSON, for the status built from it,
 * and for the installer's file name and arguments. Most tests run a table of cases, with
 * SCOPED_TRACE putting the case's text into a failure message. The rules lean on one another: a
 * version text that the parser refuses also compares as not newer, and update_status then offers
 * nothing. The tests share no state, so they can run in any order.
 */
#include "support/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/write/writer.hpp"

namespace update_manifest_test {

using namespace ortle::desktop;

// The prerelease part is an optional list, so no hyphen and a hyphen with nothing after it differ:
// "1.2.3" gives no list, "1.2.3-" a list of one empty text. Only the first hyphen splits, so "x-y"
// stays one entry. In "1.2.-3" that split leaves "1.2." with an empty third number, which is
// refused.
TEST(UpdateVersion, TextsAreReadOrRefused) {
    using Pre = std::optional<std::vector<std::string>>;
    struct Case {
        std::string_view text;
        std::optional<UpdateVersion> version;
    } cases[] = {
        {"1.2.3", UpdateVersion{1, 2, 3, {}}},
        {"v1.2.3", UpdateVersion{1, 2, 3, {}}},
        {"vv1.2.3", UpdateVersion{1, 2, 3, {}}},
        {" \t1.2.3\u00a0\n", UpdateVersion{1, 2, 3, {}}},
        {"01.002.3", UpdateVersion{1, 2, 3, {}}},
        {"1.2.3+build.7", UpdateVersion{1, 2, 3, {}}},
        {"1.2.3-rc.1+build", UpdateVersion{1, 2, 3, Pre({"rc", "1"})}},
        {"1.2.3-", UpdateVersion{1, 2, 3, Pre({""})}},
        {"1.2.3-a..b", UpdateVersion{1, 2, 3, Pre({"a", "", "b"})}},
        {"1.2.3-x-y", UpdateVersion{1, 2, 3, Pre({"x-y"})}},
        {"0.0.18446744073709551615", UpdateVersion{0, 0, 18446744073709551615u, {}}},
        {"0.0.18446744073709551616", std::nullopt},
        {"V1.2.3", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3.4-rc", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.+", std::nullopt},
        {"1.2.-3", std::nullopt},
        {"1.2. 3", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        // Everything from the first "+" is cut before the numbers are read.
        {"+1.2.3", std::nullopt},
        {"1.+2.3", std::nullopt},
        {"\xff" "1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // One check covers both outcomes: an empty optional equals only another empty one, so a
        // refused text can't pass for a version of zeros.
        EXPECT_EQ(parse_update_version(c.text), c.version);
    }
}

// The list fixes that numeric parts compare as numbers ("beta.2" before "beta.11", which text
// order would reverse), that numbers come before words, and that a shorter prerelease comes before
// the same one with more parts.
TEST(UpdateVersion, NewerFollowsThePrecedenceRules) {
    // Oldest first: each is newer than every one before it, and none is newer than itself.
    const std::vector<std::string_view> order = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.1",            "1.10.0",     "2.0.0-rc.1",   "2.0.0",
        "18446744073709551615.0.0"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = 0; j < order.size(); ++j) {
            SCOPED_TRACE(std::string(order[i]) + " then " + std::string(order[j]));
            EXPECT_EQ(is_newer_version(order[i], order[j]), i < j);
        }
    }
    // These pairs cover ties and refusals. "01" and "1" are equal, so neither is newer; an empty
    // entry sorts below "a"; 99999999999999999999 exceeds the 64-bit limit and so sorts as text,
    // "9" before "a". A malformed text on either side gives false.
    struct Case {
        std::string_view current, candidate;
        bool newer;
    } cases[] = {
        {"1.0.0-01", "1.0.0-1", false},
        {"1.0.0-1", "1.0.0-01", false},
        {"1.2.3-", "1.2.3", true},
        {"1.2.3-", "1.2.3-a", true},
        {"1.2.3-a", "1.2.3-", false},
        {"1.2.3-beta", "1.2.3", true},
        {"1.2.3", "v1.2.3", false},
        {"1.2.3", "1.2.3+build.9", false},
        {"1.0.0-99999999999999999999", "1.0.0-a", true},  // too large to be a number: a text
        {"1.0.0-a", "1.0.0-99999999999999999999", false},
        {"1.0.0-2", "1.0.0-10", true},
        {"1.2.3", "1.2.x", false},
        {"1.2", "1.2.3", false},
        {"", "9.9.9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " then " + std::string(c.candidate));
        EXPECT_EQ(is_newer_version(c.current, c.candidate), c.newer);
    }
}

TEST(UpdateManifest, ReadsTextMembersStrictly) {
    // The unknown member "extra" is skipped together with its nested values.
    auto full = read_update_manifest(
        R"({"version":"1.3.0","notes":"Fixes","pubDate":"2026-12-01","url":"https://h/x-update.run","sha256":"ab","signature":"c2ln","extra":[1,{"a":2}]})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->version, "1.3.0");
    EXPECT_EQ(full->notes, "Fixes");
    EXPECT_EQ(full->pub_date, "2026-12-01");
    EXPECT_EQ(full->url, "https://h/x-update.run");
    EXPECT_EQ(full->sha256, "ab");
    EXPECT_EQ(full->signature, "c2ln");
    // The notes and pubDate members may be left out and then read as empty. The version "1" passes
    // because the reader doesn't check its form.
    auto bare = read_update_manifest(R"({"version":"1","url":"u","sha256":"s","signature":"g"})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->notes, "");
    EXPECT_EQ(bare->pub_date, "");

    // An empty names value matches any message, since find("") returns 0, so those rows check only
    // the refusal and the fixed prefix. A repeated member is refused rather than the last one
    // winning, and null doesn't count as leaving notes out.
    struct Case {
        std::string_view text, names;  // the reader's sentence names this
    } damaged[] = {
        {R"({"url":"u","sha256":"s","signature":"g"})", "version"},
        {R"({"version":"1","sha256":"s","signature":"g"})", "url"},
        {R"({"version":"1","url":"u","sha256":"s","signature":"g","version":"2"})", "version"},
        {R"({"version":"1","url":"u","sha256":"s","signature":"g","notes":null})", "null"},
        {R"({"version":1,"url":"u","sha256":"s","signature":"g"})", ""},
        {R"(["1","u","s","g"])", ""},
        {R"({"version":"1","url":"u","sha256":"s","signature":"g"} x)", ""},
        {"", ""},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(std::string(c.text));
        auto read = read_update_manifest(c.text);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with("The update information is damaged: ")) << read.error();
        EXPECT_NE(read.error().find(c.names), std::string::npos) << read.error();
    }
}

TEST(UpdateStatus, OffersOnlyANewerVersion) {
    const Manifest manifest{"1.2.3", "https://h/i.run", "ab", "c2ln", "Notes \"quoted\"", "1 Dec"};
    // The comparison is by exact text, so the order of the members, the null and the escaped
    // quotes all count.
    EXPECT_EQ(ortle::json::write_compact(update_status("1.2.3", manifest)),
              R"({"configured":true,"current":"1.2.3","available":null})");
    EXPECT_EQ(ortle::json::write_compact(update_status("1.2.3-beta", manifest)),
              R"({"configured":true,"current":"1.2.3-beta","available":{"version":"1.2.3","notes":"Notes \"quoted\"","pubDate":"1 Dec"}})");
    Manifest odd = manifest;
    odd.version = "1.2.x";
    EXPECT_EQ(update_status("1.0.0", odd).available, std::nullopt);
}

// Query and fragment are cut from the address, then its end is compared with "-update.run" without
// regard to case. The hyphen counts, so "/update.run" gets the setup name. Characters such as "+"
// and "/" are dropped from the version: "../../1.4" becomes "....1.4", so its slashes don't reach
// the file name.
TEST(UpdateInstaller, NameAndArgumentsFollowTheAddress) {
    struct Case {
        std::string_view version, url, name, first;
    } cases[] = {
        {"1.3.0", "https://h/Tunvale-1.3.0-Update.RUN?sig=1", "Tunvale_1.3.0_x64-update.run", "/S"},
        {"1.3.0", "https://h/Tunvale-1.3.0.run", "Tunvale_1.3.0_x64-setup.run", "/P"},
        {"1.3.0+build/7", "C:\\updates\\T-update.run#top", "Tunvale_1.3.0build7_x64-update.run", "/S"},
        {"../../1.4", "https://h/-update.run", "Tunvale_....1.4_x64-update.run", "/S"},
        {"1.3.0", "https://h/update.run", "Tunvale_1.3.0_x64-setup.run", "/P"},
        {"1.3.0", "https://h/x-update.run/", "Tunvale_1.3.0_x64-setup.run", "/P"},
        {"1.3.0", "https://h/x-update.exe", "Tunvale_1.3.0_x64-setup.run", "/P"},
        {"", "", "Tunvale__x64-setup.run", "/P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url));
        EXPECT_EQ(installer_file_name(c.version, c.url), c.name);
        EXPECT_EQ(installer_arguments(c.url), (std::vector<std::string>{std::string(c.first), "/R"}));
        // The saved name leads to the same arguments as the address it came from.
        EXPECT_EQ(installer_arguments(installer_file_name(c.version, c.url)), installer_arguments(c.url));
    }
}

}  // namespace update_manifest_test
