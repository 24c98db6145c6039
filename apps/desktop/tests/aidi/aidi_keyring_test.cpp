// The AI DI access token kept in the Secret Service: the test program's private session bus with
// gnome-keyring, the entries checked with secret-tool.

#include <gtest/gtest.h>

#include "aidi_rig.hpp"
#include "session_keyring.hpp"

namespace ortle::desktop::aidi_keyring_test {
namespace {

using testing::AidiRig;
using testing::Keyring;

struct KeptToken : ::testing::Test {
    Keyring& keyring = testing::program_keyring();
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test reaches entry() without a
        // running keyring.
        if (!keyring.running) GTEST_SKIP() << "no gnome-keyring, secret-tool or dbus-run-session here";
    }
    std::optional<std::string> entry() const { return keyring.lookup("Tunvale AI DI", "server"); }
};

TEST_F(KeptToken, IsStoredAndRemovedAndNeverWrittenToTheFile) {
    AidiRig rig;  // the Secret Service
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example","token":"s3cret"})"),
              (Outcome{true, R"({"url":"https://render.example","hasToken":true})"}));
    EXPECT_EQ(entry(), "s3cret");
    // Fatal on purpose: the next line dereferences the result, which must not be empty.
    ASSERT_TRUE(rig.file());
    EXPECT_EQ(rig.file()->find("s3cret"), std::string::npos);
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":true})");

    // An empty token with the same url deletes the kept one: hasToken turns false while the url
    // stays.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example","token":""})").json,
              R"({"url":"https://render.example","hasToken":false})");
    // nullopt, not "": the entry itself has to be gone, not blanked.
    EXPECT_EQ(entry(), std::nullopt);
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":false})");
}

TEST_F(KeptToken, AHandWrittenTokenMovesIntoTheKeyring) {
    AidiRig rig;
    rig.write_file(R"({"url":"https://render.example","token":"by hand"})");
    // This read does the move: the token goes from the file to the keyring, and the reply already
    // counts it as kept.
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":true})");
    EXPECT_EQ(entry(), "by hand");
    // Compared as exact text, so key order, two-space indent and the emptied "token" key all
    // matter.
    EXPECT_EQ(rig.file(), "{\n  \"url\": \"https://render.example\",\n  \"token\": \"\"\n}");
    // Also leaves no entry behind in the keyring the tests share.
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"","token":""})").ok);
    EXPECT_EQ(entry(), std::nullopt);
}

}  // namespace
}  // namespace ortle::desktop::aidi_keyring_test
