/*
 * Runs the update check, download and install against a loopback host that serves a signed
 * manifest and a small shell script as the installer. The manifest names the installer's address,
 * checksum and signature; a download is kept only when they hold, and an install fetches the
 * manifest again before it starts the file. UpdateRig holds the host, the keys and a data folder,
 * and each test changes what the host answers to reach one outcome. The script reports what it was
 * given through files, which the tests read after the install call has returned. Tests that need
 * signatures are skipped where the signing tools are not installed.
 */
#include "commands/support/update_commands.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "loopback_server.hpp"
#include "minisign_release.hpp"
#include "ortle/base/sha256.hpp"
#include "scratch_platform.hpp"
#include "support/update_verify.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace update_commands_test {

using namespace ortle::desktop;
namespace fs = std::filesystem;
using ortle::desktop::testing::MinisignRelease;
using ortle::net::testing::LoopbackServer;
using HostReply = ortle::net::testing::Reply;

namespace {

// A file that cannot be opened reads as empty text, so callers first make sure that it exists.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits (at most 10 s) for a file another process writes.
bool appears(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string manifest_json(const std::string& version, const std::string& url, const std::string& sha256,
                          const std::string& signature) {
    // The values are pasted in without JSON escaping, so none may contain a quote or a backslash.
    return R"({"version":")" + version + R"(","url":")" + url + R"(","sha256":")" + sha256 +
           R"(","signature":")" + signature + R"(","notes":"Better","pubDate":"1 Dec 2026"})";
}

// A maker's update host on loopback, a signed stub installer that records its arguments, its
// parent and its session into `out`, and a data folder of its own.
struct UpdateRig {
    // temp comes first because environment and out are built from its path.
    ortle::base::testing::TempFolder temp{"update_commands"};
    MinisignRelease release;
    LoopbackServer host;
    Environment environment = ortle::desktop::testing::scratch_platform(temp.path).environment;
    ExitRequest exit;
    UpdateSource source;
    fs::path out = temp.path / "out";
    std::string installer;

    UpdateRig() {
        fs::create_directories(out);
        // The script waits 0.3 s so that a test can see the install call return first. Fields 4
        // and 6 of its /proc stat line are the parent process and the session; splitting at spaces
        // works while the process name has none. The arguments go to argv.tmp and are then
        // renamed, so once argv exists it is whole and ids has already been written.
        installer = "#!/bin/sh\nsleep 0.3\ncut -d' ' -f4,6 /proc/$$/stat > '" + out.string() +
                    "/ids'\nprintf '%s\\n' \"$@\" > '" + out.string() + "/argv.tmp'\nmv '" + out.string() +
                    "/argv.tmp' '" + out.string() + "/argv'\n";
        // The name "the LAN host" comes back in the sentence for a refused address.
        source = UpdateSource{host.url("/updates/latest.json"), release.key("a"),
                              ortle::net::DownloadRule{"", "the LAN host", {}}};
        publish("1.3.0", installer);
        host.answer("GET", "/Tunvale-1.3.0-update.run", {.body = installer, .content_type = "application/octet-stream"});
    }

    // Publishes a manifest for `bytes` as `version`, signed by key "a" for that version.
    void publish(const std::string& version, const std::string& bytes, const std::string& url_path = "/Tunvale-1.3.0-update.run") {
        host.answer("GET", "/updates/latest.json",
                    {.body = manifest_json(version, host.url(url_path), ortle::base::sha256_hex(bytes),
                                           release.signature("a", bytes, "version:" + version))});
    }

    fs::path updates() const { return temp.path / "data" / "com.nadrel.tunvale" / "Updates"; }
};

// The first question is whether a recording is running, the second whether there are unsaved
// changes; here both are answered no.
const InstallGuards kFree{[] { return false; }, [] { return false; }};

}  // namespace

TEST(UpdateCommands, CheckAnswersTheStatusOrTheFetchSentence) {
    UpdateRig rig;
    if (!rig.release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    auto offered = update_check_body(rig.source, "1.2.3");
    ASSERT_TRUE(offered) << offered.error();
    EXPECT_EQ(offered->available, (UpdateInfo{"1.3.0", "Better", "1 Dec 2026"}));
    EXPECT_EQ(offered->current, "1.2.3");
    EXPECT_TRUE(offered->configured);
    // Being up to date is a success with nothing available, not an error.
    auto latest = update_check_body(rig.source, "1.3.0");
    ASSERT_TRUE(latest) << latest.error();
    EXPECT_EQ(latest->available, std::nullopt);

    // A build without a key is not set up for updates and asks no server.
    UpdateSource keyless = rig.source;
    // With the key gone, the address is pointed where nothing answers. A fetch would therefore
    // fail, and the successful result shows that none was made.
    keyless.public_key.clear();
    keyless.manifest_url = "http://127.0.0.1:9/nothing-listens-here.json";
    auto unset = update_check_body(keyless, "1.2.3");
    ASSERT_TRUE(unset) << unset.error();
    EXPECT_EQ(*unset, (UpdateStatus{.configured = false, .current = "1.2.3", .available = std::nullopt}));

    struct Case {
        std::string name;
        // The first two rows sit on either side of the size limit: 65536 spaces are read and then
        // fail as JSON, while 65537 are refused for their size. The last row is readable JSON that
        // lacks the signature, and it gets the same sentence as unreadable text.
        HostReply reply;
        std::string sentence;  // the answer begins with it
    } cases[] = {
        {"64 KiB", {.body = std::string(65536, ' ')}, "The update information is damaged: "},
        {"64 KiB and one byte", {.body = std::string(65537, ' ')}, "The update is larger than expected."},
        {"not found", {.status = 404}, "Could not reach the update server: "},
        {"no signature", {.body = R"({"version":"9.0.0","url":"u","sha256":"s"})"},
         "The update information is damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.answer("GET", "/updates/latest.json", c.reply);
        auto checked = update_check_body(rig.source, "1.2.3");
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().starts_with(c.sentence)) << checked.error();
    }
}

TEST(UpdateCommands, DownloadKeepsOnlyAProvenNewerInstaller) {
    UpdateRig rig;
    if (!rig.release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    const std::string tampered = rig.installer + "echo changed\n";
    struct Case {
        std::string name;
        std::string current;
        std::function<void(UpdateRig&)> change;
        std::string sentence;
        // Tells whether the installer may have been requested when the refusal comes. The version
        // and address checks need only the manifest, so they must refuse before the larger
        // download begins.
        bool installer_asked;
    } cases[] = {
        {"the same version", "1.3.0", [](UpdateRig&) {}, "1.3.0 isn't newer than this version (1.3.0).", false},
        {"an older version", "v2.0.0", [](UpdateRig&) {}, "1.3.0 isn't newer than this version (v2.0.0).", false},
        {"bytes changed on the host", "1.2.3",
         [&](UpdateRig& r) { r.host.answer("GET", "/Tunvale-1.3.0-update.run", {.body = tampered}); },
         std::string(kUpdateChecksumText), true},
        {"another key's signature", "1.2.3",
         [](UpdateRig& r) {
             // Address and checksum are right and the signature is well made, but by key "b",
             // while the source trusts key "a". Only the signature check can refuse this row.
             r.host.answer("GET", "/updates/latest.json",
                           {.body = manifest_json("1.3.0", r.host.url("/Tunvale-1.3.0-update.run"),
                                                  ortle::base::sha256_hex(r.installer),
                                                  r.release.signature("b", r.installer, "version:1.3.0"))});
         },
         std::string(kUpdateNotSignedText), true},
        {"the installer is gone", "1.2.3", [](UpdateRig& r) { r.host.answer("GET", "/Tunvale-1.3.0-update.run", {.status = 404}); },
         "Could not reach the update server: ", true},
        {"an address outside the rule", "1.2.3",
         [](UpdateRig& r) {
             r.host.answer("GET", "/updates/latest.json",
                           {.body = manifest_json("1.3.0", "ftp://h/Tunvale-1.3.0-update.run",
                                                  ortle::base::sha256_hex(r.installer), "c2ln")});
         },
         "Updates come only over https (or plain http from this PC or the LAN host).", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig for each row, so that changed replies and the request count below do not carry
        // over.
        UpdateRig fresh;
        c.change(fresh);
        auto saved = update_download_body(fresh.source, fresh.environment, c.current);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().starts_with(c.sentence)) << saved.error();
        EXPECT_EQ(fresh.host.count("GET", "/Tunvale-1.3.0-update.run"), c.installer_asked ? 1u : 0u);
        // A refused download leaves nothing behind, not even the Updates folder.
        EXPECT_FALSE(fs::exists(fresh.updates()));
    }

    auto saved = update_download_body(rig.source, rig.environment, "1.2.3");
    ASSERT_TRUE(saved) << saved.error();
    // The saved name is built by the program from the version: the host calls the same file
    // Tunvale-1.3.0-update.run.
    EXPECT_EQ(fs::path(*saved), rig.updates() / "Tunvale_1.3.0_x64-update.run");
    EXPECT_EQ(read(*saved), rig.installer);
    // A second download replaces the first under the same name.
    rig.publish("1.3.0", tampered);
    // Must go with the new manifest: the old bytes would no longer match the published checksum.
    rig.host.answer("GET", "/Tunvale-1.3.0-update.run", {.body = tampered});
    ASSERT_TRUE(update_download_body(rig.source, rig.environment, "1.2.3"));
    EXPECT_EQ(read(*saved), tampered);
}

TEST(UpdateCommands, InstallRefusesInOrderAndStartsNothing) {
    UpdateRig rig;
    if (!rig.release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    auto saved = update_download_body(rig.source, rig.environment, "1.2.3");
    ASSERT_TRUE(saved) << saved.error();
    fs::create_directories(rig.updates() / "sub");
    // An exact copy of the verified installer, so the rows that name it can be refused only for
    // where it lies.
    fs::copy_file(*saved, rig.updates() / "sub" / "Tunvale_1.3.0_x64-update.run");

    int unsaved_asked = 0;
    // Both answers are yes, so the sentence returned shows which question comes first.
    const InstallGuards recording_and_unsaved{[] { return true; }, [] { return true; }};
    const InstallGuards unsaved{[] { return false; }, [] { return true; }};
    // No unsaved changes when first asked, an edit made while the manifest was fetched.
    const InstallGuards edited_meanwhile{[] { return false; }, [&] { return ++unsaved_asked > 1; }};
    struct Case {
        std::string name;
        const InstallGuards& guards;
        std::string path;
        std::function<void(UpdateRig&)> change;
        std::string sentence;
    } cases[] = {
        {"recording with unsaved changes", recording_and_unsaved, *saved, {}, std::string(kInstallWhileRecordingText)},
        {"unsaved changes", unsaved, *saved, {}, std::string(kInstallUnsavedText)},
        {"a subfolder of Updates", kFree, (rig.updates() / "sub" / "Tunvale_1.3.0_x64-update.run").string(), {},
         std::string(kNotDownloadedUpdateText)},
        {"a bare name", kFree, "Tunvale_1.3.0_x64-update.run", {}, std::string(kNotDownloadedUpdateText)},
        {"a path through ..", kFree, (rig.updates() / "sub" / ".." / "Tunvale_1.3.0_x64-update.run").string(), {},
         std::string(kNotDownloadedUpdateText)},
        {"manifest gone", kFree, *saved, [](UpdateRig& r) { r.host.answer("GET", "/updates/latest.json", {.status = 500}); },
         "Could not reach the update server: "},
        {"a newer release published since", kFree, *saved, [](UpdateRig& r) { r.publish("1.3.1", r.installer + "#\n"); },
         std::string(kUpdateChecksumText)},
        {"the file is missing", kFree, (rig.updates() / "gone.run").string(), {}, "No such file or directory"},
        {"an edit while fetching", edited_meanwhile, *saved, {}, std::string(kInstallUnsavedText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the good manifest, since an earlier row may have left an error reply or release
        // 1.3.1 on the shared host.
        rig.publish("1.3.0", rig.installer);
        // Rows without a change hold an empty function, and calling one would throw.
        if (c.change) c.change(rig);
        auto installed = update_install_body(rig.environment, rig.exit, rig.source, c.guards, c.path);
        ASSERT_FALSE(installed);
        EXPECT_TRUE(installed.error().starts_with(c.sentence)) << installed.error();
        EXPECT_EQ(rig.exit.requested(), std::nullopt);
    }
    // Asked once before the manifest is fetched and once after. The counter answers 1 > 1, no, and
    // then 2 > 1, yes, so the edit is caught by the second question alone.
    EXPECT_EQ(unsaved_asked, 2);
    // Nothing ran: the stub would have written its arguments by now had any case started it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The script writes 0.3 s after it starts and the wait above is 0.5 s.
    EXPECT_FALSE(fs::exists(rig.out / "argv"));
}

TEST(UpdateCommands, InstallStartsTheVerifiedBytesDetachedAndAsksForTheExit) {
    UpdateRig rig;
    if (!rig.release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    auto saved = update_download_body(rig.source, rig.environment, "1.2.3");
    ASSERT_TRUE(saved) << saved.error();
    auto installed = update_install_body(rig.environment, rig.exit, rig.source, kFree, *saved);
    ASSERT_TRUE(installed) << installed.error();
    // The install asks for an exit with code 0 and returns; it does not end the process itself, or
    // this test could not go on.
    EXPECT_EQ(rig.exit.requested(), 0);
    // The call came back before the installer (which waits first) wrote anything.
    EXPECT_FALSE(fs::exists(rig.out / "argv"));
    ASSERT_TRUE(appears(rig.out / "argv"));
    EXPECT_EQ(read(rig.out / "argv"), "/S\n/R\n");
    // No wait is needed for ids: the script writes it before argv appears.
    std::istringstream ids(read(rig.out / "ids"));
    pid_t parent = 0, session = 0;
    ids >> parent >> session;
    EXPECT_NE(parent, ::getpid());       // not this program's child
    EXPECT_NE(session, ::getsid(0));     // in a session of its own
    // Both numbers start at 0 and would stay so if ids could not be read, which would satisfy the
    // two checks above; this one rules that out.
    EXPECT_GT(session, 0);
}

TEST(UpdateCommands, AnInstallerThatCannotRunIsReported) {
    UpdateRig rig;
    if (!rig.release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    const std::string not_a_program = "no interpreter line, no ELF header\n";
    // Properly signed and served, so it passes verification and fails only when the system tries
    // to run it. The address lacks "-update", and the saved name checked below then ends in
    // "-setup.run".
    rig.publish("1.3.0", not_a_program, "/Tunvale-1.3.0.run");
    rig.host.answer("GET", "/Tunvale-1.3.0.run", {.body = not_a_program});
    auto saved = update_download_body(rig.source, rig.environment, "1.2.3");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(fs::path(*saved).filename(), "Tunvale_1.3.0_x64-setup.run");
    auto installed = update_install_body(rig.environment, rig.exit, rig.source, kFree, *saved);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with("Could not start the installer: Exec format error")) << installed.error();
    // Without a started installer no exit is requested, so the program keeps running.
    EXPECT_EQ(rig.exit.requested(), std::nullopt);
}

TEST(UpdateCommands, TheCommandsAnswerThroughTheProgram) {
    // The test program has no home: the download and the install say so before anything is
    // fetched, the install after its two questions.
    ortle::desktop::testing::TestProgram t;
    const Outcome no_folder{
        false, R"("The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.")"};
    EXPECT_EQ(t.call("update_download"), no_folder);
    EXPECT_EQ(t.call("update_install", R"({"path":"/data/Updates/Tunvale_1.3.0_x64-update.run"})"), no_folder);
    // The path argument is required: a call without it fails.
    EXPECT_FALSE(t.call("update_install").ok);
}

}  // namespace update_commands_test
