// Installing plug-in packs for real: a Linux pack built at test time from Debian's zam-plugins
// and dragonfly-reverb LV2 bundles, its index signed with Debian's minisign under a test key and
// served from a folder or a loopback `python3 -m http.server`; hostile zips made with python3's
// zipfile; sound packs with their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/environment.hpp"
#include "commands/packs/pack_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "error_of.hpp"
#include "folder_http_server.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "bundled/sound_pack_install.hpp"
#include "minisign_release.hpp"
#include "ortle/base/sha256.hpp"
#include "packs/pack_install.hpp"
#include "packs/pack_zip.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::pack_install_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::error_of;
using testing::FolderHttpServer;
using testing::MinisignRelease;
using testing::read_text_file;
using testing::write_text_file;

// Writes a zip with python3's zipfile from a JSON list of entries ({"name", and "file" or
// "text"}); "declare" forges an entry's declared uncompressed size in both its headers.
constexpr const char* kZipScript = R"PY(
import json, struct, sys, zipfile
spec = json.load(open(sys.argv[2]))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for e in spec["entries"]:
        if "file" in e:
            z.write(e["file"], e["name"])
        else:
            z.writestr(e["name"], e["text"].encode())
forged = spec.get("declare", {})
if forged:
    data = bytearray(open(sys.argv[1], "rb").read())
    i = 0
    while i + 4 <= len(data):
        sig = bytes(data[i:i + 4])
        if sig == b"PK\x03\x04":
            n, x = struct.unpack_from("<HH", data, i + 26)
            name = bytes(data[i + 30:i + 30 + n]).decode()
            if name in forged: struct.pack_into("<I", data, i + 22, forged[name])
            i += 4
        elif sig == b"PK\x01\x02":
            n = struct.unpack_from("<H", data, i + 28)[0]
            name = bytes(data[i + 46:i + 46 + n]).decode()
            if name in forged: struct.pack_into("<I", data, i + 24, forged[name])
            i += 4
        else:
            i += 1
    open(sys.argv[1], "wb").write(bytes(data))
)PY";

// Serves one folder slowly (64 KiB every 50 ms) on a loopback port.
constexpr const char* kSlowServer = R"PY(
import http.server, os, sys, time
root = sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        p = os.path.join(root, self.path.lstrip("/"))
        data = open(p, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for i in range(0, len(data), 65536):
            try:
                self.wfile.write(data[i:i + 65536]); self.wfile.flush()
            except Exception:
                return
            time.sleep(0.05)
    def log_message(self, *a): pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
)PY";

std::string json_text(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Entry {
    std::string name;
    std::optional<fs::path> file;
    std::string text;
};

const fs::path kZam = "/usr/lib/lv2/ZamComp.lv2";
const fs::path kDragonfly = "/usr/lib/lv2/DragonflyRoomReverb.lv2";

class PackInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (!release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
        if (!base::testing::find_program("python3")) GTEST_SKIP() << "python3 is not installed";
        if (!fs::exists(kZam / "manifest.ttl") || !fs::exists(kDragonfly / "manifest.ttl"))
            GTEST_SKIP() << "zam-plugins or dragonfly-reverb-lv2 is not installed";
        host.host_name = "packs.example.invalid";
        host.index_address = "https://packs.example.invalid/plugins/packs.json";
        host.downloads_base = "https://packs.example.invalid/download/";
        host.public_key = release.key("a");
        write_text_file(temp.path / "make_zip.py", kZipScript);
        write_text_file(temp.path / "slow_server.py", kSlowServer);
    }

    // Writes a zip of these entries; its path.
    fs::path make_zip(const fs::path& out, const std::vector<Entry>& entries,
                      const std::map<std::string, std::uint64_t>& declare = {}) {
        std::string spec = R"({"entries":[)";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            spec += (i ? "," : "") + std::string(R"({"name":)") + json_text(entries[i].name);
            spec += entries[i].file ? R"(,"file":)" + json_text(entries[i].file->string()) + "}"
                                    : R"(,"text":)" + json_text(entries[i].text) + "}";
        }
        spec += R"(],"declare":{)";
        bool first = true;
        for (const auto& [name, size] : declare) {
            spec += (first ? "" : ",") + json_text(name) + ":" + std::to_string(size);
            first = false;
        }
        spec += "}}";
        const fs::path spec_path = temp.path / "spec.json";
        write_text_file(spec_path, spec);
        fs::create_directories(out.parent_path());
        const int status = base::testing::run_program(*base::testing::find_program("python3"),
                                                      {temp.path / "make_zip.py", out, spec_path});
        EXPECT_EQ(status, 0);
        return out;
    }

    // The files of one installed LV2 bundle below "lv2/", less those named in `drop`.
    static std::vector<Entry> bundle_files(const fs::path& bundle, const std::vector<std::string>& drop = {}) {
        std::vector<Entry> files;
        for (const auto& item : fs::directory_iterator(bundle)) {
            const std::string name = item.path().filename().string();
            if (std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
            files.push_back({"lv2/" + bundle.filename().string() + "/" + name, item.path(), {}});
        }
        std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return files;
    }

    static std::string set_json(std::string_view id, const std::vector<Entry>& files) {
        std::string list;
        for (const Entry& f : files) {
            const std::string digest =
                f.file ? *base::file_sha256_hex(*f.file) : base::sha256_hex(std::string_view(f.text));
            list += (list.empty() ? "" : ",") + std::string(R"({"path":)") + json_text(f.name) + R"(,"sha256":")" +
                    digest + "\"}";
        }
        return R"({"id":)" + json_text(id) + R"(,"name":)" + json_text(id) +
               R"(,"kind":"lv2","authors":["Someone"],"licence":"GPL-2.0-or-later","licenceFile":"",)"
               R"("version":"1","website":"","source":"","files":[)" +
               list + "]}";
    }

    static std::string manifest_json(std::string_view pack, std::string_view version, const std::string& sets,
                                     std::string_view extra = "", std::string_view platform = "linux",
                                     int format = 1) {
        return R"({"format":)" + std::to_string(format) + R"(,"pack":)" + json_text(pack) + R"(,"name":"Pack )" +
               std::string(pack) + R"(","version":)" + json_text(version) + R"(,"platform":)" + json_text(platform) +
               R"(,"sets":[)" + sets + "]" + std::string(extra) + "}";
    }

    // The mixing pack of zam-plugins' ZamComp at `version`; its zip in site/download.
    fs::path mixing_zip(std::string_view version, const std::vector<std::string>& drop = {},
                        std::string_view file = "mixing-1.zip") {
        std::vector<Entry> files = bundle_files(kZam, drop);
        std::vector<Entry> entries = files;
        entries.push_back({"pack.json", std::nullopt, manifest_json("mixing", version, set_json("zam-plugins", files))});
        return make_zip(site / "download" / std::string(file), entries);
    }

    static IndexBuild build_of(const fs::path& zip, std::string_view version) {
        IndexBuild b;
        b.version = std::string(version);
        b.file = zip.filename().string();
        b.size = fs::file_size(zip);
        b.sha256 = *base::file_sha256_hex(zip);
        b.sets = {"zam-plugins"};
        return b;
    }

    // Publishes a signed index listing these builds.
    void publish(const std::map<std::string, IndexBuild>& builds) {
        std::string packs;
        for (const auto& [id, b] : builds) {
            packs += (packs.empty() ? "" : ",") + std::string(R"({"id":)") + json_text(id) + R"(,"name":)" +
                     json_text(id) + R"(,"platforms":{"linux":{"version":)" + json_text(b.version) + R"(,"file":)" +
                     json_text(b.file) + R"(,"size":)" + std::to_string(b.size) + R"(,"sha256":")" + b.sha256 +
                     R"(","sets":["zam-plugins"]}}})";
        }
        const std::string text = R"({"format":1,"published":"2026-12","packs":[)" + packs + "]}";
        write_text_file(site / "packs.json", text);
        write_text_file(site / "packs.json.sig", release.signature("a", text, "list"));
    }

    Environment env(const std::string& downloads) const {
        return Environment::of({{"TUNVALE_PACKS_INDEX", (site / "packs.json").string()},
                                {"TUNVALE_PACKS_DOWNLOADS", downloads}});
    }

    base::Result<PacksStatus> install(const Environment& e, std::string_view id) {
        const PackPlace place{folder, e, host};
        return install_pack(packs, place, id, [this](const PackProgress& p) {
            std::lock_guard lock(events_lock);
            events.push_back(p);
        });
    }

    std::vector<PackProgress> events_seen() {
        std::lock_guard lock(events_lock);
        return events;
    }

    static const PackEntry* entry_of(const PacksStatus& status, std::string_view id) {
        for (const PackEntry& e : status.packs)
            if (e.id == id) return &e;
        return nullptr;
    }

    bool nothing_left_over() const {
        return !fs::exists(folder / ".downloads" / "mixing-1.zip.part") && !fs::exists(folder / ".staging-mixing");
    }

    MinisignRelease release;
    TempFolder temp{"pack_install"};
    fs::path folder = temp.path / "Plugins";
    fs::path site = temp.path / "site";
    PacksHost host;
    Packs packs;
    std::mutex events_lock;
    std::vector<PackProgress> events;
};

TEST_F(PackInstall, InstallsFromAFolderWithOrderedEventsAndLv2SeesThePlugins) {
    const fs::path zip = mixing_zip("1");
    const IndexBuild build = build_of(zip, "1");
    publish({{"mixing", build}});
    auto status = install(env((site / "download").string()), "mixing");
    ASSERT_TRUE(status.has_value()) << error_of(status);

    const auto seen = events_seen();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), (PackProgress{"mixing", "download", 0, build.size}));
    EXPECT_EQ(seen[seen.size() - 3], (PackProgress{"mixing", "download", build.size, build.size}));
    EXPECT_EQ(seen[seen.size() - 2], (PackProgress{"mixing", "check", 0, build.size}));
    EXPECT_EQ(seen.back(), (PackProgress{"mixing", "unpack", build.size, build.size}));
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        if (seen[i].phase == "download") {
            EXPECT_GE(seen[i].done, seen[i - 1].done);
        }
    }

    for (const Entry& f : bundle_files(kZam))
        EXPECT_EQ(base::file_sha256_hex(folder / f.name), base::file_sha256_hex(*f.file)) << f.name;
    EXPECT_TRUE(fs::exists(folder / "packs" / "mixing.json"));
    EXPECT_NE(read_text_file(folder / "bundled.json").find("\"zam-plugins\""), std::string::npos);
    EXPECT_TRUE(nothing_left_over());
    const PackEntry* entry = entry_of(*status, "mixing");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->installed);
    EXPECT_EQ(entry->installed_version, "1");
    EXPECT_FALSE(entry->update);
    EXPECT_TRUE(status->online);

    if (const auto lv2ls = base::testing::find_program("lv2ls")) {
        const std::string command = "LV2_PATH=" + (folder / "lv2").string() + " " + lv2ls->string();
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        ::pclose(pipe);
        EXPECT_NE(out.find("urn:zamaudio:ZamComp"), std::string::npos) << out;
    }
}

TEST_F(PackInstall, InstallsOverLoopbackHttpWithATrailingSlash) {
    const fs::path zip = mixing_zip("1");
    publish({{"mixing", build_of(zip, "1")}});
    FolderHttpServer server(site);
    if (!server.up()) GTEST_SKIP() << "python3 -m http.server did not start";
    const std::string missing = error_of(install(env(server.url("elsewhere")), "mixing"));
    EXPECT_EQ(missing.rfind("Could not reach packs.example.invalid: ", 0), 0u) << missing;
    EXPECT_TRUE(nothing_left_over());
    auto status = install(env(server.url("download//")), "mixing");
    ASSERT_TRUE(status.has_value()) << error_of(status);
    EXPECT_TRUE(fs::exists(folder / "lv2/ZamComp.lv2/ZamComp_dsp.so"));
    EXPECT_TRUE(nothing_left_over());
}

TEST_F(PackInstall, AReinstallDropsTheFilesTheNewVersionNoLongerListsAndRemovalTwiceSaysNotInstalled) {
    publish({{"mixing", build_of(mixing_zip("1"), "1")}});
    const Environment e = env((site / "download").string());
    ASSERT_TRUE(install(e, "mixing").has_value());
    ASSERT_TRUE(fs::exists(folder / "lv2/ZamComp.lv2/presets.ttl"));

    publish({{"mixing", build_of(mixing_zip("2", {"presets.ttl"}), "2")}});
    auto again = install(e, "mixing");
    ASSERT_TRUE(again.has_value()) << error_of(again);
    EXPECT_FALSE(fs::exists(folder / "lv2/ZamComp.lv2/presets.ttl"));
    EXPECT_TRUE(fs::exists(folder / "lv2/ZamComp.lv2/manifest.ttl"));
    EXPECT_EQ(entry_of(*again, "mixing")->installed_version, "2");

    write_text_file(folder / "lv2" / "mine.txt", "the user's own");
    const PackPlace place{folder, e, host};
    auto removed = remove_pack(packs, place, "mixing");
    ASSERT_TRUE(removed.has_value()) << error_of(removed);
    EXPECT_FALSE(fs::exists(folder / "lv2/ZamComp.lv2")) << "emptied folders go";
    EXPECT_TRUE(fs::exists(folder / "lv2" / "mine.txt")) << "a folder still holding files stays";
    EXPECT_FALSE(fs::exists(folder / "packs" / "mixing.json"));
    EXPECT_FALSE(fs::exists(folder / "bundled.json"));
    EXPECT_FALSE(entry_of(*removed, "mixing")->installed);
    EXPECT_FALSE(removed->online);
    EXPECT_EQ(error_of(remove_pack(packs, place, "mixing")), "That pack isn't installed.");
    EXPECT_FALSE(running_pack_job(packs).has_value()) << "every way out ends the job";
}

TEST_F(PackInstall, DownloadsLongerOrShorterThanTheListAreRefusedAndLeaveNoPartFile) {
    const fs::path zip = mixing_zip("1");
    IndexBuild longer = build_of(zip, "1");
    longer.size -= 1;
    publish({{"mixing", longer}});
    const Environment e = env((site / "download").string());
    EXPECT_EQ(error_of(install(e, "mixing")), "The download is larger than the list says.");
    EXPECT_TRUE(nothing_left_over());
    for (const PackProgress& p : events_seen()) EXPECT_EQ(p.phase, "download");

    IndexBuild shorter = build_of(zip, "1");
    shorter.size += 1;
    publish({{"mixing", shorter}});
    events.clear();
    EXPECT_EQ(error_of(install(e, "mixing")), std::string(kPackChecksumText));
    EXPECT_TRUE(nothing_left_over());
    EXPECT_EQ(events_seen().back().phase, "check");
    EXPECT_FALSE(fs::exists(folder / "packs" / "mixing.json"));

    EXPECT_EQ(error_of(install(e, "space")), "That pack isn't available for this computer yet.");
    EXPECT_EQ(error_of(install(env((site / "nowhere").string()), "mixing")).rfind("Could not read ", 0), 0u);
    EXPECT_TRUE(nothing_left_over());
}

TEST_F(PackInstall, WithoutAnyIndexTheInstallSaysWhy) {
    const Environment e = Environment::of({{"TUNVALE_PACKS_INDEX", (site / "none.json").string()},
                                           {"TUNVALE_PACKS_DOWNLOADS", site.string()}});
    EXPECT_EQ(error_of(install(e, "mixing")).rfind("Tunvale couldn't get the list of plugin packs: ", 0), 0u);
    const fs::path zip = mixing_zip("1");
    const PackPlace place{folder, e, host};
    const std::string sentence = error_of(install_pack_file(packs, place, zip));
    EXPECT_EQ(sentence.rfind("Tunvale needs the list of plugin packs once to check a pack: connect to the internet "
                             "and try again. (",
                             0),
              0u)
        << sentence;
    EXPECT_EQ(index_needed_message(std::nullopt),
              "Tunvale needs the list of plugin packs once to check a pack: connect to the internet and try again.");
}

TEST_F(PackInstall, CancelDuringAThrottledDownloadEndsWithCancelledAndNoCheck) {
    const fs::path zip = mixing_zip("1");
    publish({{"mixing", build_of(zip, "1")}});
    const fs::path script = temp.path / "slow_server.py";
    FolderHttpServer server(site, &script);
    if (!server.up()) GTEST_SKIP() << "the slow loopback server did not start";
    packs.cancel.store(true);  // a cancel before the job is cleared when it begins
    base::Result<PacksStatus> result = base::fail("not run");
    std::thread worker([&] { result = install(env(server.url("download")), "mixing"); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && events_seen().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    packs.cancel.store(true);
    worker.join();
    EXPECT_EQ(error_of(result), "Cancelled.");
    for (const PackProgress& p : events_seen()) EXPECT_EQ(p.phase, "download");
    EXPECT_TRUE(nothing_left_over());
    EXPECT_FALSE(running_pack_job(packs).has_value());
}

TEST_F(PackInstall, ASecondJobIsRefusedWithTheRunningPacksName) {
    const fs::path zip = mixing_zip("1");
    publish({{"mixing", build_of(zip, "1")}});
    const Environment e = env((site / "download").string());
    const PackPlace place{folder, e, host};
    {
        auto held = begin_pack_job(packs, "space");
        ASSERT_TRUE(held.has_value());
        const std::string busy = "The space pack is being installed; wait for it to finish.";
        EXPECT_EQ(error_of(install(e, "mixing")), busy);
        EXPECT_EQ(error_of(install_pack_file(packs, place, zip)), busy);
        EXPECT_EQ(error_of(remove_pack(packs, place, "mixing")), busy);
        EXPECT_EQ(plugin_packs_body(packs, place, false).busy, "space");
        EXPECT_TRUE(events_seen().empty());
    }
    EXPECT_FALSE(plugin_packs_body(packs, place, false).busy.has_value());
    EXPECT_TRUE(install(e, "mixing").has_value()) << "the slot is free again";
}

TEST_F(PackInstall, InstallFromAChosenFileLeavesItAndSendsNoProgress) {
    const fs::path zip = mixing_zip("1");
    publish({{"mixing", build_of(zip, "1")}});
    const std::string before = *base::file_sha256_hex(zip);
    const Environment e = env((site / "download").string());
    const PackPlace place{folder, e, host};
    auto status = install_pack_file(packs, place, zip);
    ASSERT_TRUE(status.has_value()) << error_of(status);
    EXPECT_EQ(*base::file_sha256_hex(zip), before);
    EXPECT_TRUE(fs::exists(folder / "lv2/ZamComp.lv2/ZamComp_dsp.so"));
    EXPECT_TRUE(entry_of(*status, "mixing")->installed);

    // A pack the index does not list, and zips that are no packs.
    std::vector<Entry> files = bundle_files(kDragonfly);
    files.push_back({"pack.json", std::nullopt, manifest_json("space", "1", set_json("dragonfly-reverb", files))});
    const fs::path other = make_zip(temp.path / "space.zip", files);
    EXPECT_EQ(error_of(install_pack_file(packs, place, other)), "That pack isn't available for this computer.");
    write_text_file(temp.path / "junk.zip", "not a zip at all, only words");
    EXPECT_EQ(error_of(install_pack_file(packs, place, temp.path / "junk.zip")), "That isn't a Tunvale plugin pack.");
    const fs::path bare = make_zip(temp.path / "bare.zip", {{"a.txt", std::nullopt, "a"}});
    EXPECT_EQ(error_of(install_pack_file(packs, place, bare)), "That isn't a Tunvale plugin pack (no pack.json).");
    const fs::path nameless = make_zip(temp.path / "nameless.zip", {{"pack.json", std::nullopt, R"({"pack":1})"}});
    EXPECT_EQ(error_of(install_pack_file(packs, place, nameless)), "The pack's list is damaged.");
    EXPECT_EQ(error_of(install_pack_file(packs, place, temp.path / "absent.zip")).rfind("Could not open the pack: ", 0),
              0u);
    EXPECT_TRUE(events_seen().empty());
}

// unpack_pack on zips that try to get out of their folder or lie about themselves: each is
// refused with its sentence and leaves nothing installed.
TEST_F(PackInstall, HostileZipsAreRefusedBeforeAnythingIsInstalled) {
    const std::string ok_file = R"({"path":"lv2/a.ttl","sha256":")" + base::sha256_hex(std::string_view("a")) + "\"}";
    const auto set_with = [&](const std::string& path) {
        return R"({"id":"s","name":"s","kind":"lv2","authors":[],"licence":"","licenceFile":"","version":"1",)"
               R"("website":"","source":"","files":[)" +
               ok_file + R"(,{"path":)" + json_text(path) + R"(,"sha256":")" + base::sha256_hex(std::string_view("x")) +
               "\"}]}";
    };
    const std::string plain_set = R"({"id":"s","name":"s","kind":"lv2","authors":[],"licence":"","licenceFile":"",)"
                                  R"("version":"1","website":"","source":"","files":[)" +
                                  ok_file + "]}";
    const auto link = [](std::string_view at, std::string_view target) {
        return R"(,"links":[{"path":)" + json_text(at) + R"(,"target":)" + json_text(target) + "}]";
    };
    struct Case {
        std::string what;
        std::string manifest;
        std::string sentence;
    };
    const std::string outside = "The pack names a file outside its folder: ";
    std::vector<Case> cases;
    for (const char* path : {"../x", "/x", "C:x", "packs/x.json", ".hidden/file", "bundled.json", "packs",
                             "packs-state.json", "packs-index.json", "packs-index.json.sig", "bundled.json.tmp",
                             "a/../../x", ".staging-mixing/a"})
        cases.push_back({path, manifest_json("mixing", "1", set_with(path)), outside + path});
    const std::string leaves = "The pack has a link that points outside it: ";
    cases.push_back({"link ..", manifest_json("mixing", "1", plain_set, link("top", "..")), leaves + "top"});
    cases.push_back({"link a/../..", manifest_json("mixing", "1", plain_set, link("x/y", "a/../..")), leaves + "x/y"});
    cases.push_back({"link /abs", manifest_json("mixing", "1", plain_set, link("x/y", "/abs")), leaves + "x/y"});
    cases.push_back({"link empty", manifest_json("mixing", "1", plain_set, link("top", "")), leaves + "top"});
    cases.push_back({"link C:", manifest_json("mixing", "1", plain_set, link("x/y", "C:\\w")), leaves + "x/y"});
    cases.push_back({"link at ..", manifest_json("mixing", "1", plain_set, link("../y", "a")), outside + "../y"});
    cases.push_back({"executable", manifest_json("mixing", "1", plain_set, R"(,"executables":["/bin/sh"])"),
                     outside + "/bin/sh"});
    cases.push_back({"other pack", manifest_json("space", "1", plain_set), "That zip is the Pack space pack, not mixing."});
    cases.push_back({"windows", manifest_json("mixing", "1", plain_set, "", "windows"),
                     "That pack is for windows; this computer needs the linux one."});
    cases.push_back({"format 2", manifest_json("mixing", "1", plain_set, "", "linux", 2),
                     "That pack is for a newer Tunvale: update Tunvale first."});
    cases.push_back({"damaged list", R"({"format":1})", "The pack's list is damaged: "});

    for (const Case& c : cases) {
        const fs::path zip = make_zip(temp.path / "hostile.zip", {{"pack.json", std::nullopt, c.manifest},
                                                                  {"lv2/a.ttl", std::nullopt, "a"}});
        const std::string got = error_of(unpack_pack(folder, zip, "mixing", build_of(zip, "1")));
        EXPECT_EQ(got.substr(0, c.sentence.size()), c.sentence) << c.what;
        EXPECT_FALSE(got.empty()) << c.what;
        EXPECT_FALSE(fs::exists(folder / "lv2")) << c.what;
        EXPECT_FALSE(fs::exists(folder / ".staging-mixing")) << c.what;
    }

    // A link inside the pack is accepted (checked, never made).
    const fs::path linked = make_zip(
        temp.path / "linked.zip",
        {{"pack.json", std::nullopt, manifest_json("mixing", "1", plain_set, link("Foo.vst3/Contents/Current", "Resources"))},
         {"lv2/a.ttl", std::nullopt, "a"}});
    EXPECT_TRUE(unpack_pack(folder, linked, "mixing", build_of(linked, "1")).has_value());
    EXPECT_FALSE(fs::exists(folder / "Foo.vst3"));

    // Entry-level damage: a forged (understated) size, a wrong digest, a missing entry.
    const std::string big(300000, 'q');
    const std::string big_set = R"({"id":"s","name":"s","kind":"lv2","authors":[],"licence":"","licenceFile":"",)"
                                R"("version":"1","website":"","source":"","files":[{"path":"lv2/big.bin","sha256":")" +
                                base::sha256_hex(std::string_view(big)) + "\"}]}";
    const fs::path understated = make_zip(temp.path / "under.zip",
                                          {{"pack.json", std::nullopt, manifest_json("mixing", "2", big_set)},
                                           {"lv2/big.bin", std::nullopt, big}},
                                          {{"lv2/big.bin", 1000}});
    EXPECT_EQ(error_of(unpack_pack(folder, understated, "mixing", build_of(understated, "2"))).rfind(
                  "lv2/big.bin in the pack is damaged: ", 0),
              0u);
    const fs::path wrong = make_zip(temp.path / "wrong.zip", {{"pack.json", std::nullopt, manifest_json("mixing", "2", big_set)},
                                                              {"lv2/big.bin", std::nullopt, big + "!"}});
    EXPECT_EQ(error_of(unpack_pack(folder, wrong, "mixing", build_of(wrong, "2"))),
              "lv2/big.bin in the pack is damaged (checksum). Download the pack again.");
    const fs::path missing = make_zip(temp.path / "missing.zip", {{"pack.json", std::nullopt, manifest_json("mixing", "2", big_set)}});
    EXPECT_EQ(error_of(unpack_pack(folder, missing, "mixing", build_of(missing, "2"))), "The pack is missing lv2/big.bin.");
    const fs::path bare = make_zip(temp.path / "bare.zip", {{"lv2/big.bin", std::nullopt, big}});
    EXPECT_EQ(error_of(unpack_pack(folder, bare, "mixing", build_of(bare, "2"))),
              "That isn't a Tunvale plugin pack (no pack.json).");
    IndexBuild upper = build_of(wrong, "2");
    upper.sha256[0] = upper.sha256[0] == '0' ? '1' : '0';
    EXPECT_EQ(error_of(unpack_pack(folder, wrong, "mixing", upper)), std::string(kPackChecksumText))
        << "a changed byte of the same size is caught before anything is read";
    // The failures of the second version left the first as it was.
    EXPECT_EQ(read_text_file(folder / "lv2" / "a.ttl"), "a");
    EXPECT_EQ(read_pack_manifest(read_text_file(folder / "packs" / "mixing.json"))->version, "1");
}

TEST(PackPaths, JoinInsideAndRemovePackPathStayInTheFolder) {
    TempFolder temp{"pack_paths"};
    EXPECT_EQ(join_inside(temp.path, "a/./b"), temp.path / "a" / "b");
    EXPECT_EQ(join_inside(temp.path, "a\\b"), temp.path / "a" / "b");
    for (const char* bad : {"", "../a", "/a", "C:a", "a/../b", "./a"}) EXPECT_FALSE(join_inside(temp.path, bad)) << bad;

    const fs::path outside = temp.path / "outside";
    write_text_file(outside / "keep.txt", "keep");
    const fs::path folder = temp.path / "Plugins";
    fs::create_directories(folder / "x" / "y");
    fs::create_directory_symlink(outside, folder / "x" / "y" / "link");
    EXPECT_TRUE(remove_pack_path(folder, "x/y/link").has_value());
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a link goes, never what it points to";
    EXPECT_FALSE(fs::exists(folder / "x")) << "emptied folders go up to the plug-ins folder";
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(remove_pack_path(folder, "../outside/keep.txt").has_value());
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a path that is not plain removes nothing";
    EXPECT_TRUE(remove_pack_path(folder, "never/there").has_value());
}

class SoundPack : public PackInstall {};

TEST_F(SoundPack, InstallsListedFilesAndRefusesWhatItMayNotTouch) {
    const fs::path dest = temp.path / "Plugins";
    const auto digest = [](std::string_view text) { return base::sha256_hex(text); };
    const auto list = [&](const std::vector<std::pair<std::string, std::string>>& files) {
        std::string items;
        for (const auto& [path, sha] : files)
            items += (items.empty() ? "" : ",") + std::string(R"({"plugin":"p","path":)") + json_text(path) +
                     R"(,"sha256":")" + sha + "\"}";
        return R"({"pack":"Pads","files":[)" + items + "]}";
    };
    // Success, with an upper-case digest and a path with "." and "//" in its middle.
    std::string upper = digest("wave");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const fs::path good = make_zip(temp.path / "good.zip", {{"pack.json", std::nullopt, list({{"presets/a//./b.wav", upper}, {"x.fxp", digest("fx")}})},
                                                            {"presets/a//./b.wav", std::nullopt, "wave"},
                                                            {"x.fxp", std::nullopt, "fx"},
                                                            {"unlisted.txt", std::nullopt, "u"}});
    auto done = install_sound_pack_into(dest, good);
    ASSERT_TRUE(done.has_value()) << error_of(done);
    EXPECT_EQ(serialize_sound_pack_result(*done), R"({"pack":"Pads","files":2})");
    EXPECT_EQ(read_text_file(dest / "presets" / "a" / "b.wav"), "wave");
    EXPECT_FALSE(fs::exists(dest / "unlisted.txt"));

    // An installed pack's file.
    fs::create_directories(dest / "packs");
    write_text_file(dest / "packs" / "mixing.json",
                    manifest_json("mixing", "1",
                                  R"({"id":"s","name":"s","kind":"lv2","authors":[],"licence":"","licenceFile":"",)"
                                  R"("version":"1","website":"","source":"","files":[{"path":"lv2/Z.lv2/manifest.ttl","sha256":""}]})"));

    struct Case {
        std::string path;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"../x.wav", "The sound pack names a file outside its folder: ../x.wav"},
        {"/x.wav", "The sound pack names a file outside its folder: /x.wav"},
        {"C:x.wav", "The sound pack names a file outside its folder: C:x.wav"},
        {"./x.wav", "The sound pack names a file outside its folder: ./x.wav"},
        {"bundled.json", "The sound pack may not replace bundled.json."},
        {"packs-state.json", "The sound pack may not replace packs-state.json."},
        {"packs-index.json.sig", "The sound pack may not replace packs-index.json.sig."},
        {"packs/mixing.json", "The sound pack may not replace packs/mixing.json."},
        {"packs", "The sound pack may not replace packs."},
        {"lv2/Z.lv2/manifest.ttl", "The sound pack may not replace lv2/Z.lv2/manifest.ttl."},
        {"lv2//Z.lv2/./manifest.ttl", "The sound pack may not replace lv2//Z.lv2/./manifest.ttl."},
        {"lv2/Z.lv2/Z_dsp.so", "The sound pack may not replace lv2/Z.lv2/Z_dsp.so."},
        {"lib/libz.so.1", "The sound pack may not replace lib/libz.so.1."},
        {"Synth.CLAP", "The sound pack may not replace Synth.CLAP."},
        {"x.dll", "The sound pack may not replace x.dll."},
        {"x.dylib", "The sound pack may not replace x.dylib."},
        {"setup.exe", "The sound pack may not replace setup.exe."},
        {"A.vst3/Contents/x86_64-linux/A", "The sound pack may not replace A.vst3/Contents/x86_64-linux/A."},
        {"A.vst3/Contents/Info.plist", "The sound pack may not replace A.vst3/Contents/Info.plist."},
        {"A.vst3", "The sound pack may not replace A.vst3."},
        {"A.vst3/Contents/Resources/Presets/p.vstpreset", "The sound pack is missing A.vst3/Contents/Resources/Presets/p.vstpreset."},
        {"absent.wav", "The sound pack is missing absent.wav."},
    };
    for (const Case& c : cases) {
        const fs::path zip = make_zip(temp.path / "case.zip", {{"pack.json", std::nullopt, list({{c.path, digest("w")}})},
                                                               {"other.wav", std::nullopt, "w"}});
        EXPECT_EQ(error_of(install_sound_pack_into(dest, zip)), c.sentence) << c.path;
    }
    EXPECT_EQ(read_pack_manifest(read_text_file(dest / "packs" / "mixing.json"))->pack, "mixing");

    write_text_file(temp.path / "junk.zip", "no zip");
    EXPECT_EQ(error_of(install_sound_pack_into(dest, temp.path / "junk.zip")), "That isn't a Tunvale sound pack.");
    EXPECT_EQ(error_of(install_sound_pack_into(dest, make_zip(temp.path / "bare.zip", {{"a", std::nullopt, "a"}}))),
              "That isn't a Tunvale sound pack (no pack.json).");
    EXPECT_EQ(error_of(install_sound_pack_into(
                           dest, make_zip(temp.path / "dmg.zip", {{"pack.json", std::nullopt, R"({"pack":"P"})"}})))
                  .rfind("The sound pack's list is damaged: missing field `files`", 0),
              0u);
    EXPECT_EQ(error_of(install_sound_pack_into(dest, temp.path / "absent.zip")).rfind("Could not open the sound pack: ", 0),
              0u);
    EXPECT_EQ(error_of(install_sound_pack_into(std::nullopt, good)), "The plugins folder isn't there.");
    auto empty = install_sound_pack_into(dest, make_zip(temp.path / "empty.zip", {{"pack.json", std::nullopt, R"({"pack":"E","files":[]})"}}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->files, 0u);
}

TEST_F(SoundPack, TheThirdOfFiveFailingItsDigestKeepsTheFirstTwoAndTheOldThird) {
    const fs::path dest = temp.path / "Plugins";
    write_text_file(dest / "w3.wav", "old three");
    std::string items;
    std::vector<Entry> entries;
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "w" + std::to_string(i) + ".wav";
        const std::string content = "wave " + std::to_string(i);
        const std::string listed = base::sha256_hex(std::string_view(i == 3 ? "something else" : content));
        items += (items.empty() ? "" : ",") + std::string(R"({"plugin":"p","path":")") + path + R"(","sha256":")" +
                 listed + "\"}";
        entries.push_back({path, std::nullopt, content});
    }
    entries.push_back({"pack.json", std::nullopt, R"({"pack":"Five","files":[)" + items + "]}"});
    const fs::path zip = make_zip(temp.path / "five.zip", entries);
    EXPECT_EQ(error_of(install_sound_pack_into(dest, zip)),
              "w3.wav in the sound pack is damaged (checksum). Download the pack again.");
    EXPECT_EQ(read_text_file(dest / "w1.wav"), "wave 1");
    EXPECT_EQ(read_text_file(dest / "w2.wav"), "wave 2");
    EXPECT_EQ(read_text_file(dest / "w3.wav"), "old three") << "a damaged file leaves the old one";
    EXPECT_FALSE(fs::exists(dest / "w4.wav"));
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dest)) ++count;
    EXPECT_EQ(count, 3u) << "no temporary file is left";
}

TEST_F(SoundPack, AnEntryDeclaredPastOneGibibyteOrLongerThanDeclaredIsRefused) {
    const fs::path dest = temp.path / "Plugins";
    const std::string body(200000, 'z');
    const std::string list = R"({"pack":"Big","files":[{"plugin":"p","path":"big.wav","sha256":")" +
                             base::sha256_hex(std::string_view(body)) + "\"}]}";
    const fs::path huge = make_zip(temp.path / "huge.zip", {{"pack.json", std::nullopt, list}, {"big.wav", std::nullopt, body}},
                                   {{"big.wav", kSoundPackFileLimit + 1}});
    EXPECT_EQ(error_of(install_sound_pack_into(dest, huge)), "big.wav in the sound pack is larger than 1 GiB.");
    const fs::path under = make_zip(temp.path / "under.zip", {{"pack.json", std::nullopt, list}, {"big.wav", std::nullopt, body}},
                                    {{"big.wav", 100}});
    EXPECT_EQ(error_of(install_sound_pack_into(dest, under)), std::string(kEntryTooLongText));
    EXPECT_FALSE(fs::exists(dest / "big.wav"));
}

// The commands through the dispatcher, over a scratch HOME: the answers' shapes, the dismissed
// offer, the synchronous cancel, a sound pack into the plug-ins data folder, the progress event.
struct PackCommandRig {
    PackCommandRig() : app(events, testing::scratch_platform(temp.path)) {
        register_pack_commands(app, commands, [] { return std::optional<fs::path>(); });
    }
    ~PackCommandRig() { pool.shut_down(); }
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }

    TempFolder temp{"pack_commands"};
    fs::path plugins = temp.path / "state" / "com.nadrel.tunvale" / "Plugins";
    testing::RecordingEmitter events;
    TaskPool pool{2, 1, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

TEST(PackCommands, ListDismissCancelSoundPackAndTheProgressEvent) {
    PackCommandRig rig;
    for (const char* args : {"{}", R"({"refresh":null})", R"({"refresh":false})"}) {
        const Outcome listed = rig.call("plugin_packs", args);
        ASSERT_TRUE(listed.ok) << listed.json;
        EXPECT_EQ(listed.json.rfind(R"({"platform":"linux","folder":)" + json::write_compact(rig.plugins.string()) +
                                        R"(,"online":false,"listed":null,"error":null,"packs":[{"id":"guitar",)",
                                    0),
                  0u)
            << listed.json;
        EXPECT_NE(listed.json.find(R"("reinstallDismissed":false,"moved":[],"busy":null})"), std::string::npos);
    }
    EXPECT_EQ(rig.call("plugin_packs_dismiss"), (Outcome{true, "null"}));
    EXPECT_NE(rig.call("plugin_packs").json.find(R"("reinstallDismissed":true)"), std::string::npos);
    EXPECT_EQ(rig.call("plugin_pack_cancel"), (Outcome{true, "null"}));
    EXPECT_TRUE(rig.app.states().find<Packs>()->cancel.load());
    EXPECT_EQ(rig.call("plugin_pack_remove", R"({"id":"mixing"})"), (Outcome{false, "\"That pack isn't installed.\""}));
    EXPECT_FALSE(rig.call("plugin_pack_install", "{}").ok);

    // A sound pack lands in the plug-ins data folder when no folder holds bundled.json.
    const std::string wave = "wave";
    write_text_file(rig.temp.path / "list.json", R"({"pack":"Pads","files":[{"plugin":"p","path":"presets/a.wav","sha256":")" +
                                                     base::sha256_hex(std::string_view(wave)) + "\"}]}");
    write_text_file(rig.temp.path / "presets" / "a.wav", wave);
    const auto python = base::testing::find_program("python3");
    ASSERT_TRUE(python.has_value());
    ASSERT_EQ(base::testing::run_program(*python, {"-c", "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                                             "z.write(sys.argv[2],'pack.json'); z.write(sys.argv[3],'presets/a.wav'); z.close()",
                                                       rig.temp.path / "sound.zip", rig.temp.path / "list.json",
                                                       rig.temp.path / "presets" / "a.wav"}),
              0);
    {
        const std::string args = R"({"path":)" + json::write_compact((rig.temp.path / "sound.zip").string()) + "}";
        EXPECT_EQ(rig.call("install_sound_pack", args), (Outcome{true, R"({"pack":"Pads","files":1})"}));
        EXPECT_EQ(read_text_file(rig.plugins / "presets" / "a.wav"), wave);
    }

    emit_pack_progress(rig.app, PackProgress{"mixing", "download", 0, 5});
    const auto sent = rig.events.named("plugin-pack-progress");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, R"({"pack":"mixing","phase":"download","done":0,"total":5})");
}

}  // namespace
}  // namespace ortle::desktop::pack_install_test
