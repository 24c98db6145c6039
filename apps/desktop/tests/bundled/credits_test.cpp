// The credits of the shipped plug-in sets: the two placement tables, the byline, the credit
// records, and bundled_credits on a bundled.json of Debian's zam-plugins and dragonfly-reverb
// (their LV2 bundles and copyright files) with its order and its file checks.

#include "bundled/credits.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ortle/base/sha256.hpp"
#include "ortle/json/write/writer.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::credits_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::read_text_file;
using testing::write_text_file;

// A plug-in is placed in three steps: by its own row within its set, else by the row of the set,
// else by the default of Effects and Other with empty texts. Nothing is reported when a step finds
// no row, so a misspelt name quietly gets the wider placement.
TEST(CreditTables, SetsAndPluginsArePlacedByExactMatchesWithTheSetAsFallback) {
    EXPECT_EQ(set_placement("surge-xt").group, "Synths");
    EXPECT_EQ(set_placement("chow-multitool").section, "Utilities");
    const Placement none = set_placement("Surge-XT");  // case-sensitive: no row
    EXPECT_EQ(none.section, "Effects");
    EXPECT_EQ(none.group, "Other");
    EXPECT_EQ(none.blurb, "");
    EXPECT_EQ(none.description, "");
    EXPECT_EQ(set_placement("sfizz").description,
              "Plays SFZ sample instruments, standing in for Sampler / Sampler. sfizz-multi is its multi-output build.");

    // The result has one entry per name given, in the same order, whether or not a name has a row.
    // The first two names here have rows of their own and the third has none.
    const auto dragonfly =
        make_credit_plugins("dragonfly-reverb", {"Dragonfly Hall Reverb", "Dragonfly Early Reflections", "Other Verb"});
    ASSERT_EQ(dragonfly.size(), 3u);
    EXPECT_EQ(dragonfly[0].blurb, "Hall reverb");
    EXPECT_EQ(dragonfly[1].description,
              "Early reflections only, one of the four Dragonfly reverbs (Reverb, Hybrid Reverb / ChromaVerb, SilverVerb).");
    EXPECT_EQ(dragonfly[2].blurb, "Hall, room, plate and early-reflection reverbs");  // the set's own row

    // "zamcomp" differs from "ZamComp" only by case and so falls back to the set's row, while its
    // neighbours keep theirs.
    const auto zam = make_credit_plugins("zam-plugins", {"ZamComp", "zamcomp", "ZamHeadX2", "ZamGrains"});
    EXPECT_EQ(zam[0], (CreditPlugin{"ZamComp", "Effects", "Dynamics", "Compressor (mono)",
                                    "A mono compressor from the ZamAudio set (Compressor / Compressor)."}));
    EXPECT_EQ(zam[1].blurb, "Compressors, gates, EQs, delays and more");  // names compare exactly
    // A plug-in's row can leave the section of its set: zam-plugins as a whole is under Effects,
    // this one under Utilities.
    EXPECT_EQ(zam[2].section, "Utilities");
    EXPECT_EQ(zam[2].description, "A stereo tool for listening on headphones, from the ZamAudio set.");
    EXPECT_EQ(zam[3].description, "A granular effect from the ZamAudio set.");
    // A plug-in of a set without plug-in rows carries the set's placement; an unknown set the default.
    EXPECT_EQ(make_credit_plugins("surge-xt", {"Surge XT"})[0].blurb, "Hybrid wavetable and analog synth");
    // Even without any row the plug-in's own name is kept, so it can still be listed.
    EXPECT_EQ(make_credit_plugins("nope", {"X"})[0], (CreditPlugin{"X", "Effects", "Other", "", ""}));
    // The row for ZamComp belongs to zam-plugins only.
    EXPECT_EQ(make_credit_plugins("surge-xt", {"ZamComp"})[0].group, "Synths");
}

// Every row of the two tables: placement texts exactly, and each description naming the devices
// it stands in for where its sentence says so.
TEST(CreditTables, EveryRowHoldsItsPlacementAndItsDeviceList) {
    // The expected texts are written out here a second time instead of being taken from the
    // tables, so a changed word in either place fails the test. Changing a placement means
    // changing both.
    struct SetRow {
        const char* id;
        const char* section;
        const char* group;
        const char* blurb;
        // Holds just the devices; the words before them and the full stop after them are added in
        // the check.
        const char* stands_in_for;
    };
    const SetRow sets[] = {
        {"surge-xt", "Instruments", "Synths", "Hybrid wavetable and analog synth", "Wavetable, Analog / Retro Synth and Alchemy"},
        {"dexed", "Instruments", "Synths", "Classic FM synth", "Operator / EFM1"},
        {"ob-xf", "Instruments", "Synths", "Analog polysynth", "Analog, Drift / ES2 and Retro Synth"},
        {"monique", "Instruments", "Synths", "Monosynth", "Analog / ES1"},
        {"odin2", "Instruments", "Synths", "Analog / hybrid synth", "Analog / ES2"},
        {"jc303", "Instruments", "Synths", "Acid bass synth", "Analog / ES1 (acid bass)"},
        {"six-sines", "Instruments", "Synths", "Modern FM synth", "Operator / EFM1"},
        {"vaporizer2", "Instruments", "Synths", "Big hybrid wavetable synth, sounds included", "Meld, Wavetable / Alchemy"},
        {"ripplerx", "Instruments", "Physical modelling", "Physical modelling: mallets and strings", "Collision, Tension / Sculpture"},
        {"openwurli", "Instruments", "Keys", "Electric piano", "Electric / Vintage Electric Piano"},
        {"shortcircuit-xt", "Instruments", "Samplers", "Sampler", "Simpler, Sampler / Quick Sampler, Sampler"},
        {"sfizz", "Instruments", "Samplers", "SFZ instrument player", "Sampler / Sampler"},
        {"cardinal", "Instruments", "Modular", "Modular synth with over 1,000 modules", "Max for Live / Modular Synth"},
        {"chow-kick", "Instruments", "Drums", "Kick drum synth", "Drum Rack voices / Drum Machine Designer, Ultrabeat"},
        {"stochas", "Utilities", "MIDI tools", "Step sequencer and arpeggiator", "Arpeggiator, Random / Step Sequencer"},
        {"surge-xt-effects", "Effects", "Modulation", "Thirty synth effects, vocoder among them", "Chorus-Ensemble, Phaser-Flanger, Vocoder / Ensemble, Ringshifter, EVOC 20"},
        {"dragonfly-reverb", "Effects", "Reverb", "Hall, room, plate and early-reflection reverbs", "Reverb, Hybrid Reverb / ChromaVerb, SilverVerb"},
        {"cloudreverb", "Effects", "Reverb", "Big ambient reverb", "Hybrid Reverb / ChromaVerb"},
        {"reevr", "Effects", "Reverb", "Convolution reverb", "Hybrid Reverb / Space Designer"},
        {"zam-plugins", "Effects", "Dynamics", "Compressors, gates, EQs, delays and more", "Compressor, Multiband Dynamics, Gate, EQ Eight, Limiter / Multipressor, Noise Gate, Linear Phase EQ"},
        {"wolf-shaper", "Effects", "Distortion & Saturation", "Waveshaper", "Roar, Saturator / Distortion"},
        {"chow-tape", "Effects", "Distortion & Saturation", "Tape machine model", "Saturator, Roar / Tape Delay"},
        {"chow-centaur", "Effects", "Amp & Pedal", "Overdrive pedal model", "Overdrive, Pedal / Pedalboard"},
        {"byod", "Effects", "Amp & Pedal", "Pedalboard: build your own distortion", "Pedal, Amp / Pedalboard, Amp Designer"},
        {"nam", "Effects", "Amp & Pedal", "Captures of real amps", "Amp / Amp Designer"},
        {"proteus", "Effects", "Amp & Pedal", "Captured amps and pedals", "Amp / Amp Designer"},
        {"qdelay", "Effects", "Delay", "Modulated delay", "Delay, Echo / Delay Designer"},
        {"chow-matrix", "Effects", "Delay", "Delay tree", "Delay, Filter Delay / Delay Designer"},
        {"gate12", "Effects", "Rhythmic", "Rhythmic gate", "Gated Delay, Auto Pan-Tremolo / Step FX, Tremolo"},
        {"time12", "Effects", "Rhythmic", "Beat repeater", "Beat Repeat / Beat Breaker"},
        {"filtr", "Effects", "EQ & Filter", "Envelope filter", "Auto Filter / AutoFilter"},
        {"js-inflator", "Effects", "Dynamics", "Loudness inflator", "Limiter, Color Limiter / Adaptive Limiter"},
        {"airwindows", "Utilities", "Collections", "About five hundred small, classic effects in one plugin", "Glue Compressor, Saturator, EQ, Utility / Channel EQ, Compressor, Exciter"},
        {"chow-multitool", "Utilities", "Tools", "EQ, band split, wave shaper and signal generator", "EQ Eight, Utility / Channel EQ, Gain"},
    };
    // The count catches a row lost from this list, which the loop alone would pass over in
    // silence. A set added to the list needs the number raised too.
    ASSERT_EQ(std::size(sets), 34u);
    for (const SetRow& row : sets) {
        // Adds the id to each failure message; without it a failed text in the loop wouldn't tell
        // which row it belongs to.
        SCOPED_TRACE(row.id);
        const Placement p = set_placement(row.id);
        EXPECT_EQ(p.section, row.section);
        EXPECT_EQ(p.group, row.group);
        EXPECT_EQ(p.blurb, row.blurb);
        // The words in front and the full stop behind pin both ends of the device list. For
        // monique the text sought ends in "Analog / ES1.", which the longer "Analog / ES1 (acid
        // bass)." of jc303 would not satisfy.
        EXPECT_NE(p.description.find(std::string(" standing in for ") + row.stands_in_for + "."), std::string_view::npos)
            << p.description;
    }
    // Carries the set as well as the name, since a row counts only within its own set.
    struct PluginRow {
        const char* set;
        const char* name;
        const char* section;
        const char* group;
        const char* blurb;
        const char* stands_in_for;  // empty: the description names none
    };
    const PluginRow plugins[] = {
        {"dragonfly-reverb", "Dragonfly Hall Reverb", "Effects", "Reverb", "Hall reverb", "Reverb, Hybrid Reverb / ChromaVerb, SilverVerb"},
        {"dragonfly-reverb", "Dragonfly Room Reverb", "Effects", "Reverb", "Room reverb", "Reverb, Hybrid Reverb / ChromaVerb, SilverVerb"},
        {"dragonfly-reverb", "Dragonfly Plate Reverb", "Effects", "Reverb", "Plate reverb", "Reverb, Hybrid Reverb / ChromaVerb, SilverVerb"},
        {"dragonfly-reverb", "Dragonfly Early Reflections", "Effects", "Reverb", "Early reflections", "Reverb, Hybrid Reverb / ChromaVerb, SilverVerb"},
        {"zam-plugins", "ZamComp", "Effects", "Dynamics", "Compressor (mono)", "Compressor / Compressor"},
        {"zam-plugins", "ZamCompX2", "Effects", "Dynamics", "Compressor (stereo)", "Compressor / Compressor"},
        {"zam-plugins", "ZaMultiComp", "Effects", "Dynamics", "Multiband compressor (mono)", "Multiband Dynamics / Multipressor"},
        {"zam-plugins", "ZaMultiCompX2", "Effects", "Dynamics", "Multiband compressor (stereo)", "Multiband Dynamics / Multipressor"},
        {"zam-plugins", "ZaMaximX2", "Effects", "Dynamics", "Maximiser / limiter", "Limiter / Adaptive Limiter"},
        {"zam-plugins", "ZamGate", "Effects", "Dynamics", "Noise gate (mono)", "Gate / Noise Gate"},
        {"zam-plugins", "ZamGateX2", "Effects", "Dynamics", "Noise gate (stereo)", "Gate / Noise Gate"},
        {"zam-plugins", "ZamEQ2", "Effects", "EQ & Filter", "Parametric EQ", "EQ Eight / Channel EQ"},
        {"zam-plugins", "ZamGEQ31", "Effects", "EQ & Filter", "31-band graphic EQ", "EQ Eight / Channel EQ"},
        {"zam-plugins", "ZamDynamicEQ", "Effects", "EQ & Filter", "Dynamic EQ", "EQ Eight, Multiband Dynamics / Multipressor"},
        {"zam-plugins", "ZamDelay", "Effects", "Delay", "Delay", "Delay / Delay Designer"},
        {"zam-plugins", "ZamEcho", "Effects", "Delay", "Echo", "Echo / Delay Designer"},
        {"zam-plugins", "ZamGrains", "Effects", "Delay", "Granular effect", ""},
        {"zam-plugins", "ZamVerb", "Effects", "Reverb", "Reverb", "Reverb / SilverVerb"},
        {"zam-plugins", "ZamTube", "Effects", "Distortion & Saturation", "Tube stage", "Saturator / Distortion"},
        {"zam-plugins", "ZamAutoSat", "Effects", "Distortion & Saturation", "Automatic saturation", "Saturator / Distortion"},
        {"zam-plugins", "ZamHeadX2", "Utilities", "Monitoring", "Stereo tool for headphones", ""},
        {"zam-plugins", "ZamNoise", "Utilities", "Restoration", "Noise removal", ""},
        {"zam-plugins", "ZamPhono", "Utilities", "Tools", "Phono equalisation", ""},
    };
    // Four rows for dragonfly-reverb and nineteen for zam-plugins; as with the sets, the number
    // guards this list against a lost row.
    ASSERT_EQ(std::size(plugins), 23u);
    for (const PluginRow& row : plugins) {
        SCOPED_TRACE(row.name);
        // One name at a time, so the row is judged by itself. at(0) throws on an empty result,
        // which fails the test where plain indexing would be undefined.
        const CreditPlugin p = make_credit_plugins(row.set, {row.name}).at(0);
        EXPECT_EQ(p.section, row.section);
        EXPECT_EQ(p.group, row.group);
        EXPECT_EQ(p.blurb, row.blurb);
        // The string_view makes this a comparison of characters; two `const char*` would be
        // compared by address.
        const std::string_view from = std::string_view(row.set) == "zam-plugins" ? "from the ZamAudio set"
                                                                                 : "one of the four Dragonfly reverbs";
        EXPECT_NE(p.description.find(from), std::string::npos) << p.description;
        // Devices stand in brackets at the very end: ZamDelay must close with "(Delay / Delay
        // Designer).". A row that names none, such as ZamGrains, must end directly after the set's
        // phrase, so a list added to its description would fail here.
        if (*row.stands_in_for != 0)
            EXPECT_TRUE(p.description.ends_with(std::string("(") + row.stands_in_for + ").")) << p.description;
        else
            EXPECT_TRUE(p.description.ends_with(std::string(from) + ".")) << p.description;
    }
}

// There is no comma before the final "and", so two names have no comma at all. The program's own
// plug-ins are joined differently, with commas throughout, so the two bylines can't share one
// function as they stand.
TEST(CreditTables, TheBylineJoinsWithCommasAndAFinalAnd) {
    // No authors give an empty text, not a lone "and"; the manifest does allow a set with an empty
    // author list.
    EXPECT_EQ(credit_byline({}), "");
    EXPECT_EQ(credit_byline({"Damien Zammit"}), "Damien Zammit");
    EXPECT_EQ(credit_byline({"A", "B"}), "A and B");
    EXPECT_EQ(credit_byline({"A", "B", "C"}), "A, B and C");
    EXPECT_EQ(credit_byline({"A", "B", "C", "D"}), "A, B, C and D");
}

TEST(CreditTables, ACreditCopiesTheRecordAndReadsItsLicenceText) {
    TempFolder temp("credit");
    // Writing this file also leaves a folder named "licences", which the list of failing paths
    // below relies on.
    write_text_file(temp.path / "licences/zam.txt", "GPL-2+");
    BundledPlugin set;
    set.id = "zam-plugins";
    set.name = "ZamAudio";
    set.kind = "effect";
    set.authors = {"Damien Zammit", "Zamaudio"};
    set.licence = "GPL-2.0-or-later";
    set.licence_file = "licences/zam.txt";
    set.version = "4.1";
    set.website = "https://www.zamaudio.com";
    set.source = "https://github.com/zamaudio/zam-plugins";
    set.stands_for = "Compressor";
    set.plugins = {"ZamComp"};
    // The second argument is the folder that `licence_file` is relative to. The record itself
    // holds no text, only this path, so the text is read while the credit is made.
    BundledCredit credit = make_plugin_credit(set, temp.path);
    EXPECT_EQ(credit.by, "Damien Zammit and Zamaudio");
    EXPECT_EQ(credit.licence_text, "GPL-2+");
    // Section and group are not in the record; they are looked up in the set table by the id
    // "zam-plugins".
    EXPECT_EQ(credit.section, "Effects");
    EXPECT_EQ(credit.group, "Dynamics");
    // `donate` is optional, so "no link" is a state of its own and not an empty text.
    EXPECT_FALSE(credit.donate);
    ASSERT_EQ(credit.plugins.size(), 1u);
    const std::string json = json::write_compact(credit);
    // The exact start fixes the order of the keys and shows that the licence text is placed next
    // to the licence name.
    EXPECT_TRUE(json.starts_with(R"({"id":"zam-plugins","name":"ZamAudio","kind":"effect","by":"Damien Zammit and Zamaudio",)"
                                 R"("licence":"GPL-2.0-or-later","licenceText":"GPL-2+","version":"4.1",)"))
        << json;
    // An unset donation link is written as null and keeps its key, so readers of the JSON find the
    // same keys for each set.
    EXPECT_NE(json.find(R"("donate":null,"standsFor":"Compressor","section":"Effects")"), std::string::npos) << json;

    // A file that is gone, a folder, no path and a path that climbs out of the folder all give an
    // empty text. The credit is still made in each case, since a missing licence text must not
    // hide the set.
    for (const char* missing : {"licences/gone.txt", "licences", "", "../zam.txt"}) {
        set.licence_file = missing;
        EXPECT_EQ(make_plugin_credit(set, temp.path).licence_text, "") << missing;
    }
    // The same record is used again, and its licence path is still the last one from the loop;
    // only the link and the plug-in list matter from here on.
    set.donate = "https://donate";
    // A set may name no plug-ins. Its own placement doesn't depend on them, so the credit stands
    // with an empty list.
    set.plugins.clear();
    credit = make_plugin_credit(set, temp.path);
    EXPECT_EQ(credit.donate, "https://donate");
    EXPECT_TRUE(credit.plugins.empty());
}

// A manifest folder with Debian's zam-plugins and dragonfly-reverb LV2 bundles copied in and
// their copyright files as licence texts; three more sets for the order.
struct DebianSets {
    TempFolder temp{"credits-debian"};
    std::string zam_digest;

    // One bundle from each package answers for the rest, although write() also copies ZamGate and
    // DragonflyRoomReverb. The tests ask this first, because the copies throw when a source path
    // is missing.
    static bool available() {
        return fs::exists("/usr/lib/lv2/ZamComp.lv2") && fs::exists("/usr/lib/lv2/DragonflyHallReverb.lv2") &&
               fs::exists("/usr/share/doc/zam-plugins/copyright") &&
               fs::exists("/usr/share/doc/dragonfly-reverb-lv2/copyright");
    }

    void copy_bundle(const std::string& name) const {
        // fs::copy makes the bundle's own folder but not the ones above it. Creating `lv2` again
        // for the next bundle is harmless.
        fs::create_directories(temp.path / "lv2");
        fs::copy("/usr/lib/lv2/" + name, temp.path / "lv2" / name, fs::copy_options::recursive);
    }

    // The files of a copied bundle as manifest entries with their digests.
    std::string files_of(const std::string& name) const {
        std::vector<std::string> paths;
        // The digests are taken from the copies at the moment the manifest is written. A test that
        // changes or removes a copy afterwards therefore gets a mismatch or a missing file.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path / "lv2" / name))
            if (entry.is_regular_file()) paths.push_back(fs::relative(entry.path(), temp.path).generic_string());
        // A directory iterator promises no order. Sorting fixes the order of the entries, and with
        // it the order of the problems that the tests compare.
        std::sort(paths.begin(), paths.end());
        std::string json;
        for (const std::string& path : paths) {
            // The comma goes in front of every entry but the first. The result has no brackets, so
            // the caller can join several bundles in one array; paths are inserted as they are and
            // must not need JSON escaping.
            if (!json.empty()) json += ",";
            json += R"({"path":")" + path + R"(","sha256":")" + *base::file_sha256_hex(temp.path / path) + R"("})";
        }
        return json;
    }

    // Call it once per folder: a second call would find the copied files in place, and the copies
    // throw rather than overwrite. Text in `extra_zam_files` follows the entries of two bundles
    // directly, so it has to begin with a comma of its own.
    void write(const std::string& extra_zam_files = "") {
        // The bundles must be copied before the manifest text is built, since files_of() walks the
        // copies.
        copy_bundle("ZamComp.lv2");
        copy_bundle("ZamGate.lv2");
        copy_bundle("DragonflyHallReverb.lv2");
        copy_bundle("DragonflyRoomReverb.lv2");
        // copy_file doesn't create missing folders, so this one has to exist first.
        fs::create_directories(temp.path / "licences");
        fs::copy_file("/usr/share/doc/zam-plugins/copyright", temp.path / "licences/zam-plugins.txt");
        fs::copy_file("/usr/share/doc/dragonfly-reverb-lv2/copyright", temp.path / "licences/dragonfly-reverb.txt");
        const std::string text = R"({"plugins":[
          {"id":"zam-plugins","name":"ZamAudio plugins","kind":"effect","authors":["Damien Zammit"],
           "licence":"GPL-2.0-or-later","licenceFile":"licences/zam-plugins.txt","version":"4.1","website":"","source":"",
           "files":[)" + files_of("ZamComp.lv2") + "," + files_of("ZamGate.lv2") + extra_zam_files + R"(],
           "plugins":["ZamComp","ZamGate"]},
          {"id":"dragonfly-reverb","name":"Dragonfly Reverb","kind":"effect","authors":["Michael Willis","Rob van den Berg"],
           "licence":"GPL-3.0-or-later","licenceFile":"licences/dragonfly-reverb.txt","version":"3.2.8","website":"",
           "source":"","files":[)" + files_of("DragonflyHallReverb.lv2") + "," + files_of("DragonflyRoomReverb.lv2") +
                                 R"(],"plugins":["Dragonfly Hall Reverb","Dragonfly Room Reverb"]},
          {"id":"e-b","name":"\u00c9b","kind":"effect","authors":[],"licence":"","licenceFile":"","version":"","website":"",
           "source":"","files":[]},
          {"id":"e-a","name":"\u00e9a","kind":"effect","authors":[],"licence":"","licenceFile":"","version":"","website":"",
           "source":"","files":[]},
          {"id":"synth","name":"Alpha","kind":"a-instrument","authors":[],"licence":"","licenceFile":"licences/gone.txt",
           "version":"","website":"","source":"","files":[]}]})";
        write_text_file(temp.path / "bundled.json", text);
    }
};

TEST(BundledCredits, DebianSetsAreCreditedInKindAndUnicodeLowerCaseOrderWithoutProblems) {
    if (!DebianSets::available()) GTEST_SKIP() << "Debian's zam-plugins and dragonfly-reverb-lv2 are not installed";
    DebianSets sets;
    sets.write();
    // The test changes nothing after write(), so each listed digest must match its copy.
    const BundledCreditsReply reply = bundled_credits_body(sets.temp.path);
    std::vector<std::string> names;
    // Names are enough to show the order, because the five sets have five different names.
    for (const BundledCredit& c : reply.plugins) names.push_back(c.name);
    // By kind first; then by the full lower case: "éa" before "éb", though "Éb" is the smaller as written.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Dragonfly Reverb", "ZamAudio plugins", "\xc3\xa9" "a",
                                               "\xc3\x89" "b"}));
    // Alpha's missing licence file is the only problem. The two sets with an empty `licenceFile`
    // are not reported: naming no licence text is allowed, naming one that isn't there is a
    // problem.
    EXPECT_EQ(reply.problems, std::vector<std::string>{"Alpha: licences/gone.txt is missing"});
    const BundledCredit& dragonfly = reply.plugins[1];
    EXPECT_EQ(dragonfly.by, "Michael Willis and Rob van den Berg");
    // The whole file comes through unchanged, with its line breaks and spacing.
    EXPECT_EQ(dragonfly.licence_text, read_text_file("/usr/share/doc/dragonfly-reverb-lv2/copyright"));
    EXPECT_EQ(dragonfly.section, "Effects");
    EXPECT_EQ(dragonfly.group, "Reverb");
    ASSERT_EQ(dragonfly.plugins.size(), 2u);
    // Within a set the plug-ins keep the manifest's order and are not sorted as the sets are, so
    // index 1 is the second name listed. Its blurb comes from the plug-in's row, not the set's.
    EXPECT_EQ(dragonfly.plugins[1].blurb, "Room reverb");
    EXPECT_EQ(reply.plugins[2].licence_text, read_text_file("/usr/share/doc/zam-plugins/copyright"));
    EXPECT_EQ(reply.plugins[2].plugins[1].blurb, "Noise gate (mono)");
}

TEST(BundledCredits, MissingFoldersAndChangedFilesAreReportedInManifestOrder) {
    if (!DebianSets::available()) GTEST_SKIP() << "Debian's zam-plugins and dragonfly-reverb-lv2 are not installed";
    DebianSets sets;
    // These five entries follow the files of the two Zam bundles: a folder, a missing file, a path
    // that climbs out and a digest of the wrong length. The manifest.ttl of ZamGate is thereby
    // listed twice, first with its right digest and then with "00", and only the second is
    // reported.
    sets.write(R"(,{"path":"lv2/ZamComp.lv2","sha256":""},{"path":"lv2/gone.so","sha256":""},)"
               R"({"path":"../escape.so","sha256":""},{"path":"lv2/ZamGate.lv2/manifest.ttl","sha256":"00"})");
    // A byte changed in one file, one file gone, a licence text gone.
    {
        const fs::path ttl = sets.temp.path / "lv2/ZamComp.lv2/ZamComp_dsp.ttl";
        std::string text = read_text_file(ttl);
        // Swaps the first character for one it surely isn't: '@' becomes '#', anything else
        // becomes '@'. The length stays the same, so the digest is what gives the change away. The
        // file must not be empty.
        text[0] = text[0] == '@' ? '#' : '@';
        write_text_file(ttl, text);
    }
    // Removed after write(), so the manifest still lists both files and their absence can be
    // noticed.
    fs::remove(sets.temp.path / "lv2/DragonflyRoomReverb.lv2/manifest.ttl");
    fs::remove(sets.temp.path / "licences/dragonfly-reverb.txt");
    const BundledCreditsReply reply = bundled_credits_body(sets.temp.path);
    // Problems follow the manifest, not the sorted list: Alpha is the first set of the reply and
    // yet the last here. Within a set the files come first, in listed order, and the licence text
    // after them, as the two Dragonfly lines show. A folder gets its own sentence here, whereas
    // the program's own plug-ins report it as missing.
    EXPECT_EQ(reply.problems, (std::vector<std::string>{
                                  "ZamAudio plugins: lv2/ZamComp.lv2/ZamComp_dsp.ttl doesn't match its checksum",
                                  "ZamAudio plugins: lv2/ZamComp.lv2 is a folder; list its files",
                                  "ZamAudio plugins: lv2/gone.so is missing",
                                  "ZamAudio plugins: ../escape.so is outside the folder",
                                  "ZamAudio plugins: lv2/ZamGate.lv2/manifest.ttl doesn't match its checksum",
                                  "Dragonfly Reverb: lv2/DragonflyRoomReverb.lv2/manifest.ttl is missing",
                                  "Dragonfly Reverb: licences/dragonfly-reverb.txt is missing",
                                  "Alpha: licences/gone.txt is missing",
                              }));
    // Index 1 is Dragonfly Reverb by the sorted order, the set whose licence text was removed.
    EXPECT_EQ(reply.plugins[1].licence_text, "");  // the record stays, without its text
}

TEST(BundledCredits, NoManifestGivesEmptyListsAndABadOneItsSentence) {
    TempFolder temp("credits-bad");
    // Having no folder at all is a normal state and gives no problem. A folder that exists without
    // its manifest is reported, as the next lines show.
    EXPECT_EQ(bundled_credits_body(std::nullopt), BundledCreditsReply{});
    const BundledCreditsReply none = bundled_credits_body(temp.path);
    EXPECT_TRUE(none.plugins.empty());
    ASSERT_EQ(none.problems.size(), 1u);
    // Only the file name in front is fixed; the rest is the reader's own explanation and may
    // change its wording.
    EXPECT_TRUE(none.problems[0].starts_with("bundled.json: ")) << none.problems[0];
    write_text_file(temp.path / "bundled.json", R"({"plugins":[{"id":"x"}]})");  // required keys missing
    const BundledCreditsReply bad = bundled_credits_body(temp.path);
    // One incomplete record makes the whole manifest unusable; the sets are not taken one by one.
    // The reason is still passed on as a single problem, so the empty list is explained.
    EXPECT_TRUE(bad.plugins.empty());
    ASSERT_EQ(bad.problems.size(), 1u);
    EXPECT_TRUE(bad.problems[0].starts_with("bundled.json: ")) << bad.problems[0];
}

}  // namespace
}  // namespace ortle::desktop::credits_test
