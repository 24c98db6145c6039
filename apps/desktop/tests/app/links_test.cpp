#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/environment.hpp"
#include "app/links.hpp"
#include "program/program.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_opener.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace links_test {

using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;
namespace fs = std::filesystem;

TEST(Links, TheGuardAcceptsOnlySecurePagesOfTheOwnSiteAndTheForms) {
    const std::string own = std::string(kLinkHosts.own_site);
    const std::string docs = std::string(kLinkHosts.forms_documents);
    const std::string forms = std::string(kLinkHosts.forms_short);
    // Exactly 2000 bytes with the prefix and a path of 'a's.
    const std::string prefix = "https://" + own + "/";
    const std::string long_ok = prefix + std::string(2000 - prefix.size(), 'a');
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://" + own, true},
        {"https://" + own + "/", true},
        {"https://www." + own + "/help?topic=a&b=c#x{y}", true},
        {"https://" + std::string("TUNVALE.COM") + "/Guide", true},
        {"HTTPS://" + own + "/", false},
        {"http://" + own + "/", false},
        {"https://" + own + ":443/", false},
        {"https://user@" + own + "/", false},
        {"https://evil" + own + "/", false},
        {"https://" + own + ".evil.com/", false},
        {"https://" + own + "?q=1", false},
        {"https://" + own + "#top", false},
        {"https://" + own + "/a b", false},
        {"https://" + own + "/a%20b", true},
        {"https://" + own + "/\x7f", false},
        {"https://" + own + "/\t", false},
        {"https://" + own + "/caf\xC3\xA9", false},
        {"https://" + own + "/<x>", false},
        {"https://" + own + "/\"", false},
        {"https://" + own + "/'", false},
        {"https://" + own + "/\\", false},
        {"https://" + own + "/^", false},
        {"https://" + own + "/`", false},
        {"https://" + own + "/|", false},
        {long_ok, true},
        {long_ok + "a", false},
        {"https://" + forms + "/abc", true},
        {"https://" + forms, true},
        {"https://" + docs + "/forms/d/e/1/viewform", true},
        {"https://" + docs + "/forms/", true},
        {"https://" + docs + "/forms", false},
        {"https://" + docs + "/Forms/x", false},
        {"https://" + docs + "/document/d/1", false},
        {"https://" + docs, false},
        {"", false},
        {"https://", false},
    };
    ASSERT_EQ(long_ok.size(), 2000u);
    for (const auto& c : cases) EXPECT_EQ(link_allowed(c.url), c.allowed) << c.url;
}

TEST(Links, PagesMayOpenOnlyPlainHttpAndHttpsAddresses) {
    const std::string prefix = "https://tabs.example/";
    const std::string longest = prefix + std::string(2048 - prefix.size(), 'a');
    // 2048 characters, some of them two bytes long: characters are counted, not bytes.
    const std::string longest_wide = prefix + std::string(2047 - prefix.size(), 'a') + "\xC3\xA9";
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://tabs.example", true},
        {"http://tabs.example/", true},
        {"HTTPS://Tabs.Example/a?b=c#d", true},
        {"https://tabs.example:8443/x", true},
        {"http://127.0.0.1:8000/", true},
        {"https://[::1]:8080/", true},
        {"https://[::1]/", true},
        {"https://tabs.example/caf\xC3\xA9 menu", true},
        {"https://tabs.example/a@b", true},
        {"https://tabs.example?q=user@host", true},
        {longest, true},
        {longest_wide, true},
        {longest + "a", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://tabs.example:/", false},
        {"https://tabs.example:8x/", false},
        {"https://[::1/", false},
        {"https://[]/", false},
        {"https://[::1]x/", false},
        {"https:tabs.example", false},
        {"https:/tabs.example", false},
        {"ftp://tabs.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tunvale://app/index.html", false},
        {"//tabs.example/", false},
        {" https://tabs.example/", false},
        {"-https://tabs.example/", false},
        {"https://user@tabs.example/", false},
        {"https://user:secret@tabs.example/", false},
        {"https://:secret@tabs.example/", false},
        {"https://tabs.example\\@evil.example/", false},
        {"https://tabs example/", false},
        {"https://tabs.example/\x01", false},
        {"https://tabs.example/a\nb", false},
        {"https://tabs.example/\x7f", false},
        {"https://tabs.example/\xC2\x85", false},
        {"https://tabs.example/\xC3", false},
        {"https://tabs.example/\xC0\xAF", false},
        {"https://tabs.example/\xED\xA0\x80", false},
        {"https://tabs.example/\xFF", false},
        {std::string("https://tabs.example/\0x", 23), false},
    };
    ASSERT_EQ(longest.size(), 2048u);
    ASSERT_EQ(longest_wide.size(), 2049u);
    for (const auto& c : cases) EXPECT_EQ(page_link_allowed(c.url), c.allowed) << c.url;
}

using dt::fake_opener;
using dt::wait_for_file;

TEST(Links, TheLauncherStartsXdgOpenWithTheAddressAsItsOneArgument) {
    ortle::base::testing::TempFolder temp("links");
    const fs::path record = temp.path / "argv.txt";
    const auto env = Environment::of({{"PATH", fake_opener(temp.path / "bin", record).string()}});
    // Characters a shell would act on reach the program as they are.
    ASSERT_TRUE(open_in_browser("/music/a song; $(rm -rf ~) `x`.pdf", env));
    EXPECT_EQ(wait_for_file(record), "/music/a song; $(rm -rf ~) `x`.pdf\n");
}

TEST(Links, OpenUrlRepliesNullOrItsSentence) {
    ortle::base::testing::TempFolder temp("links-command");
    const fs::path record = temp.path / "argv.txt";
    const auto env = Environment::of({{"PATH", fake_opener(temp.path / "bin", record).string()}});
    dt::RecordingEmitter events;
    TaskPool pool(1, 1, "test");
    Program program(events, pool, AppPlatform{{}, env, nullptr});
    auto call = [&](const std::string& url) {
        return call_and_wait(program.dispatcher(), "open_url",
                             ortle::json::Value(ortle::json::Object{{"url", url}}));
    };
    const std::string page = "https://www." + std::string(kLinkHosts.own_site) + "/guide";
    EXPECT_EQ(call(page), (Outcome{true, "null"}));
    EXPECT_EQ(wait_for_file(record), page + "\n");
    EXPECT_EQ(call("https://example.com/"), (Outcome{false, "\"Tunvale only opens its own web pages.\""}));
    pool.shut_down();
}

TEST(Links, ALauncherThatCannotStartAndAnOptionLikeTargetAreRefused) {
    ortle::base::testing::TempFolder temp("links-missing");
    const auto env = Environment::of({{"PATH", temp.path.string()}});
    auto missing = open_in_browser("https://" + std::string(kLinkHosts.own_site), env);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not open the browser: No such file or directory (os error 2)");

    const fs::path record = temp.path / "argv.txt";
    const auto with_opener = Environment::of({{"PATH", fake_opener(temp.path / "bin", record).string()}});
    auto option = open_in_browser("--manual", with_opener);
    ASSERT_FALSE(option);
    EXPECT_EQ(option.error(), "Could not open the browser: the address must not begin with \"-\".");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace links_test
