// The documents of the plug-in packs: the pack index's reading and validity rules, a pack's
// pack.json and its record, packs-state.json, the rebuilt bundled.json, panel layouts, the sound
// pack list, the built-in definitions and sources, and the pack list put together from them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packs/builtin_documents.hpp"
#include "plugins/panel_layout.hpp"
#include "plugins/plain_path.hpp"
#include "bundled/sound_pack_manifest.hpp"
#include "error_of.hpp"
#include "ortle/json/record/record.hpp"
#include "packs/pack_index.hpp"
#include "packs/pack_records.hpp"
#include "packs/packs_view.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::pack_documents_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::error_of;
using testing::read_text_file;
using testing::write_text_file;

// Sixty-four hexadecimal digits, the shape that the validity rules ask of a digest. No file is
// hashed in these tests, so any digits will do.
const std::string kDigest(64, 'a');

// An index of one pack "guitar" whose builds are `platforms` (the text of that object).
std::string index_with(std::string_view platforms, std::string_view extra = "") {
    // `extra` goes inside the pack's object, straight after the platforms, so it has to bring its
    // own leading comma. The closing text ends the pack, the list and the document.
    return R"({"format":1,"published":"2025-06","packs":[{"id":"guitar","name":"G","platforms":)" +
           std::string(platforms) + std::string(extra) + "}]}";
}

// The size is put in as bare text without quotes, which lets a case pass a number of the wrong
// kind, such as 1.0 or one too large for 64 bits.
std::string build_text(std::string_view file, std::string_view sha256, std::string_view size) {
    return R"({"version":"1","file":")" + std::string(file) + R"(","size":)" + std::string(size) + R"(,"sha256":")" +
           std::string(sha256) + R"("})";
}

// The reading rules: every text below is refused with the sentence given, which names its
// place; the sentences are the reference reader's (serde_json), floats written as "1.0".
TEST(PackIndex, ReadingRulesRefuseTheWholeListWithThePlaceOfTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The column counts the characters read when the fault is noticed. A missing field shows at
    // the closing brace, so the 12 characters of the first text give column 12; a repeated key
    // shows at the end of its name. An unexpected list is reported just before its bracket: 81
    // characters come before it. 4294967296 is one more than 32 bits hold. An integer too large
    // for 64 bits is taken as a floating point number, which is why that case speaks of a wrong
    // type and not of a range.
    const Case cases[] = {
        {R"({"packs":[]})", "missing field `format` at line 1 column 12"},
        {R"({"Format":1,"packs":[]})", "missing field `format` at line 1 column 23"},
        {R"({"format":"1","packs":[]})", "invalid type: string \"1\", expected u32 at line 1 column 13"},
        {R"({"format":1,"published":null,"packs":[]})", "invalid type: null, expected a string at line 1 column 28"},
        {R"({"format":1,"format":1,"packs":[]})", "duplicate field `format` at line 1 column 20"},
        {R"({"format":-1,"packs":[]})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
        {R"({"format":4294967296,"packs":[]})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
        {R"({"format":1e0,"packs":[]})", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
        {index_with("{\"linux\":" + build_text("a.zip", kDigest, "1.0") + "}"),
         "invalid type: floating point `1.0`, expected u64 at line 1 column 130"},
        {index_with("{\"linux\":" + build_text("a.zip", kDigest, "18446744073709551616") + "}"),
         "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 147"},
        {index_with("[]"), "invalid type: sequence, expected a map at line 1 column 81"},
        {R"({"format":1,"packs":[{"id":"g"}]})", "missing field `name` at line 1 column 31"},
        {R"({"format":1,"packs":[]} {})", "trailing characters at line 1 column 25"},
        {R"({"format":1,"packs":[]} x)", "trailing characters at line 1 column 25"},
        {"\xEF\xBB\xBF{\"format\":1,\"packs\":[]}", "expected value at line 1 column 1"},
        {R"({"format":1,"packs":[{"id":"g","name":"G","sets":[{"id":"s","name":"S","plugins":[1]}]}]})",
         "invalid type: integer `1`, expected a string at line 1 column 83"},
    };
    // The text is traced because several cases share nearly the same sentence. The assert leaves
    // the test when a text was accepted, so error() is read only where there is one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto index = parse_packs_index(c.text);
        ASSERT_FALSE(index.has_value());
        EXPECT_EQ(index.error(), c.message);
    }
}

TEST(PackIndex, ReadsDefaultsSkipsUnknownKeysAndKeepsTheLaterOfARepeatedPlatform) {
    // Unknown keys of any type and depth are passed over; optional keys take their defaults.
    std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The nesting of 5000 stands under a key the reader does not know, and it is passed over
    // without a depth limit. The panel layouts further down behave differently and count such
    // levels.
    const auto index = parse_packs_index(
        R"( {"format":1,"extra":)" + deep + R"(,"packs":[{"id":"guitar","name":"G","note":{"a":[1,{"b":null}]},)"
        R"("platforms":{"linux":)" + build_text("old.zip", kDigest, "5") + R"(,"linux":)" +
        build_text("new.zip", kDigest, "7") + R"(}}]} )" "\n\t\r");
    ASSERT_TRUE(index.has_value()) << index.error();
    EXPECT_EQ(index->published, "");
    const IndexPack& pack = index->packs.at(0);
    EXPECT_EQ(pack.purpose, "");
    EXPECT_TRUE(pack.sets.empty());
    ASSERT_EQ(pack.platforms.size(), 1u);
    const IndexBuild& build = pack.platforms.at("linux");
    // The platforms are a map, where a repeated key replaces the earlier value. The fields of a
    // record are stricter: a second `format` is refused, as the table above shows.
    EXPECT_EQ(build.file, "new.zip");
    EXPECT_EQ(build.size, 7u);
    EXPECT_EQ(build.unpacked, 0u);
    EXPECT_TRUE(build.sets.empty());

    // The positional form of the records: values in declaration order, trailing optionals left off.
    const auto positional = parse_packs_index(R"([1,"p",[["guitar","G","",[["s","S"]]]]])");
    // Read in order, the outer list is format, published and packs; a pack is id, name, purpose
    // and sets; a set is id and name. Since values are told apart by position alone, a new field
    // placed before an existing one would change what such a text means.
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->published, "p");
    EXPECT_EQ(positional->packs.at(0).sets.at(0).name, "S");

    // Records nest no deeper than their description, so a deep value is refused where it stands.
    const auto deep_set = parse_packs_index(R"({"format":1,"packs":[{"id":"g","name":"G","sets":)" +
                                            std::string(200, '[') + std::string(200, ']') + "}]}");
    ASSERT_FALSE(deep_set.has_value());
    // The first bracket opens the list of sets at column 50, the second opens a set in its
    // positional form at column 51, and the third stands where the set's id should be a string.
    // The reader stops there and does not go down the other levels.
    EXPECT_EQ(deep_set.error(), "invalid type: sequence, expected a string at line 1 column 51");
}

TEST(PackIndex, ValidityRulesCoverEveryBuildOfEveryPlatform) {
    struct Case {
        std::string file;
        std::string sha256;
        std::string size;
        bool good;
    };
    // Digests may be written in capitals, so the accepted cases include one of 64 times F.
    const std::string upper(64, 'F');
    // The limits are tested from both sides. A name may have 200 characters with its ending, so
    // 196 + 4 passes and 197 + 4 does not. The largest size is 3 x 2^30 = 3221225472 bytes, and
    // one byte more is refused, as is 0. A name also needs something before the lower-case ending,
    // may not begin with a dot, and allows no space, slash or letter outside ASCII.
    const Case cases[] = {
        {"a.zip", kDigest, "1", true},
        {"Pack_1.2-x.zip", upper, "3221225472", true},
        {std::string(196, 'n') + ".zip", kDigest, "1", true},  // 200 characters
        {std::string(197, 'n') + ".zip", kDigest, "1", false},
        {".zip", kDigest, "1", false},
        {".a.zip", kDigest, "1", false},
        {"a.ZIP", kDigest, "1", false},
        {"a b.zip", kDigest, "1", false},
        {"a/b.zip", kDigest, "1", false},
        {"\xC3\xA9t\xC3\xA9.zip", kDigest, "1", false},
        {"a.zip", std::string(63, 'a'), "1", false},
        {"a.zip", std::string(65, 'a'), "1", false},
        {"a.zip", std::string(63, 'a') + "g", "1", false},
        {"a.zip", kDigest, "0", false},
        {"a.zip", kDigest, "3221225473", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.sha256 + " " + c.size);
        // The build stands under another platform: the rules hold for builds never used here.
        const auto index = parse_packs_index(index_with("{\"macos\":" + build_text(c.file, c.sha256, c.size) + "}"));
        // Reading and checking are two steps: each of these texts must parse, bad values included,
        // and the faults come out only in check_packs_index. A caller that parses without checking
        // would have unverified names and sizes in hand.
        ASSERT_TRUE(index.has_value()) << index.error();
        const auto checked = check_packs_index(*index);
        EXPECT_EQ(checked.has_value(), c.good);
        if (!c.good) {
            // One sentence serves for a bad name, digest or size. It names the pack, not the build
            // or the field at fault.
            EXPECT_EQ(error_of(checked), "The list of plugin packs names a bad file for guitar.");
        }
    }

    // The format first, before any build; 0 is no better than 2.
    for (const char* format : {"0", "2"}) {
        const auto index = parse_packs_index(std::string(R"({"format":)") + format + R"(,"packs":[]})");
        // The text with a foreign format still has to parse, because the advice about the
        // program's age comes from the check and not from the reader.
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(error_of(check_packs_index(*index)),
                  "The list of plugin packs is for a newer Tunvale: update Tunvale first.");
    }
    // The earlier of a repeated platform is neither used nor checked.
    const auto repeated = parse_packs_index(index_with(
        "{\"linux\":" + build_text("a b.zip", kDigest, "1") + ",\"linux\":" + build_text("a.zip", kDigest, "1") + "}"));
    ASSERT_TRUE(repeated.has_value());
    // The name with a space would fail the rules, but the reader has already replaced that entry
    // with the later one, so the check does not see it.
    EXPECT_TRUE(check_packs_index(*repeated).has_value());
    // Two packs of one id: the first is the one found.
    const auto twice = parse_packs_index(R"({"format":1,"packs":[{"id":"g","name":"First"},{"id":"g","name":"Second"}]})");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(find_index_pack(*twice, "g")->name, "First");
    // The pack found has no platforms at all. That is a valid index, and the answer for it is a
    // null pointer, which callers must test before use.
    EXPECT_EQ(find_platform_build(*find_index_pack(*twice, "g")), nullptr);
}

TEST(PlainPaths, DriveLettersAndLeadingDotsLeaveTheFolder) {
    // A letter and a colon count as a drive only at the very start, so "a/C:b" passes, and "1:x"
    // passes because a digit is no drive letter. A dot component is refused in front but allowed
    // further in, and a doubled slash is allowed too.
    const std::pair<const char*, bool> cases[] = {
        {"C:x.wav", false}, {"c:/x", false}, {"C:", false},   {"presets/a/b.wav", true}, {"a/C:b", true},
        {"1:x", true},      {"./x.wav", false}, {"a/./b", true}, {"a//b", true},          {"../x", false},
    };
    for (const auto& [path, plain] : cases) EXPECT_EQ(is_plain_relative_path(path), plain) << path;
    // Both kinds of slash divide the path, and empty and dot components fall away. The result
    // holds string views, which own no text, so the path passed in has to outlive them.
    EXPECT_EQ(plain_components("a//./b\\c"), (std::vector<std::string_view>{"a", "b", "c"}));
    // A refused path gives an empty list, not an error, so a caller has to treat an empty result
    // as a refusal.
    EXPECT_TRUE(plain_components("../a").empty());

    // Digests are compared without regard to case but over their full length, so 63 matching
    // digits are not enough. Two empty texts are equal and still do not match.
    EXPECT_TRUE(digest_matches(std::string(64, 'a'), std::string(64, 'A')));
    EXPECT_FALSE(digest_matches(std::string(64, 'a'), std::string(63, 'a')));
    EXPECT_FALSE(digest_matches("", ""));  // a file listed without a digest never matches
}

TEST(SoundPackManifest, EveryKeyIsRequiredAndFaultsAreTheReadersSentences) {
    // The keys `size` and `v` are unknown to the record and are passed over. What is kept of a
    // file is its plug-in, path and digest.
    const auto good = sound_pack::parse_sound_pack_manifest(
        R"({"pack":"Strings","files":[{"plugin":"P","path":"presets/a.fxp","sha256":"AB","size":3}],"v":2})");
    ASSERT_TRUE(good.has_value()) << good.error();
    EXPECT_EQ(good->pack, "Strings");
    EXPECT_EQ(good->files, (std::vector<sound_pack::PackFile>{{"P", "presets/a.fxp", "AB"}}));
    const auto empty = sound_pack::parse_sound_pack_manifest(R"({"pack":"Empty","files":[]})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->files.empty());

    // Here too a missing field is placed at the brace that closes its object: the file entry
    // without `plugin` ends at column 46, inside the list, while the document without `files` ends
    // at column 12.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"pack":"S","files":[{"path":"a","sha256":"b"}]})", "missing field `plugin` at line 1 column 46"},
        {R"({"pack":"S"})", "missing field `files` at line 1 column 12"},
        {R"({"pack":"S","pack":"T","files":[]})", "duplicate field `pack` at line 1 column 18"},
        {R"({"pack":null,"files":[]})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"pack":"S","files":[]}])", "trailing characters at line 1 column 24"},
    };
    for (const auto& [text, message] : bad) {
        const auto read = sound_pack::parse_sound_pack_manifest(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error(), message);
    }
}

TEST(PanelLayout, KindsAreTheSevenWordsAndOptionalTextsMayBeNull) {
    const auto layout = read_layout_text(
        R"({"plugin":"Tape","sections":[{"title":"Main","controls":[)"
        R"({"param":" Drive ","kind":"knob"},{"param":"Mode","label":null,"kind":{"selector":null},"size":"large"},)"
        R"({"param":"On","label":"Power","kind":"button","size":null,"note":1}]}]})");
    // A kind may be a plain word or an object with that word as its key and null as its value;
    // both give the same result. The param keeps its surrounding spaces, and a null label or size
    // reads like an absent one. The size is free text, unlike the kind.
    ASSERT_TRUE(layout.has_value()) << layout.error();
    const auto& controls = layout->sections.at(0).controls;
    EXPECT_EQ(controls.at(0), (ControlSpec{" Drive ", std::nullopt, ControlKind::Knob, std::nullopt}));
    EXPECT_EQ(controls.at(1), (ControlSpec{"Mode", std::nullopt, ControlKind::Selector, "large"}));
    EXPECT_EQ(controls.at(2), (ControlSpec{"On", "Power", ControlKind::Button, std::nullopt}));

    // The missing kind and the null title show which texts are required. Null stands for "absent"
    // only where the field is optional.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"plugin":"P","sections":[{"title":"S","controls":[{"param":"a","kind":"dial"}]}]})",
         "unknown variant `dial`, expected one of `knob`, `pointer`, `toggle`, `fader`, `selector`, `button`, "
         "`meter` at line 1 column 77"},
        {R"({"plugin":"P","sections":[{"title":"S","controls":[{"param":"a"}]}]})",
         "missing field `kind` at line 1 column 64"},
        {R"({"plugin":"P","sections":[{"title":null,"controls":[]}]})",
         "invalid type: null, expected a string at line 1 column 39"},
        {R"({"plugin":"P"})", "missing field `sections` at line 1 column 14"},
    };
    for (const auto& [text, message] : bad) {
        const auto read = read_layout_text(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error(), message);
    }
    // Writes each kind and reads the word back, so a word that differs between the two directions
    // is caught. The line after the loop pins one word itself, which a round trip alone would not
    // do.
    for (const ControlKind kind : {ControlKind::Knob, ControlKind::Pointer, ControlKind::Toggle, ControlKind::Fader,
                                   ControlKind::Selector, ControlKind::Button, ControlKind::Meter}) {
        const std::string word = json::write_compact(kind);
        EXPECT_EQ(json::read_text<ControlKind>(word).value(), kind) << word;
    }
    EXPECT_EQ(json::write_compact(ControlKind::Meter), "\"meter\"");
}

TEST(PanelLayout, NestingIsLimitedInKeysItDoesNotKnowToo) {
    const auto deep = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The layout, its sections, a section, its controls and a control are five levels: 122 more
    // in a control's unknown key make 127, the most the reader takes. At the top, 126 more.
    const auto with_note = [](const std::string& note) {
        return R"({"plugin":"P","sections":[{"title":"S","controls":[{"param":"a","kind":"knob","note":)" + note +
               "}]}]}";
    };
    struct Case {
        std::string text;
        bool good;
    };
    // The cases stand on both sides of the limit: 5 + 122 and 1 + 126 levels make 127 and pass,
    // and one more fails. A million levels would use up the stack of a recursive reader that had
    // no limit. The last case puts the unknown key first, so the refusal does not depend on the
    // known fields having been read.
    const Case cases[] = {
        {with_note(deep(122)), true},
        {with_note(deep(123)), false},
        {with_note(deep(1000000)), false},
        {R"({"plugin":"P","sections":[],"x":)" + deep(126) + "}", true},
        {R"({"plugin":"P","sections":[],"x":)" + deep(127) + "}", false},
        {"{\"x\":" + deep(1000000) + R"(,"plugin":"P","sections":[]})", false},
    };
    for (const Case& c : cases) {
        // The longest texts hold two million brackets, so the trace shows just the beginning.
        SCOPED_TRACE(c.text.substr(0, 120));
        const auto layout = read_layout_text(c.text);
        EXPECT_EQ(layout.has_value(), c.good) << (layout ? "" : layout.error());
        if (!c.good && !layout) {
            // rfind with position 0 looks for a match at the very start, which makes it a test of
            // the beginning. The column differs from case to case and is left out.
            EXPECT_EQ(layout.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << layout.error();
        }
    }
}

// One set with every required key; `extra` (",…") added to its object.
std::string set_text(std::string_view id, std::string_view files, std::string_view extra = "") {
    // `files` is a whole JSON list with its brackets. The optional keys, such as `standsFor` and
    // `plugins`, are left out so that the tests see their defaults; `extra` can add them.
    return R"({"id":")" + std::string(id) + R"(","name":"Set )" + std::string(id) +
           R"(","kind":"effect","authors":["A"],"licence":"MIT","licenceFile":"L.txt","version":"1",)"
           R"("website":"w","source":"s","files":)" +
           std::string(files) + std::string(extra) + "}";
}

std::string manifest_text(std::string_view pack, std::string_view sets, std::string_view extra = "") {
    // `sets` is the inside of the list, without brackets, so several sets are joined with commas
    // and an empty text gives an empty list. `extra` follows the list and begins with its own
    // comma.
    return R"({"format":1,"pack":")" + std::string(pack) + R"(","name":"N","version":"2","platform":"linux","sets":[)" +
           std::string(sets) + "]" + std::string(extra) + "}";
}

TEST(PackManifestRecord, ReadsDefaultsAndWritesTheNineKeysWithoutWhatItDoesNotKnow) {
    const auto manifest =
        read_pack_manifest(manifest_text("guitar", set_text("byod", R"([{"path":"byod/BYOD.so","sha256":"ab"}])"),
                                         R"(,"signedBy":"maker")"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->purpose, "");
    EXPECT_TRUE(manifest->links.empty() && manifest->executables.empty());
    // Defaults are written out in full: the purpose, `standsFor`, `plugins`, `links` and
    // `executables` were not in the text read but appear here. The unknown `signedBy` is gone, so
    // reading and writing a manifest does not keep keys the record lacks. The text ends at the
    // brace, with no line break after it.
    EXPECT_EQ(pack_manifest_text(*manifest),
              "{\n"
              "  \"format\": 1,\n"
              "  \"pack\": \"guitar\",\n"
              "  \"name\": \"N\",\n"
              "  \"purpose\": \"\",\n"
              "  \"version\": \"2\",\n"
              "  \"platform\": \"linux\",\n"
              "  \"sets\": [\n"
              "    {\n"
              "      \"id\": \"byod\",\n"
              "      \"name\": \"Set byod\",\n"
              "      \"kind\": \"effect\",\n"
              "      \"authors\": [\n"
              "        \"A\"\n"
              "      ],\n"
              "      \"licence\": \"MIT\",\n"
              "      \"licenceFile\": \"L.txt\",\n"
              "      \"version\": \"1\",\n"
              "      \"website\": \"w\",\n"
              "      \"source\": \"s\",\n"
              "      \"standsFor\": \"\",\n"
              "      \"files\": [\n"
              "        {\n"
              "          \"path\": \"byod/BYOD.so\",\n"
              "          \"sha256\": \"ab\"\n"
              "        }\n"
              "      ],\n"
              "      \"plugins\": []\n"
              "    }\n"
              "  ],\n"
              "  \"links\": [],\n"
              "  \"executables\": []\n"
              "}");
    // A set's donate, data copies and layouts are written only when it has them.
    BundledPlugin full = manifest->sets.at(0);
    // Each of the three optional fields is filled to see where its key goes: `donate` stands
    // between `source` and `standsFor`, and the data copies and layouts follow the plug-ins. The
    // full text above shows that empty ones leave no key behind.
    full.donate = "https://d";
    full.app_data = {{"from", "to"}};
    full.layouts = {{"P", "p.json"}};
    const std::string text = json::write_compact(full);
    EXPECT_NE(text.find(R"("source":"s","donate":"https://d","standsFor":"")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("plugins":[],"appData":[{"from":"from","to":"to"}],"layouts":{"P":"p.json"}})"),
              std::string::npos)
        << text;

    // An absent list takes its default, but a null in its place is refused, so a writer has to
    // leave the key out. Only the beginning of each sentence is given, because the place in the
    // text would change with the helpers above.
    const std::pair<std::string, std::string> bad[] = {
        {manifest_text("g", "", R"(,"format":1)"), "duplicate field `format`"},
        {R"({"format":1,"pack":"g","name":"N","version":"2","platform":"linux"})", "missing field `sets`"},
        {manifest_text("g", "", R"(,"links":[{"path":"a"}])"), "missing field `target`"},
        {manifest_text("g", "", R"(,"executables":null)"), "invalid type: null, expected a sequence"},
        {R"({"format":1.5,"pack":"g","name":"N","version":"2","platform":"linux","sets":[]})",
         "invalid type: floating point `1.5`, expected u32"},
    };
    for (const auto& [text, begins] : bad) {
        const auto read = read_pack_manifest(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error().rfind(begins, 0), 0u) << read.error();
    }
}

TEST(PackManifestRecord, InstallerChecksComeInTheirOrderWithTheirSentences) {
    const std::string files = R"([{"path":"a/b.so","sha256":""}])";
    // Turns a manifest text into the sentence of its check, or an empty text when it passes. A
    // text that does not even parse gives "unread", so it cannot be mistaken for a pass.
    const auto check = [&](const std::string& text, std::string_view expected = "guitar") {
        const auto manifest = read_pack_manifest(text);
        EXPECT_TRUE(manifest.has_value()) << text;
        if (!manifest) return std::string("unread");
        const auto checked = check_pack_manifest(*manifest, expected);
        return error_of(checked);
    };
    EXPECT_EQ(check(manifest_text("guitar", set_text("byod", files))), "");
    EXPECT_EQ(check(manifest_text("synths", set_text("byod", files))), "That zip is the synths pack, not guitar.");
    std::string mac = manifest_text("guitar", set_text("byod", files));
    // The number passed to replace is the length of the text found: 7 for the platform word with
    // its quotes, 10 for the format key with its value. No earlier part of the manifest contains
    // the platform word, so the first hit is the right one.
    mac.replace(mac.find("\"linux\""), 7, "\"macos\"");
    mac.replace(mac.find("\"format\":1"), 10, "\"format\":2");
    // This manifest has a foreign platform and a newer format at once, and the platform is what is
    // reported. That makes the order of the two checks part of the behaviour.
    EXPECT_EQ(check(mac), "That pack is for macos; this computer needs the linux one.");
    std::string newer = manifest_text("guitar", set_text("byod", files));
    newer.replace(newer.find("\"format\":1"), 10, "\"format\":2");
    EXPECT_EQ(check(newer), "That pack is for a newer Tunvale: update Tunvale first.");

    struct PathCase {
        std::string path;
        bool good;
    };
    // The reserved names count only at the top of the folder: "packs" and anything below it are
    // refused there, while "sub/packs/a.so" is fine. "bundled.json" is refused as a file, yet
    // "bundled.json/x" passes because the whole path is compared. A first component that starts
    // with a dot is refused, which covers staging folders as well as hidden ones.
    const PathCase paths[] = {
        {"packs/guitar.json", false}, {"packs\\x", false},     {".staging-x/a", false}, {".hidden/file", false},
        {"bundled.json", false},      {"../x", false},         {"C:x", false},          {"/x", false},
        {"", false},                  {"sub/packs/a.so", true}, {"a/./b", true},
        {"bundled.json/x", true},
        // A file "packs" would stand where every record goes; the bookkeeping files are the folder's.
        {"packs", false},             {"packs-state.json", false}, {"packs-index.json", false},
        {"packs-index.json.sig", false}, {"bundled.json.tmp", false}, {"sub/packs-state.json", true},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        // The path stands in turn as a set file, a link's path and an executable.
        const std::string in_files =
            manifest_text("guitar", set_text("byod", "[{\"path\":" + json::write_compact(c.path) + ",\"sha256\":\"\"}]"));
        // The path is written through the JSON writer because one case contains a backslash, which
        // has to be escaped to survive the reading. The link's target is a plain name, so a
        // refusal must come from the link's own path.
        const std::string as_link = manifest_text(
            "guitar", set_text("byod", "[]"), ",\"links\":[{\"path\":" + json::write_compact(c.path) + ",\"target\":\"t\"}]");
        const std::string as_exe =
            manifest_text("guitar", set_text("byod", "[]"), ",\"executables\":[" + json::write_compact(c.path) + "]");
        // The path is quoted just as the pack wrote it. For the empty path the sentence therefore
        // ends after the colon and a space.
        const std::string sentence = c.good ? "" : "The pack names a file outside its folder: " + c.path;
        EXPECT_EQ(check(in_files), sentence);
        EXPECT_EQ(check(as_exe), sentence);
        EXPECT_EQ(check(as_link), sentence);
    }
    // The licence file and layouts are checked like the set's files.
    EXPECT_EQ(check(manifest_text("guitar", set_text("byod", "[]", R"(,"layouts":{"P":"../p.json"})"))),
              "The pack names a file outside its folder: ../p.json");
}

TEST(PackManifestRecord, LinksStayInsideThePackBelowItsRoot) {
    struct Case {
        const char* path;
        const char* target;
        bool inside;
    };
    // A target is followed from the folder that holds the link and must end below the pack's root,
    // not on it. "a/b.dll" with "../c.dll" ends at "c.dll" and passes; the same target from
    // "b.dll" leaves the pack. From "x/y" an empty target means "x", which is allowed, but from
    // "top" it means the root, which is not. Drive letters, backslashes and absolute targets are
    // refused whatever they lead to.
    const Case cases[] = {
        {"a/b.dll", "../c.dll", true},       {"b.dll", "../c.dll", false},  {"a/b.dll", "..", false},
        {"Foo.vst3/Contents/Current", "Resources", true},                    {"top", "..", false},
        {"x/y", "a/../..", false},           {"x/y", "/abs", false},        {"x/y", "", true},
        {"x/y", ".", true},                  {"top", "", false},            {"top", ".", false},
        {"x/y", "c:d", false},               {"x/y", "a\\b", false},        {"x/y", "./a//b/../c", true},
    };
    for (const Case& c : cases) EXPECT_EQ(link_stays_inside(c.path, c.target), c.inside) << c.path << " → " << c.target;

    const auto manifest = read_pack_manifest(
        manifest_text("guitar", "", R"(,"links":[{"path":"x/ok","target":"a"},{"path":"x/out","target":"../.."}])"));
    ASSERT_TRUE(manifest.has_value());
    // The first link is good and the second climbs two levels from "x", so the check has to look
    // past the first. The sentence names the link's own path, not its target.
    EXPECT_EQ(error_of(check_pack_manifest(*manifest, "guitar")), "The pack has a link that points outside it: x/out");
}

// Takes the set by value and changes the copy. The 21 characters replaced are the whole key and
// value as set_text writes them, so the two helpers must be changed together.
std::string no_licence(std::string set) {
    set.replace(set.find(R"("licenceFile":"L.txt")"), 21, R"("licenceFile":"")");
    return set;
}

TEST(PackManifestRecord, FilePathsAreEachNamedOnceAtTheirFirstPlace) {
    const auto manifest = read_pack_manifest(manifest_text(
        "guitar",
        set_text("one", R"([{"path":"a.so","sha256":""},{"path":"L.txt","sha256":""}])",
                 R"(,"layouts":{"Z":"z.json","B":"b.json"})") +
            "," + no_licence(set_text("two", R"([{"path":"b.json","sha256":""},{"path":"c.so","sha256":""}])"))));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    // Set one gives a.so and L.txt; its licence file is L.txt again and adds nothing. Its layouts
    // follow in the order of their keys, B before Z, so b.json comes before z.json. In set two,
    // b.json is known already and c.so is new. The emptied licence name of set two does not become
    // an entry.
    EXPECT_EQ(pack_file_paths(manifest->sets), (std::vector<std::string>{"a.so", "L.txt", "b.json", "z.json", "c.so"}));
}

class PacksFolder : public ::testing::Test {
protected:
    TempFolder temp{"packs_folder"};
    // Members are initialised in the order they are declared, so this must stay below `temp`,
    // whose path it uses. Nothing here creates the folder, and the first test relies on its being
    // absent.
    fs::path folder = temp.path / "Plugins";

    void record(const std::string& name, const std::string& text) { write_text_file(folder / "packs" / name, text); }
};

// The pack's id inside the record decides its place, not the file's name: g.json comes first
// because it holds "guitar". Packs without a built-in definition follow the known ones.
TEST_F(PacksFolder, InstalledPacksFollowTheDefinitionsAndSkipWhatIsNotARecord) {
    EXPECT_TRUE(installed_packs(folder).empty()) << "no packs folder";
    record("zz-other.json", manifest_text("other-pack", ""));
    record("m.json", manifest_text("modular", ""));
    record("a-other.json", manifest_text("another", ""));
    record("g.json", manifest_text("guitar", ""));
    // The comma after the last brace makes the whole record unreadable. The pack is then left out
    // silently and the others are still listed.
    record("space.json", manifest_text("space", "") + ",");  // damaged
    // The ending has to be exactly ".json": capitals, another ending and a leftover temporary file
    // are passed over, though their contents would be good records. The folder below has the right
    // ending but is not a file.
    record("keys.JSON", manifest_text("keys-drums", ""));
    record("readme.txt", manifest_text("synths", ""));
    record("mixing.json.tmp", manifest_text("mixing", ""));
    fs::create_directories(folder / "packs" / "folder.json");
    std::vector<std::string> order;
    for (const PackManifest& m : installed_packs(folder)) order.push_back(m.pack);
    EXPECT_EQ(order, (std::vector<std::string>{"guitar", "modular", "another", "other-pack"}));
}

TEST_F(PacksFolder, RecordsAreWrittenUnderTheirPackIdThroughATemporaryName) {
    // The id contains a dot on purpose. The file's name is the id with ".json" added; replacing an
    // extension instead would turn "keys.v2" into "keys.json".
    auto manifest = read_pack_manifest(manifest_text("keys.v2", ""));
    ASSERT_TRUE(manifest.has_value());
    ASSERT_TRUE(pack_manifest_json(folder, *manifest).has_value());
    EXPECT_EQ(read_text_file(folder / "packs" / "keys.v2.json"), pack_manifest_text(*manifest));
    EXPECT_FALSE(fs::exists(folder / "packs" / "keys.v2.json.tmp"));
    EXPECT_EQ(read_pack_manifest(read_text_file(folder / "packs" / "keys.v2.json")).value(), *manifest);

    // The temporary name taken by a folder: the record stays as it was.
    manifest->version = "3";
    // A folder under the temporary name makes the write fail before the finished record is
    // touched. That is the point of writing to a second name first: a failure leaves version 2
    // readable, not a damaged file.
    fs::create_directories(folder / "packs" / "keys.v2.json.tmp");
    const auto failed = pack_manifest_json(folder, *manifest);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().rfind("Could not save the pack's record: ", 0), 0u) << failed.error();
    EXPECT_EQ(read_pack_manifest(read_text_file(folder / "packs" / "keys.v2.json"))->version, "2");

    // "packs" that cannot be made: the system's sentence alone.
    TempFolder other("packs_blocked");
    // A plain file stands where the "packs" folder has to be made, so the call fails before it
    // comes to writing a record. That is why the sentence about saving is missing here.
    write_text_file(other.path / "packs", "a file");
    const auto blocked = pack_manifest_json(other.path, *manifest);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_NE(blocked.error().find("(os error"), std::string::npos) << blocked.error();
    EXPECT_EQ(blocked.error().find("Could not save"), std::string::npos);
}

TEST_F(PacksFolder, StateReadsDefaultsForAnythingDamagedAndIsReplacedWhole) {
    // The folder does not exist yet, and a missing state file reads as the default state without
    // an error.
    EXPECT_EQ(read_packs_state(folder), PacksState{});
    // One bad value discards the whole document: beside the wrong `migrated`, the good `reinstall`
    // list is dropped as well. The others are an empty object, a repeated key, a byte that is not
    // valid UTF-8 and text after the end.
    const std::string damaged[] = {"{}", R"({"migrated":"yes","reinstall":["guitar"]})",
                                   R"({"migrated":true,"migrated":true})", "\xFF", R"({"moved":[]} x)"};
    for (const std::string& text : damaged) {
        write_text_file(folder / "packs-state.json", text);
        EXPECT_EQ(read_packs_state(folder), PacksState{}) << text;
    }
    // The values are, in order, migrated, the packs to reinstall, whether that offer was
    // dismissed, and the packs moved. The expected text below shows the same order under the
    // written keys.
    const PacksState state{true, {"guitar", "space"}, false, {"mixing"}};
    ASSERT_TRUE(write_packs_state(folder, state).has_value());
    EXPECT_EQ(read_text_file(folder / "packs-state.json"),
              "{\n  \"migrated\": true,\n  \"reinstall\": [\n    \"guitar\",\n    \"space\"\n  ],\n"
              "  \"reinstallDismissed\": false,\n  \"moved\": [\n    \"mixing\"\n  ]\n}");
    EXPECT_EQ(read_packs_state(folder), state);
    EXPECT_EQ(read_text_file(folder / "packs-state.json").find("\"other\""), std::string::npos);

    // A write that fails part way leaves the earlier state whole, so the start-up move is not run
    // again on a half-written file.
    fs::create_directories(folder / "packs-state.json.tmp");
    PacksState later = state;
    later.reinstall_dismissed = true;
    EXPECT_FALSE(write_packs_state(folder, later).has_value());
    EXPECT_EQ(read_packs_state(folder), state);
    // With the obstacle gone the same write succeeds, so an earlier failure has no lasting effect.
    fs::remove(folder / "packs-state.json.tmp");
    ASSERT_TRUE(write_packs_state(folder, later).has_value());
    EXPECT_EQ(read_packs_state(folder), later);
}

TEST_F(PacksFolder, BundledJsonIsRebuiltFromTheRecordsAndGoesWithTheLastOne) {
    // The space pack is recorded first, yet its set comes last in the list: the order is that of
    // installed_packs, which puts guitar before space.
    record("space.json", manifest_text("space", set_text("dragonfly-reverb", "[]")));
    record("guitar.json", manifest_text("guitar", set_text("byod", "[]") + "," + set_text("nam", "[]")));
    ASSERT_TRUE(write_bundled_json(folder).has_value());
    const std::string text = read_text_file(folder / "bundled.json");
    EXPECT_FALSE(fs::exists(folder / "bundled.json.tmp"));
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.rfind("{\n  \"plugins\": [\n    {\n      \"id\": \"byod\",", 0), 0u) << text;
    const auto read = read_bundled_json(folder);
    ASSERT_TRUE(read.has_value()) << read.error();
    std::vector<std::string> ids;
    for (const BundledPlugin& p : read->plugins) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"byod", "nam", "dragonfly-reverb"}));
    // The file holds exactly what the text function gives for the installed packs, so nothing from
    // an earlier bundled.json is carried over.
    EXPECT_EQ(text, bundled_json_text(installed_packs(folder)));

    fs::remove(folder / "packs" / "guitar.json");
    fs::remove(folder / "packs" / "space.json");
    // With no records left the same call deletes the file. Calling it again finds nothing to
    // delete and still succeeds, so a caller need not look first.
    ASSERT_TRUE(write_bundled_json(folder).has_value());
    EXPECT_FALSE(fs::exists(folder / "bundled.json")) << "no empty list is left behind";
    EXPECT_TRUE(write_bundled_json(folder).has_value()) << "nothing to delete is no failure";

    // A record is put back because an empty folder would lead to the deletion, where there is
    // nothing to write and the blocked temporary name would not matter.
    record("guitar.json", manifest_text("guitar", set_text("byod", "[]")));
    fs::create_directories(folder / "bundled.json.tmp");
    const auto failed = write_bundled_json(folder);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().rfind("Could not update the plugin list: ", 0), 0u) << failed.error();
}

TEST(PackFiles, JsonPathsEmptyFoldersAndPackTexts) {
    const auto cache = json::read_text<json::Value>(
        R"({"files":[{"path":"/a/One.so","size":3},{"path":{"path":"not walked into"}}],)"
        R"("plugins":{"x":{"path":"/b/Two.so"},"list":[[{"path":"/c"}]]},"path":"/top"})");
    ASSERT_TRUE(cache.has_value());
    // The keys of an object are walked in sorted order, not in the order of the text: "files",
    // "path", "plugins", and within the last "list" before "x". Lists are followed at any depth
    // here. A "path" whose value is not a string gives nothing, and its contents are not searched.
    EXPECT_EQ(collect_json_paths(*cache), (std::vector<std::string>{"/a/One.so", "/top", "/c", "/b/Two.so"}));

    TempFolder temp("pack_files");
    fs::create_directories(temp.path / "old" / "a" / "b" / "c");
    fs::create_directories(temp.path / "old" / "keep" / "empty");
    write_text_file(temp.path / "old" / "keep" / "file.txt", "x");
    fs::create_directories(temp.path / "elsewhere" / "inner");
    fs::create_directory_symlink(temp.path / "elsewhere", temp.path / "old" / "link");
    // Folders are emptied from the inside out: "c" goes first, which leaves "b" empty, and then
    // "a". "keep" loses its empty folder but stays because of its file.
    remove_empty_folders(temp.path / "old");
    EXPECT_TRUE(fs::exists(temp.path / "old"));
    EXPECT_FALSE(fs::exists(temp.path / "old" / "a"));
    EXPECT_FALSE(fs::exists(temp.path / "old" / "keep" / "empty"));
    EXPECT_TRUE(fs::exists(temp.path / "old" / "keep" / "file.txt"));
    EXPECT_TRUE(fs::exists(temp.path / "elsewhere" / "inner")) << "a link is not walked into";

    write_text_file(temp.path / "lic" / "GPL.txt", "GPL text");
    write_text_file(temp.path / "lic" / "bin.txt", "\xFF\xFE");
    write_text_file(temp.path / "secret.txt", "outside");
    EXPECT_EQ(read_pack_text(temp.path, "lic/GPL.txt"), "GPL text");
    EXPECT_EQ(read_pack_text(temp.path, "lic//./GPL.txt"), "GPL text");
    // Every refusal gives the same empty text, so a caller cannot tell the reasons apart. They are
    // an empty path, bytes that are not UTF-8, a missing file, a step upwards, a leading dot and a
    // folder.
    for (const char* refused : {"", "lic/bin.txt", "lic/none.txt", "lic/../secret.txt", "./secret.txt", "lic"})
        EXPECT_EQ(read_pack_text(temp.path, refused), "") << refused;
    // Joining a folder with an absolute path in std::filesystem drops the folder and keeps the
    // absolute path, so such a path has to be refused before the join.
    EXPECT_EQ(read_pack_text(temp.path / "lic", (temp.path / "secret.txt").string()), "");
    // A pipe in a file's place is passed over rather than waited on.
    ASSERT_EQ(::mkfifo((temp.path / "lic" / "pipe.txt").c_str(), 0600), 0);
    EXPECT_EQ(read_pack_text(temp.path, "lic/pipe.txt"), "");
}

TEST(BuiltinPackDocuments, SixPacksWhoseSetsEachHaveOneSourceEntry) {
    const auto defs = builtin_pack_definitions();
    ASSERT_TRUE(defs.has_value()) << defs.error();
    std::vector<std::string> ids;
    std::vector<std::string> sets;
    for (const PackDef& d : *defs) {
        ids.push_back(d.id);
        // The sets of all packs are gathered in one list so that they can be compared with the
        // source table below.
        sets.insert(sets.end(), d.sets.begin(), d.sets.end());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"guitar", "synths", "keys-drums", "space", "mixing", "modular"}));
    EXPECT_EQ(sets.size(), 34u);
    EXPECT_EQ(defs->at(0).name, "Guitar & Bass Tone");
    EXPECT_EQ(defs->at(4).purpose, "Compressors, EQs, gates, filters and hundreds of small studio tools.");
    const auto document = json::read_text<json::Value>(builtin_pack_definitions_text());
    ASSERT_TRUE(document.has_value());
    // The document keeps a comment key that the definitions do not use; reading them has to pass
    // over it.
    EXPECT_TRUE(document->as_object()->contains("_comment"));

    const SourceTable sources = plugin_sources(builtin_plugin_sources());
    // Equal counts catch a source entry that belongs to no pack; looking up each set, as the next
    // line does, would not notice one.
    EXPECT_EQ(sources.size(), sets.size());
    for (const std::string& set : sets) EXPECT_TRUE(sources.contains(set)) << set;
    EXPECT_EQ(shipped_set_ids(builtin_plugin_sources()), (std::vector<std::string>{"dragonfly-reverb", "zam-plugins"}));
    const SourceRecord& zam = sources.find("zam-plugins")->second;
    EXPECT_EQ(zam.authors, "Damien Zammit");
    EXPECT_EQ(zam.licence, "GPL-2.0-or-later");
    EXPECT_EQ(zam.folders, (std::vector<std::string>{"zam-plugins"}));
    // Sets with no list of their plug-ins list their ids, not their display names.
    EXPECT_EQ(sources.find("surge-xt")->second.name, "Surge XT");
    EXPECT_EQ(sources.find("surge-xt")->second.plugins, (std::vector<std::string>{"surge-xt"}));
    EXPECT_EQ(sources.find("byod")->second.plugins, (std::vector<std::string>{"byod"}));
}

TEST(PackSources, CopyRulesGiveFoldersAndOddEntriesArePassedOver) {
    const auto document = json::read_text<json::Value>(
        R"({"plugins":[)"
        R"({"id":"foo","name":"Foo","authors":["A","B",3],"licence":"MIT","plugins":["F1",2,"F2"],)"
        R"("copy":[["x","foo/Foo.vst3"],["y","foo/FooData"],["z","bar/Bar.clap"],["only one"],["q",5],"odd"],)"
        R"("copyGlob":["src","*.so","baz/lib"]},)"
        R"({"id":7,"name":"not an id"},{"name":"no id"},"text",)"
        R"({"id":"plain","name":3,"licence":null,"copyGlob":["a","b"],"hold":false},)"
        R"({"id":"foo","name":"Foo again","hold":null},{"id":"named","name":"Named Set","hold":true}]})");
    ASSERT_TRUE(document.has_value());
    const SourceTable table = plugin_sources(*document);
    // Three ids remain out of seven entries. The number as an id, the entry without one and the
    // bare text are passed over, and the two entries for "foo" share one place.
    ASSERT_EQ(table.size(), 3u);
    const SourceRecord& plain = table.find("plain")->second;
    // The name is not a string and the licence is null, so the id serves as the name and the
    // licence is empty. A glob rule needs a third element for its destination, and this one has
    // two, so no folder comes of it.
    EXPECT_EQ(plain, (SourceRecord{"plain", {}, "", "", {"plain"}}));
    EXPECT_EQ(table.find("named")->second, (SourceRecord{"Named Set", {}, "", "", {"named"}}));
    EXPECT_EQ(table.find("foo")->second.name, "Foo again") << "a later entry replaces the earlier";
    // This list goes by the entries, not by the merged table. The first "foo" has no hold and is
    // listed, although the later one, whose details the table keeps, is held.
    EXPECT_EQ(shipped_set_ids(*document), (std::vector<std::string>{"foo"}))
        << "entries with \"hold\" are not shipped, whatever it holds";

    const auto first_only = json::read_text<json::Value>(
        R"({"plugins":[{"id":"foo","name":"Foo","authors":["A","B",3],"licence":"MIT","plugins":["F1",2,"F2"],)"
        R"("copy":[["x","foo/Foo.vst3"],["y","foo/FooData"],["z","bar/Bar.clap"],["only one"],["q",5]],)"
        R"("copyGlob":["src","*.so","baz/lib"]}]})");
    // The first entry for "foo" is read alone here, because in the table above the later entry had
    // replaced its folders, authors and plug-ins.
    const SourceTable one = plugin_sources(*first_only);
    const SourceRecord& foo = one.find("foo")->second;
    // A folder is the first component of a rule's destination: the second text of a copy, the
    // third of a glob. "foo" occurs twice and is kept once, and the result is sorted. Rules with
    // no destination, or one that is not a string, add nothing.
    EXPECT_EQ(foo.folders, (std::vector<std::string>{"bar", "baz", "foo"}));
    // The author that is not a string is dropped and the rest are joined with a comma and a space.
    EXPECT_EQ(foo.authors, "A, B");
    EXPECT_EQ(foo.plugins, (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(foo, (SourceRecord{"Foo", {"bar", "baz", "foo"}, "A, B", "MIT", {"F1", "F2"}}));
    EXPECT_EQ(shipped_set_ids(*first_only), (std::vector<std::string>{"foo"}));
    EXPECT_EQ(first_path_component("a/b/c"), "a");
    EXPECT_EQ(first_path_component("abc"), "abc");
}

// The pack list from its parts.
class PackItems : public ::testing::Test {
protected:
    // The sets cover the different mixtures: "byod" has a source and is shipped, "nam" has a
    // source but is not shipped, "wolf" has neither, and "verb" is shipped without a source.
    std::vector<PackDef> defs{{"guitar", "Guitar", "Tone.", {"byod", "nam", "wolf"}}, {"space", "Space", "Verb.", {"verb"}}};
    SourceTable sources{{"byod", SourceRecord{"BYOD", {"byod"}, "Chowdhury DSP", "GPL-3.0", {"BYOD"}}},
                        {"nam", SourceRecord{"NAM", {}, "Steven Atkinson", "MIT", {"NAM"}}}};
    std::vector<std::string> shipped{"byod", "verb"};

    // Fills in the format, id and version and leaves the rest empty. The expected set entries
    // therefore cannot come from the installed manifest; they are built from the definitions, the
    // sources and the index.
    static PackManifest installed(const std::string& pack, const std::string& version) {
        PackManifest m;
        m.format = 1;
        m.pack = pack;
        m.version = version;
        return m;
    }
};

TEST_F(PackItems, WithoutAnIndexSetsAreHereWhenShippedAndTheCatalogueNamesThem) {
    // "gone" has no definition. The list is made from the definitions, so a remembered pack that
    // is not among them gets no entry of its own.
    const PacksState state{true, {"space", "gone"}, false, {}};
    const auto items = pack_items(defs, {installed("guitar", "earlier Tunvale")}, nullptr, sources, shipped, state);
    ASSERT_EQ(items.size(), 2u);
    const PackEntry& guitar = items[0];
    // One shipped set, "byod", is enough to make the pack available when there is no index. Size
    // and version are known from a build alone, so they stay unset.
    EXPECT_TRUE(guitar.available);
    EXPECT_FALSE(guitar.size || guitar.unpacked || guitar.version);
    EXPECT_TRUE(guitar.installed);
    EXPECT_EQ(guitar.installed_version, "earlier Tunvale");
    EXPECT_FALSE(guitar.update) << "no build, no update";
    EXPECT_FALSE(guitar.had_before);
    EXPECT_EQ(guitar.sets.at(0), (PackSetEntry{"byod", "BYOD", "Chowdhury DSP", "GPL-3.0", {"BYOD"}, true}));
    // A set without a source is still listed, with its id as its name and the other texts empty.
    EXPECT_EQ(guitar.sets.at(2), (PackSetEntry{"wolf", "wolf", "", "", {}, false}));
    EXPECT_TRUE(items[1].had_before);
    EXPECT_FALSE(items[1].installed);
    // Values that are not known are written as null and not left out, so a reader of this text
    // finds the same keys for each pack.
    EXPECT_EQ(json::write_compact(items[1]),
              R"({"id":"space","name":"Space","purpose":"Verb.","sets":[{"id":"verb","name":"verb","maker":"",)"
              R"("licence":"","plugins":[],"here":true}],"available":true,"size":null,"unpacked":null,)"
              R"("version":null,"installed":false,"installedVersion":null,"update":false,"hadBefore":true})");
}

TEST_F(PackItems, WithAnIndexTheBuildDecidesAndAnyVersionDifferenceIsAnUpdate) {
    const auto index = parse_packs_index(
        R"({"format":1,"packs":[{"id":"guitar","name":"Index name","sets":[)"
        R"({"id":"byod","name":"BYOD 2","maker":"","licence":"","plugins":[]},{"id":"nam","name":"N","plugins":["A","B"]},)"
        R"({"id":"byod","name":"second"}],)"
        R"("platforms":{"linux":{"version":"1.0 ","file":"g.zip","size":10,"unpacked":30,"sha256":")" +
        kDigest + R"(","sets":["nam"]},"macos":{"version":"9","file":"m.zip","size":1,"sha256":")" + kDigest +
        R"("}}},{"id":"space","name":"S","platforms":{"macos":{"version":"1","file":"s.zip","size":1,"sha256":")" +
        kDigest + R"("}}}]})");
    ASSERT_TRUE(index.has_value()) << index.error();
    const auto items = pack_items(defs, {installed("guitar", "1.0"), installed("space", "1")}, &*index, sources,
                                  shipped, PacksState{});
    // The definition is called "Guitar" and the index entry "Index name", so the test can tell
    // which of the two texts was taken.
    const PackEntry& guitar = items[0];
    EXPECT_EQ(guitar.name, "Guitar") << "the definition's texts, never the index's";
    EXPECT_TRUE(guitar.available);
    EXPECT_EQ(guitar.size, 10u);
    EXPECT_EQ(guitar.unpacked, 30u);
    EXPECT_EQ(guitar.version, "1.0 ");
    // The build's version ends in a space and the installed one does not. There is no trimming and
    // no notion of newer or older, so any difference offers an update.
    EXPECT_TRUE(guitar.update) << "versions are compared byte for byte";
    // An index set gives its texts even when empty, and its plug-ins only when it lists some.
    EXPECT_EQ(guitar.sets.at(0), (PackSetEntry{"byod", "BYOD 2", "", "", {"BYOD"}, false}));
    // The build lists "nam" alone, so that set is here although it is not among the shipped ones,
    // and "byod" above is not here although it is shipped. The index names "byod" twice, and the
    // first entry gives the name.
    EXPECT_EQ(guitar.sets.at(1), (PackSetEntry{"nam", "N", "", "", {"A", "B"}, true}));
    EXPECT_FALSE(guitar.sets.at(2).here) << "shipped or not, the build decides";
    const PackEntry& space = items[1];
    EXPECT_FALSE(space.available) << "no build for this platform";
    // The pack is installed, but with no build for this platform there is no version to compare
    // with, so no update can be offered.
    EXPECT_FALSE(space.update);
    EXPECT_TRUE(space.sets.at(0).here) << "without a build, the shipped sets are here";

    // An index that lists no packs is not the same as having no index. Here nothing is available,
    // although the same shipped sets made the guitar pack available when the index was null.
    const auto empty = parse_packs_index(R"({"format":1,"packs":[]})");
    for (const PackEntry& item : pack_items(defs, {}, &*empty, sources, shipped, PacksState{}))
        EXPECT_FALSE(item.available) << item.id;
}

TEST_F(PacksFolder, ViewReadsTheFolderAndDropsReinstalledPacksFromTheOffer) {
    ASSERT_TRUE(write_packs_state(folder, PacksState{true, {"guitar", "space"}, true, {"mixing"}}).has_value());
    record("guitar.json", manifest_text("guitar", ""));
    const auto index = parse_packs_index(R"({"format":1,"packs":[]})");
    const PacksStatus status = packs_view(folder, &*index, true, std::nullopt, "space");
    EXPECT_EQ(status.platform, "linux");
    EXPECT_EQ(status.folder, folder.string());
    EXPECT_EQ(status.listed, "") << "an index without \"published\" is listed as the empty text";
    // Both packs were remembered, but guitar has a record in the folder and is dropped from the
    // offer. The state file itself still names it.
    EXPECT_EQ(status.reinstall, (std::vector<std::string>{"space"}));
    EXPECT_TRUE(status.reinstall_dismissed);
    EXPECT_EQ(status.moved, (std::vector<std::string>{"mixing"}));
    ASSERT_EQ(status.packs.size(), 6u);
    // had_before follows the remembered list before the installed packs are dropped from it, so an
    // installed pack can have both marks.
    EXPECT_TRUE(status.packs[0].had_before && status.packs[0].installed);
    const std::string text = serialize_packs_status(status);
    // The folder's path changes from run to run, so the text is compared in pieces around it and
    // not as a whole.
    EXPECT_EQ(text.rfind(R"({"platform":"linux","folder":)", 0), 0u);
    EXPECT_NE(text.find(R"("online":true,"listed":"","error":null,"packs":[{"id":"guitar")"), std::string::npos);
    EXPECT_NE(text.find(R"(],"reinstall":["space"],"reinstallDismissed":true,"moved":["mixing"],"busy":"space"})"),
              std::string::npos)
        << text;

    const PacksStatus offline = packs_view(folder, nullptr, false, "Could not reach x", std::nullopt);
    // Without an index the listing date is absent, which is different from the empty text given
    // above for an index that has no date.
    EXPECT_FALSE(offline.listed);
    EXPECT_EQ(offline.error, "Could not reach x");
    // The positions follow the built-in definitions, where index 3 is "space" and index 1 is
    // "synths". With no index, the shipped sets alone decide what is available.
    EXPECT_TRUE(offline.packs[3].available) << "space ships dragonfly-reverb";
    EXPECT_FALSE(offline.packs[1].available) << "no synths set ships yet";
    EXPECT_EQ(json::write_compact(PackProgress{"guitar", "download", 5, 10}),
              R"({"pack":"guitar","phase":"download","done":5,"total":10})");
}

}  // namespace
}  // namespace ortle::desktop::pack_documents_test
