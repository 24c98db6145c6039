// The start-up of the plug-in packs in temporary resource and data folders: the one-time move of
// an earlier installation's shipped plug-ins into pack records (complete, with renames that
// fail, with a pack installed already, with a file that cannot move and the retry after it),
// the reinstall offer worked out from plugin-cache.json, and the copy of the shipped plug-ins'
// data folders.

#include "packs/packs_setup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "packs/pack_records.hpp"
#include "recording_slots.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::packs_setup_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::read_text_file;
using testing::write_text_file;

// The shipped folder of an earlier installation: the Debian sets zam-plugins (pack "mixing")
// and dragonfly-reverb (pack "space"), with a file both sets of zam-plugins list, a path that
// climbs out and one with a drive; and an unknown set.
constexpr std::string_view kShippedManifest = R"({"plugins":[
  {"id":"zam-plugins","name":"ZamAudio","kind":"effect","authors":["Damien Zammit"],"licence":"GPL-2.0",
   "licenceFile":"zam-plugins/COPYING","version":"4.1","website":"","source":"",
   "files":[{"path":"zam-plugins/ZamComp-vst.so","sha256":""},{"path":"zam-plugins/ZamGate-vst.so","sha256":""},
            {"path":"zam-plugins/ZamComp-vst.so","sha256":""},{"path":"../outside.so","sha256":""},
            {"path":"C:/Windows/zam.dll","sha256":""}],
   "plugins":["ZamComp","ZamGate"],"layouts":{"ZamComp":"layouts/zamcomp.json"}},
  {"id":"dragonfly-reverb","name":"Dragonfly Reverb","kind":"effect","authors":["Michael Willis"],"licence":"GPL-3.0",
   "licenceFile":"","version":"3.2.8","website":"","source":"",
   "files":[{"path":"dragonfly-reverb/DragonflyHallReverb-vst.so","sha256":""},
            {"path":"dragonfly-reverb/deep/DragonflyRoomReverb-vst.so","sha256":""}],
   "plugins":["Dragonfly Hall Reverb","Dragonfly Room Reverb"]},
  {"id":"not-in-a-pack","name":"Loose","kind":"effect","authors":[],"licence":"","licenceFile":"","version":"",
   "website":"","source":"","files":[{"path":"loose/x.so","sha256":""}]}]})";

// These are the files of kShippedManifest that belong to a pack, each once: the listed plug-ins,
// the licence file and the layout. ZamComp-vst.so stands in the manifest twice but here once, and
// the paths "../outside.so" and "C:/Windows/zam.dll" are left out because they must not be moved.
// dragonfly-reverb has an empty licenceFile, so it adds only its two plug-ins. A file added to a
// pack's set in the manifest has to be added here too, and the rename count of six further down
// has to follow.
const char* const kMovedFiles[] = {"zam-plugins/ZamComp-vst.so", "zam-plugins/ZamGate-vst.so", "zam-plugins/COPYING",
                                   "layouts/zamcomp.json", "dragonfly-reverb/DragonflyHallReverb-vst.so",
                                   "dragonfly-reverb/deep/DragonflyRoomReverb-vst.so"};

// One start of the program in a temporary folder of its own. The order of the members matters:
// places is built from temp.path, and members are initialised in the order they are declared, so
// temp must stay above it.
struct Start {
    TempFolder temp{"packs-setup"};
    testing::RecordingCrashContext crash;
    // The data folder is itself called "Plugins", so a path below it contains a part that looks
    // like an old plug-in folder. The reinstall test relies on this.
    PacksSetupPlaces places{temp.path / "local/Plugins", temp.path / "resources/plugins", temp.path / "roaming"};

    fs::path data() const { return places.data_folder; }
    // shipped_folder is optional and is dereferenced without a check, so shipped() and ship() must
    // not be called once a test has reset it.
    fs::path shipped() const { return *places.shipped_folder; }

    // Besides the files to move, this lays down what the move has to treat differently: a file of
    // a set that is in no pack, the file that "../outside.so" reaches from resources/plugins, and
    // nested folders with nothing in them.
    void ship() const {
        write_text_file(shipped() / "bundled.json", kShippedManifest);
        // Each file holds its own path, so a file that lands under another's name shows up when
        // the contents are compared.
        for (const char* file : kMovedFiles) write_text_file(shipped() / file, std::string("bytes of ") + file);
        write_text_file(shipped() / "loose/x.so", "loose");
        write_text_file(temp.path / "resources/outside.so", "outside");
        fs::create_directories(shipped() / "empty/inner");
    }
    void cache(std::string_view text) const { write_text_file(temp.path / "roaming/plugin-cache.json", text); }
    PacksState state() const { return read_packs_state(data()); }
    std::vector<std::string> record_ids() const {
        std::vector<std::string> ids;
        for (const PackManifest& m : installed_packs(data())) ids.push_back(m.pack);
        return ids;
    }
    std::vector<std::pair<std::string, std::string>> crash_lines() const { return crash.lines(); }
};

TEST(PacksSetup, AFullMoveRecordsEachPackMovesItsFilesOnceAndRenamesTheShippedList) {
    Start s;
    s.ship();
    setup_packs(s.places, s.crash);

    const PacksState state = s.state();
    EXPECT_TRUE(state.migrated);
    // The manifest lists zam-plugins first, so "space" before "mixing" shows that the order does
    // not come from it.
    EXPECT_EQ(state.moved, (std::vector<std::string>{"space", "mixing"}));  // definition order
    EXPECT_TRUE(state.reinstall.empty());
    EXPECT_TRUE(s.crash_lines().empty());
    EXPECT_EQ(s.record_ids(), (std::vector<std::string>{"space", "mixing"}));
    for (const char* file : kMovedFiles) {
        EXPECT_EQ(read_text_file(s.data() / file), std::string("bytes of ") + file) << file;
        EXPECT_FALSE(fs::exists(s.shipped() / file)) << file;
    }
    // What belongs to no pack, and what lies outside, stays; emptied folders go, the folder stays.
    EXPECT_TRUE(fs::exists(s.shipped() / "loose/x.so"));
    EXPECT_TRUE(fs::exists(s.temp.path / "resources/outside.so"));
    EXPECT_FALSE(fs::exists(s.shipped() / "zam-plugins"));
    EXPECT_FALSE(fs::exists(s.shipped() / "empty"));
    EXPECT_FALSE(fs::exists(s.shipped() / "bundled.json"));
    EXPECT_TRUE(fs::is_regular_file(s.shipped() / "bundled.json.moved-to-packs"));

    const auto records = installed_packs(s.data());
    // An assertion that stops the test, because records[1] is read next. Index 1 is "mixing" for
    // the same reason of order.
    ASSERT_EQ(records.size(), 2u);
    const PackManifest& mixing = records[1];
    EXPECT_EQ(mixing.format, 1u);
    EXPECT_EQ(mixing.name, "Mixing & Mastering");
    // The record of a moved pack carries a fixed text as its version, not the 4.1 of its set.
    EXPECT_EQ(mixing.version, "earlier Tunvale");
    EXPECT_EQ(mixing.platform, "linux");
    ASSERT_EQ(mixing.sets.size(), 1u);
    EXPECT_EQ(mixing.sets[0].id, "zam-plugins");
    EXPECT_TRUE(mixing.links.empty());
    // The data folder's bundled.json lists the moved sets, in pack order.
    const auto rebuilt = read_bundled_json(s.data());
    ASSERT_TRUE(rebuilt) << rebuilt.error();
    // Two of the manifest's three sets: "not-in-a-pack" stays behind and is not listed in the data
    // folder.
    ASSERT_EQ(rebuilt->plugins.size(), 2u);
    EXPECT_EQ(rebuilt->plugins[0].id, "dragonfly-reverb");

    // Once migrated, nothing is read or written again.
    const std::string stored = read_text_file(s.data() / "packs-state.json");
    // Everything a second migration could act on is put back: the shipped list, a cache entry
    // whose file is gone, and a data folder without pack records. Only the stored migrated flag
    // can now hold setup_packs back. If it were ignored, the list would be renamed again or the
    // state would change.
    write_text_file(s.shipped() / "bundled.json", kShippedManifest);
    s.cache(R"({"files":[{"path":"/old/plugins/zam-plugins/ZamComp-vst.so"}]})");
    fs::remove_all(s.data() / "packs");
    setup_packs(s.places, s.crash);
    EXPECT_EQ(read_text_file(s.data() / "packs-state.json"), stored);
    EXPECT_TRUE(fs::exists(s.shipped() / "bundled.json"));
    EXPECT_TRUE(s.record_ids().empty());
}

TEST(PacksSetup, RenamesThatFailAreCopiesAndDeletes) {
    Start s;
    s.ship();
    int renames = 0;
    setup_packs(s.places, s.crash, [&](const fs::path&, const fs::path&, std::error_code& ec) {
        ++renames;
        ec = std::make_error_code(std::errc::cross_device_link);
    });
    // Six is the length of kMovedFiles; a seventh call would mean that the repeated ZamComp entry
    // was tried again.
    EXPECT_EQ(renames, 6);  // each listed file once
    EXPECT_TRUE(s.state().migrated);
    EXPECT_EQ(s.state().moved, (std::vector<std::string>{"space", "mixing"}));
    for (const char* file : kMovedFiles) {
        EXPECT_EQ(read_text_file(s.data() / file), std::string("bytes of ") + file) << file;
        EXPECT_FALSE(fs::exists(s.shipped() / file)) << file;
    }
    // A rename that fails is no error as long as the copy succeeds, so nothing is reported.
    EXPECT_TRUE(s.crash_lines().empty());
}

TEST(PacksSetup, AnInstalledPackGetsNoNewRecordAndItsFilesStay) {
    Start s;
    s.ship();
    PackManifest installed;
    installed.format = 1;
    installed.pack = "mixing";
    installed.name = "Mixing & Mastering";
    installed.version = "2.0";
    installed.platform = "linux";
    // This call stores the record in the data folder; installed_packs finds it there further down.
    // It has to come before setup_packs, which then sees the pack as installed.
    ASSERT_TRUE(pack_manifest_json(s.data(), installed));
    setup_packs(s.places, s.crash);
    // moved names only the packs this start has moved, not one that was already installed.
    EXPECT_EQ(s.state().moved, std::vector<std::string>{"space"});
    // Still 2.0: the existing record is not replaced by one with the version text of a moved pack.
    EXPECT_EQ(installed_packs(s.data())[1].version, "2.0");
    EXPECT_TRUE(fs::exists(s.shipped() / "zam-plugins/ZamComp-vst.so"));
    EXPECT_FALSE(fs::exists(s.data() / "zam-plugins"));
    // A pack passed over because it is installed does not hold the migration open, so the list is
    // renamed although the zam-plugins files are still beside it.
    EXPECT_TRUE(fs::exists(s.shipped() / "bundled.json.moved-to-packs"));
}

TEST(PacksSetup, AFileThatCannotMoveLeavesItsPackUnrecordedAndTheNextStartRetries) {
    Start s;
    s.ship();
    // A file where the zam-plugins folder would go: that pack's files cannot move.
    write_text_file(s.data() / "zam-plugins", "in the way");
    setup_packs(s.places, s.crash);
    PacksState state = s.state();
    // The flag stays false while a file is left to move; this is what lets the next start try
    // again.
    EXPECT_FALSE(state.migrated);
    EXPECT_EQ(state.moved, std::vector<std::string>{"space"});
    // No record for "mixing", although its layout did move: a pack is recorded only when its files
    // are all in place.
    EXPECT_EQ(s.record_ids(), std::vector<std::string>{"space"});
    EXPECT_TRUE(fs::exists(s.shipped() / "bundled.json"));  // keeps its name
    EXPECT_TRUE(fs::exists(s.shipped() / "zam-plugins/ZamComp-vst.so"));
    EXPECT_FALSE(fs::exists(s.shipped() / "dragonfly-reverb"));
    ASSERT_EQ(s.crash_lines().size(), 1u);
    EXPECT_EQ(s.crash_lines()[0].first, "plugin packs");
    // The three are ZamComp, ZamGate and COPYING, which would all go below zam-plugins; the layout
    // goes to another folder and is not counted. Only the beginning is compared because the rest
    // is the error text of the system.
    EXPECT_TRUE(s.crash_lines()[0].second.starts_with("moved 1 packs; 3 files couldn't move, first zam-plugins/ZamComp-vst.so: "))
        << s.crash_lines()[0].second;
    // The layout, which could move, is in place; the next run passes over it.
    EXPECT_TRUE(fs::exists(s.data() / "layouts/zamcomp.json"));

    fs::remove(s.data() / "zam-plugins");
    // This run finds a mixed picture: the dragonfly-reverb files and the layout are already in the
    // data folder and gone from the shipped one, and only the three others are left. Files that
    // are missing at the source but present at the target must not count as failures.
    setup_packs(s.places, s.crash);
    state = s.state();
    EXPECT_TRUE(state.migrated);
    // The list adds up over the starts. This run moved only "mixing", yet "space" from the first
    // one is kept, and the order is still that of the definitions.
    EXPECT_EQ(state.moved, (std::vector<std::string>{"space", "mixing"}));
    EXPECT_EQ(s.record_ids(), (std::vector<std::string>{"space", "mixing"}));
    for (const char* file : kMovedFiles) EXPECT_TRUE(fs::exists(s.data() / file)) << file;
    EXPECT_TRUE(fs::exists(s.shipped() / "bundled.json.moved-to-packs"));
    // The recorder is shared by both runs, so one line in all means that the second added none.
    EXPECT_EQ(s.crash_lines().size(), 1u);
}

TEST(PacksSetup, WithoutShippedPluginsTheReinstallListComesFromTheCache) {
    Start s;
    fs::create_directories(s.shipped());
    write_text_file(s.shipped() / "zam-plugins/ZamComp-vst.so", "still here");
    write_text_file(s.temp.path / "elsewhere/plugins/dragonfly-reverb/x.so", "still here");
    const std::string data = s.data().string();
    // The first entry is the one that yields "space". Its doubled backslashes are JSON escapes, so
    // the path read is D:\Old\PLUGINS\dragonfly-reverb\..., which has to be split at backslashes
    // and compared without regard to case. The second entry names the same set but its file still
    // exists, so it does not count.
    s.cache(R"({"files":[
        {"path":"D:\\Old\\PLUGINS\\dragonfly-reverb\\Dragonfly Hall Reverb.dll","plugins":[]},
        {"path":")" + s.temp.path.string() + R"(/elsewhere/plugins/dragonfly-reverb/x.so"},
        {"path":")" + data + R"(/plugins/zam-plugins/gone.so"},
        {"path":")" + s.shipped().string() + R"(/zam-plugins/ZamComp-vst.so"},
        {"path":"/old/plugins"},
        {"path":{"path":"/old/Plugins/zam-plugins/a.so"}},
        {"deep":[{"path":"/old/Plugins/surge-xt/Surge XT.vst3"}]}]})");
    setup_packs(s.places, s.crash);
    PacksState state = s.state();
    // With no shipped list there is nothing to move, and the migration is complete at once.
    EXPECT_TRUE(state.migrated);
    EXPECT_TRUE(state.moved.empty());
    // The shipped folder's path counts though it exists; the path inside the data folder never does.
    EXPECT_EQ(state.reinstall, (std::vector<std::string>{"space", "mixing"}));

    const PacksSetupPlaces places = s.places;
    // The path would mean "mixing", but without definitions there is no pack to match it to.
    EXPECT_EQ(packs_used_before({"/x/plugins/zam-plugins/a.so"}, {}, places), std::vector<std::string>{});
    auto definitions = builtin_pack_definitions();
    // The lambda below dereferences definitions, so the test has to stop here if they cannot be
    // read.
    ASSERT_TRUE(definitions);
    const auto used = [&](std::string path) { return packs_used_before({std::move(path)}, *definitions, places); };
    EXPECT_EQ(used("/x/Plugins/zam-plugins/a.so"), std::vector<std::string>{"mixing"});
    EXPECT_EQ(used("/x/pLuGiNs/ZAM-PLUGINS/a.so"), std::vector<std::string>{"mixing"});
    EXPECT_TRUE(used("/x/zam-plugins/plugins").empty());  // "plugins" as the last part marks nothing
    // Parts of a path are compared whole: "plugins-old" is not "plugins".
    EXPECT_TRUE(used("/x/plugins-old/zam-plugins/a.so").empty());
    EXPECT_TRUE(used(s.temp.path.string() + "/elsewhere/plugins/dragonfly-reverb/x.so").empty());  // still there

    // An installed pack is not offered; the dismissal is kept.
    Start t;
    // migrated keeps its default here, so setup_packs still does its work and has to carry the
    // dismissal over into the state it writes.
    PacksState before;
    before.reinstall_dismissed = true;
    ASSERT_TRUE(write_packs_state(t.data(), before));
    PackManifest installed;
    installed.format = 1;
    installed.pack = "mixing";
    installed.platform = "linux";
    ASSERT_TRUE(pack_manifest_json(t.data(), installed));
    t.cache(R"([{"path":"/old/plugins/zam-plugins/a.so"},{"path":"/old/plugins/dragonfly-reverb/b.so"}])");
    t.places.shipped_folder.reset();  // no resource folder: no move, the offer still made
    setup_packs(t.places, t.crash);
    EXPECT_EQ(t.state().reinstall, std::vector<std::string>{"space"});
    EXPECT_TRUE(t.state().reinstall_dismissed);
    EXPECT_TRUE(t.state().migrated);
}

TEST(PacksSetup, ACacheThatIsNotJsonAndAStateThatCannotBeWritten) {
    Start s;
    s.cache("{not json");
    setup_packs(s.places, s.crash);
    // An unreadable cache counts as no plug-ins used before. It must not keep the migration open,
    // or each start would begin it again.
    EXPECT_TRUE(s.state().migrated);
    EXPECT_TRUE(s.state().reinstall.empty());

    Start t;
    // The folder blocks reading as well as writing, so the state read back below consists of
    // defaults, with migrated false.
    fs::create_directories(t.data() / "packs-state.json");  // a folder where the file goes
    setup_packs(t.places, t.crash);
    ASSERT_EQ(t.crash_lines().size(), 1u);
    EXPECT_EQ(t.crash_lines()[0].first, "plugin packs");
    EXPECT_FALSE(t.state().migrated);
}

// ---- the shipped plug-ins' data folders

struct DataCopy {
    TempFolder temp{"app-data"};
    fs::path shipped() const { return temp.path / "shipped"; }
    fs::path roaming() const { return temp.path / "roaming"; }
    // Builds a set with just a name and its folder pairs. The name is what the lines in copied and
    // failed begin with.
    static BundledPlugin set(std::string name, std::vector<AppDataCopy> items) {
        BundledPlugin s;
        s.name = std::move(name);
        s.app_data = std::move(items);
        return s;
    }
};

TEST(ShippedAppData, FoldersAreCopiedOnceUnderATemporaryNameAndNeverOverAnythingThere) {
    DataCopy d;
    write_text_file(d.shipped() / "data/surge/patches/a.fxp", "patch");
    write_text_file(d.shipped() / "data/surge/skins/b.svg", "skin");
    write_text_file(d.shipped() / "data/dexed/cart.syx", "cart");
    write_text_file(d.shipped() / "data/odin/o.txt", "odin");
    // An empty folder blocks the copy like a full one: the test is whether the target exists, not
    // what it holds.
    fs::create_directories(d.roaming() / "Dexed");  // there already, even empty
    write_text_file(d.roaming() / "Odin2.tunvale-copying/stale.txt", "left by a cut-short copy");
    const std::vector<BundledPlugin> sets = {
        DataCopy::set("Surge XT", {{"data/surge", "Surge XT"}, {"data/none", "Nothing"}}),
        DataCopy::set("Dexed", {{"data/dexed", "Dexed"}}),
        DataCopy::set("Odin 2", {{"data/odin", "Odin2.data"}}),
    };
    const AppDataCopies done = copy_shipped_app_data(d.shipped(), sets, d.roaming());
    // Two of the four pairs appear. "data/none" does not exist in the shipped folder and "Dexed"
    // has a target already; both are passed over without a failed line.
    EXPECT_EQ(done.copied, (std::vector<std::string>{"Surge XT: " + (d.roaming() / "Surge XT").string(),
                                                     "Odin 2: " + (d.roaming() / "Odin2.data").string()}));
    EXPECT_TRUE(done.failed.empty());
    EXPECT_EQ(read_text_file(d.roaming() / "Surge XT/patches/a.fxp"), "patch");
    EXPECT_EQ(read_text_file(d.roaming() / "Surge XT/skins/b.svg"), "skin");
    EXPECT_FALSE(fs::exists(d.roaming() / "Nothing"));
    EXPECT_TRUE(fs::is_empty(d.roaming() / "Dexed"));
    // The temporary of "Odin2.data" is "Odin2.tunvale-copying": what an earlier copy left is gone.
    EXPECT_EQ(read_text_file(d.roaming() / "Odin2.data/o.txt"), "odin");
    EXPECT_FALSE(fs::exists(d.roaming() / "Odin2.data/stale.txt"));
    EXPECT_FALSE(fs::exists(d.roaming() / "Odin2.tunvale-copying"));

    // A second run copies nothing.
    write_text_file(d.shipped() / "data/surge/patches/new.fxp", "new");
    // The target from the first run now counts as being there, so even a file added to the shipped
    // folder since then does not reach it.
    EXPECT_TRUE(copy_shipped_app_data(d.shipped(), sets, d.roaming()).copied.empty());
    EXPECT_FALSE(fs::exists(d.roaming() / "Surge XT/patches/new.fxp"));
}

TEST(ShippedAppData, PathsOutsideTheirFoldersAndFailedCopiesAreFailedLines) {
    DataCopy d;
    write_text_file(d.shipped() / "data/ok/a.txt", "a");
    write_text_file(d.shipped() / "data/linked/a.txt", "a");
    // The link lies inside a folder that is otherwise fine to copy, so it is found only while
    // going through the contents.
    fs::create_symlink("/etc", d.shipped() / "data/linked/etc");
    const std::vector<BundledPlugin> sets = {
        DataCopy::set("Climb", {{"data/ok", "../escaped"}, {"data/ok", "/tmp/absolute"}, {"../../etc", "Etc"}}),
        DataCopy::set("Linked", {{"data/linked", "Linked"}}),
    };
    const AppDataCopies done = copy_shipped_app_data(d.shipped(), sets, d.roaming());
    EXPECT_TRUE(done.copied.empty());
    // Three lines from "Climb" and one from "Linked". The third pair of "Climb" has its bad path
    // on the source side, so both sides are checked, and each line names the path that was
    // refused.
    ASSERT_EQ(done.failed.size(), 4u);
    EXPECT_EQ(done.failed[0], "Climb: ../escaped is outside the folder");
    EXPECT_EQ(done.failed[1], "Climb: /tmp/absolute is outside the folder");
    EXPECT_EQ(done.failed[2], "Climb: ../../etc is outside the folder");
    EXPECT_TRUE(done.failed[3].starts_with("Linked: ")) << done.failed[3];
    EXPECT_NE(done.failed[3].find("is a link"), std::string::npos) << done.failed[3];
    EXPECT_FALSE(fs::exists(d.temp.path / "escaped"));
    EXPECT_FALSE(fs::exists(d.roaming() / "Linked"));
    // Neither the target nor the temporary is left after a failed copy. A half-filled target would
    // count as being there on the next run and would never be completed.
    EXPECT_FALSE(fs::exists(d.roaming() / "Linked.tunvale-copying"));

    // The thread's body records each failure as "bundled", the last one kept last.
    write_text_file(d.shipped() / "bundled.json", R"({"plugins":[
        {"id":"x","name":"Climb","kind":"","authors":[],"licence":"","licenceFile":"","version":"","website":"",
         "source":"","files":[],"appData":[{"from":"data/ok","to":"../up"},{"from":"data/ok","to":"Fine"}]}]})");
    testing::RecordingCrashContext crash;
    // The body is called directly on the test's own thread, so its lines can be read as soon as it
    // returns.
    shipped_app_data_thread(d.shipped(), d.roaming(), crash);
    // The refused "../up" does not stop the pair after it: "Fine" is copied, and a copy that
    // succeeds adds no line here.
    EXPECT_EQ(crash.lines(), (std::vector<std::pair<std::string, std::string>>{
                                 {"bundled", "Climb: ../up is outside the folder"}}));
    EXPECT_TRUE(fs::exists(d.roaming() / "Fine/a.txt"));
    // No readable bundled.json: nothing happens.
    testing::RecordingCrashContext none;
    shipped_app_data_thread(d.temp.path / "nowhere", d.roaming(), none);
    EXPECT_TRUE(none.lines().empty());
}

}  // namespace
}  // namespace ortle::desktop::packs_setup_test
