// Add-ins: the manifest reader and writer, the folder checks in their order, the sandbox (fuel,
// memory and table caps, the call stack, the start function, bulk operations), the store's
// staged reinstall, and the sample module answering like Node's own WebAssembly does.
// Module fixtures are written in WAT and made with wat2wasm at test time.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "addins/addin_store.hpp"
#include "addins/manifest.hpp"
#include "addins/sample_module.hpp"
#include "addins/wasm/wasm_engine.hpp"
#include "ortle/json/record/io.hpp"
#include "app/crash.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::addins_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The built-in module is a plain array with a separate size, copied here from its first byte to
// one past its last.
std::vector<std::uint8_t> sample_module() {
    return {kSampleAddinModule, kSampleAddinModule + kSampleAddinModuleSize};
}

// The module a WAT text makes (through wat2wasm).
std::vector<std::uint8_t> wat(std::string_view text) {
    // A folder for this call alone, removed on return, so the module has to be read into memory
    // before then.
    base::testing::TempFolder temp("wat");
    testing::write_text_file(temp.path / "m.wat", text);
    const std::string command = std::string(TUNVALE_WAT2WASM) + " \"" +
                                (temp.path / "m.wat").string() + "\" -o \"" + (temp.path / "m.wasm").string() + "\"";
    // A WAT text that wat2wasm refuses fails the test here, with the text shown; the checks that
    // follow then work on whatever bytes were read.
    EXPECT_EQ(std::system(command.c_str()), 0) << text;
    const std::string bytes = testing::read_text_file(temp.path / "m.wasm");
    return bytes_of(bytes);
}

// The three exports every add-in needs, to put around a fixture's own code.
constexpr std::string_view kContract = R"(
  (func (export "ortle_alloc") (param i32) (result i32) i32.const 16)
  (func (export "ortle_run") (param i32 i32) (result i64) i64.const 0))";

// The default memory can be replaced for fixtures that declare their own. The result must go on
// starting with "(module ", because the imports test cuts off its first seven characters to put
// imports in front.
std::string with_contract(std::string_view body, std::string_view memory = "(memory (export \"memory\") 1)") {
    return "(module " + std::string(memory) + std::string(kContract) + std::string(body) + ")";
}

// ---- the manifest

constexpr std::string_view kMinimal =
    R"({"format":"ortle-addin/1","id":"x","name":"X","version":"1","kind":"transform","entry":"a.wasm")";

// kMinimal is left without its closing brace, which is added here. The extra text therefore has to
// bring its own leading comma, or be empty.
std::string minimal_with(std::string_view extra) { return std::string(kMinimal) + std::string(extra) + "}"; }

TEST(AddinManifest, ReadsTheSampleAndWritesEveryKeyInOrder) {
    auto sample = read_addin_manifest(builtin_addin_manifest_text());
    ASSERT_TRUE(sample) << sample.error();
    // Pins the built-in manifest's length, so an accidental change to its text, even in white
    // space, is noticed.
    EXPECT_EQ(builtin_addin_manifest_text().size(), 585u);
    EXPECT_EQ(sample->id, "transpose-frets");
    ASSERT_EQ(sample->params.size(), 2u);
    // Bounds are kept as optional floating-point numbers: the number parameter has them and the
    // bool parameter has none.
    EXPECT_EQ(sample->params[0].min, -24.0);
    EXPECT_FALSE(sample->params[1].min);
    EXPECT_TRUE(addin_manifest_compact(*sample).starts_with(
        R"({"format":"ortle-addin/1","id":"transpose-frets","name":"Transpose frets","version":"1.0.0","author":"Ortle",)"));
    // Cut from "params" to the end. An absent bound is written as null and absent options as an
    // empty list, while the defaults stay the JSON values they were, 12 and true.
    const std::string params = addin_manifest_compact(*sample).substr(addin_manifest_compact(*sample).find("\"params\""));
    EXPECT_EQ(params,
              R"("params":[{"id":"frets","label":"Frets","type":"number","min":-24.0,"max":24.0,"step":1.0,"options":[],"default":12},)"
              R"({"id":"keepTechniques","label":"Keep techniques","type":"bool","min":null,"max":null,"step":null,"options":[],"default":true}]})");
    // The written form reads back as the same record, and absent keys are written empty.
    auto again = read_addin_manifest(addin_manifest_pretty(*sample));
    ASSERT_TRUE(again);
    // Goes through the pretty form, so that writer and the reader are checked against each other
    // as well as against fixed text.
    EXPECT_EQ(*again, *sample);
    auto minimal = read_addin_manifest(minimal_with(""));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(addin_manifest_pretty(*minimal),
              "{\n  \"format\": \"ortle-addin/1\",\n  \"id\": \"x\",\n  \"name\": \"X\",\n  \"version\": \"1\",\n"
              "  \"author\": \"\",\n  \"description\": \"\",\n  \"kind\": \"transform\",\n  \"entry\": \"a.wasm\",\n"
              "  \"permissions\": [],\n  \"params\": []\n}");
}

TEST(AddinManifest, DefaultsAndBoundsKeepTheirForm) {
    // The third parameter is written as an array, whose elements are taken by position: id, label,
    // type, min, max, step, options, default.
    auto m = read_addin_manifest(minimal_with(
        R"(,"params":[{"id":"a","label":"A","type":"number","min":0,"default":7},)"
        R"({"id":"b","label":"B","type":"choice","options":["x"],"default":{"k":[1,2.5,null]}},)"
        R"(["c","C","bool",null,null,null,[],false]])"));
    ASSERT_TRUE(m) << m.error();
    const std::string text = addin_manifest_compact(*m);
    // The bound 0 is read as a floating-point number and written 0.0. The default 7 is kept as the
    // JSON value it was and stays 7; the same holds for the nested object checked next.
    EXPECT_NE(text.find(R"("min":0.0,"max":null,"step":null,"options":[],"default":7})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("default":{"k":[1,2.5,null]})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"({"id":"c","label":"C","type":"bool","min":null,"max":null,"step":null,"options":[],"default":false})"),
              std::string::npos)
        << text;
}

TEST(AddinManifest, RefusalsNameWhatIsWrongAndWhere) {
    // The byte-order mark is not skipped by the manifest reader: the first byte is already an
    // error.
    const std::string bom = "\xEF\xBB\xBF" + minimal_with("");
    // The expected texts are prefixes, so a case may leave the column open. In the array form the
    // elements are positional: seven are too few because entry is the eighth, the two lists after
    // it may be left out, and an eleventh element is trailing text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {minimal_with(R"(,"id":"y")"), "duplicate field `id` at line 1 column"},
        {R"({"format":"ortle-addin/1","id":"x","name":"X","version":"1","kind":"transform"})",
         "missing field `entry` at line 1 column 79"},
        {minimal_with(R"(,"author":null)"), "invalid type: null, expected a string at line 1 column"},
        {minimal_with(R"(,"permissions":"editNotes")"), "invalid type: string \"editNotes\", expected a sequence"},
        {minimal_with(R"(,"params":[{"id":"a","label":"A","type":"number","min":"1","default":0}])"),
         "invalid type: string \"1\", expected f64"},
        {"[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
        {"7", "invalid type: integer `7`, expected struct Manifest at line 1 column 1"},
        {R"(["ortle-addin/1","x","X","1","","","transform"])",
         "invalid length 7, expected struct Manifest with 10 elements at line 1 column 47"},
        {R"(["ortle-addin/1","x","X","1","","","transform","a.wasm",[],[],1])", "trailing characters at line 1"},
        {minimal_with("") + " x", "trailing characters at line 1 column"},
        {bom, "expected value at line 1 column 1"},
    };
    for (const auto& [text, expected] : cases) {
        // Goes through both readers, text and bytes, and asks for the same error from each, so
        // that the two can't drift apart.
        auto from_text = read_addin_manifest(text);
        ASSERT_FALSE(from_text) << text;
        EXPECT_TRUE(from_text.error().starts_with(expected)) << text << "\n" << from_text.error();
        // The span looks into a temporary vector, which lives until the end of this statement and
        // so for the whole call.
        auto from_bytes = read_addin_manifest(std::span<const std::uint8_t>(bytes_of(text)));
        ASSERT_FALSE(from_bytes);
        EXPECT_EQ(from_bytes.error(), from_text.error());
    }
    // The array form through "entry" reads like the object form; unknown keys are skipped.
    auto array = read_addin_manifest(R"(["ortle-addin/1","x","X","1","","","transform","a.wasm"])");
    auto object = read_addin_manifest(minimal_with(R"(,"extra":{"deep":[1,{}]})"));
    ASSERT_TRUE(array && object);
    // The array's empty author and description equal the ones left out of the object, and the
    // unknown "extra" leaves no trace in the record.
    EXPECT_EQ(*array, *object);
    // Bytes must be UTF-8.
    std::vector<std::uint8_t> bad = bytes_of(minimal_with(R"(,"author":"é")"));
    // The text ends in the two bytes of é, a quote and a brace, so the third byte from the end is
    // the second byte of é. 0xFF occurs nowhere in UTF-8.
    bad[bad.size() - 3] = 0xFF;
    EXPECT_FALSE(read_addin_manifest(std::span<const std::uint8_t>(bad)));
}

// ---- validation

struct Folder {
    // An add-in's source folder, built up file by file. manifest and module return the folder
    // itself so that calls can be chained, and a second call for the same name replaces the file.
    // The files are removed with the object, so it must outlive the use of its path.
    base::testing::TempFolder temp{"addin"};
    fs::path path() const { return temp.path / "addin"; }
    Folder& manifest(std::string_view text) {
        testing::write_text_file(path() / "manifest.json", text);
        return *this;
    }
    Folder& module(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The bytes go through a string because the helper writes text; a string keeps zero bytes
        // and its length, so the module arrives whole.
        testing::write_text_file(path() / name, std::string(bytes.begin(), bytes.end()));
        return *this;
    }
};

// The refusal's sentence, or "accepted", so that a table of cases can hold both outcomes as plain
// text.
std::string refusal_for(Folder& f) {
    auto v = validate_addin(f.path());
    return v ? std::string("accepted") : v.error();
}

TEST(ValidateAddin, ChecksRunInOrderWithTheirSentences) {
    const auto sample = sample_module();
    // Supplies name and version, so that a case spells out just the fields its check looks at.
    const auto manifest = [](std::string_view fields) {
        return "{\"name\":\"X\",\"version\":\"1\"," + std::string(fields) + "}";
    };
    const std::string ok_fields = R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"a.wasm")";
    struct Case {
        std::string manifest;
        std::string expected;
    };
    // Letters are fine in an id, so this one can be refused for nothing but its length.
    const std::string id65(65, 'a');
    // Each manifest gets past the checks above it and fails at its own, so the table follows the
    // order of the steps. With two permissions that can't be granted, the first is named. The
    // format tells two cases apart: a wrong name is not an add-in at all, while the right name
    // with another version asks for a newer program. The last case shows what is let through: a
    // permission given twice and a minimum above the maximum.
    const std::vector<Case> cases = {
        {"", "No manifest.json in {}."},
        {"{", "Bad manifest.json: EOF while parsing an object at line 1 column 1"},
        {manifest(R"("format":"other/1","id":"x","kind":"transform","entry":"a.wasm")"),
         "Not a Tunvale add-in (manifest format)."},
        {manifest(R"("format":"Ortle-addin/1","id":"x","kind":"transform","entry":"a.wasm")"),
         "Not a Tunvale add-in (manifest format)."},
        {manifest(R"("format":"ortle-addin/","id":"x","kind":"transform","entry":"a.wasm")"),
         "This add-in needs a newer Tunvale (ortle-addin/)."},
        {manifest(R"("format":"ortle-addin/1 ","id":"x","kind":"transform","entry":"a.wasm")"),
         "This add-in needs a newer Tunvale (ortle-addin/1 )."},
        {manifest(R"("format":"ortle-addin/1","id":"a b","kind":"transform","entry":"a.wasm")"),
         "Bad add-in id \"a b\"."},
        {manifest(R"("format":"ortle-addin/1","id":"","kind":"transform","entry":"a.wasm")"), "Bad add-in id \"\"."},
        {manifest(R"("format":"ortle-addin/1","id":")" + id65 + R"(","kind":"transform","entry":"a.wasm")"),
         "Bad add-in id \"" + id65 + "\"."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"Transform","entry":"a.wasm")"),
         "Unknown add-in kind \"Transform\"."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"tr\"an\tsform","entry":"a.wasm")"),
         "Unknown add-in kind \"tr\\\"an\\tsform\"."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"a.WASM")"),
         "The add-in's entry must be a .wasm file beside its manifest."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"../a.wasm")"),
         "The add-in's entry must be a .wasm file beside its manifest."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"a\\b.wasm")"),
         "The add-in's entry must be a .wasm file beside its manifest."},
        {manifest(ok_fields + R"(,"permissions":["editNotes","net","disk"])"),
         "This version of Tunvale can't grant the permission \"net\"."},
        {manifest(ok_fields + R"(,"params":[{"id":"a","label":"A","type":"bool","default":1},)"
                              R"({"id":"b","label":"B","type":"text","default":1}])"),
         "Parameter b has an unknown type \"text\"."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"missing.wasm")"),
         "missing.wasm is missing."},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"folder.wasm")"),
         "Is a directory (os error 21)"},
        {manifest(R"("format":"ortle-addin/1","id":"x","kind":"transform","entry":"bad.wasm")"),
         "The add-in's code isn't valid WebAssembly: "},
        {manifest(ok_fields + R"(,"permissions":["editNotes","editNotes"],)"
                              R"("params":[{"id":"n","label":"N","type":"number","min":5,"max":1,"default":0}])"),
         "accepted"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no manifest is left over from the one before.
        Folder f;
        fs::create_directories(f.path());
        // An empty text stands for no manifest file at all, not for an empty one.
        if (!c.manifest.empty()) f.manifest(c.manifest);
        // The good and the bad module and, below, a directory named like a module are there in
        // each case; the manifest's entry chooses among them.
        f.module("a.wasm", sample).module("bad.wasm", bytes_of("not wasm"));
        fs::create_directories(f.path() / "folder.wasm");
        std::string expected = c.expected;
        // The folder's path is known only now, so "{}" in an expected sentence is filled in here.
        if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, f.path().string());
        const std::string got = refusal_for(f);
        // Compared as a prefix, because the sentence about invalid WebAssembly goes on with the
        // engine's own words.
        EXPECT_TRUE(got.starts_with(expected)) << c.manifest << "\n got: " << got << "\nwant: " << expected;
    }
}

TEST(ValidateAddin, SizeCaps) {
    Folder f;
    f.manifest(R"({"format":"ortle-addin/1","id":"x","name":"X","version":"1","kind":"transform","entry":"a.wasm"})");
    // A sparse file of exactly the cap passes the size step (and then fails as WebAssembly).
    {
        // The stream is a temporary, closed at the end of the statement, so the byte is in the
        // file before it is resized.
        std::ofstream(f.path() / "a.wasm", std::ios::binary).put('\0');
        fs::resize_file(f.path() / "a.wasm", kMaxAddinModuleBytes);
    }
    EXPECT_TRUE(refusal_for(f).starts_with("The add-in's code isn't valid WebAssembly: ")) << refusal_for(f);
    // One byte more and the answer changes from the engine's sentence to the size's, so the cap
    // itself is allowed and the size is checked before the code is compiled.
    fs::resize_file(f.path() / "a.wasm", kMaxAddinModuleBytes + 1);
    EXPECT_EQ(refusal_for(f), "The add-in is too large.");
    // The manifest is read whole only up to its own cap.
    f.manifest(minimal_with(",\"description\":\"" + std::string(kMaxAddinManifestBytes, 'd') + "\""));
    // The description alone is as long as the cap, so the text around it puts the file over. The
    // module is still a byte too large as well; the manifest's sentence shows that its check comes
    // first.
    EXPECT_EQ(refusal_for(f), "manifest.json in " + f.path().string() + " is too large.");
}

TEST(CheckAddinModule, ImportsAndExports) {
    struct Case {
        std::string wat;
        std::string expected;  // "" when accepted
    };
    // In WAT, imports must come before the module's own definitions. The first case therefore
    // writes the module's opening itself and cuts "(module", seven characters, from the contract's
    // text. It has two imports, and the first is the one named; likewise the second case lacks
    // both memory and ortle_alloc, and memory is named.
    const std::vector<Case> cases = {
        {R"((module (import "env" "log" (func)) (import "wasi" "x" (func)))" + with_contract("").substr(7),
         "The add-in asks for env::log, which add-ins can't use."},
        {"(module (func (export \"ortle_run\") (param i32 i32) (result i64) i64.const 0))",
         "The add-in doesn't export memory."},
        {"(module (memory (export \"memory\") 1) (func (export \"ortle_alloc\") (param i32) (result i32) i32.const 0))",
         "The add-in doesn't export ortle_run."},
        // Only the names are checked here; what they are is the runner's business.
        {"(module (func (export \"memory\")) (memory 1) (func (export \"ortle_alloc\")) (func (export \"ortle_run\")))", ""},
        {with_contract("(table 20000 funcref)"), "The add-in's code isn't valid WebAssembly: its table holds 20000 elements"},
        {with_contract("(table 10000 funcref)"), ""},
        {with_contract("(func (local i32) (local i64 i64))"), ""},
    };
    for (const Case& c : cases) {
        // Goes through wat2wasm, so these modules are well formed and a refusal comes from the
        // rules for add-ins, not from broken bytes.
        auto checked = check_addin_module(wat(c.wat));
        if (c.expected.empty()) {
            EXPECT_TRUE(checked) << c.wat << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.wat;
            EXPECT_TRUE(checked.error().starts_with(c.expected)) << checked.error();
        }
    }
    EXPECT_TRUE(check_addin_module(bytes_of("\0asm")).error().starts_with("The add-in's code isn't valid WebAssembly: "));
    EXPECT_TRUE(check_addin_module(sample_module()));
}

TEST(CheckAddinModule, MalformedCodeIsRefusedBeforeAnythingTrustsIt) {
    // A global whose initializer holds i32.popcnt and a stray `if`: wabt's IR reader asserts on it
    // when it reads unchecked code.
    const std::vector<std::uint8_t> m = {
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x0f, 0x03, 0x60, 0x01, 0x7f, 0x01, 0x7f,
        0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7e, 0x60, 0x00, 0x00, 0x03, 0x04, 0x03, 0x00, 0x01, 0x02, 0x04,
        0x04, 0x01, 0x70, 0x00, 0x03, 0x05, 0x04, 0x01, 0x01, 0x01, 0x02, 0x06, 0x06, 0x01, 0x7f, 0x01,
        0x69, 0x04, 0x0b, 0x07, 0x24, 0x03, 0x06, 0x00, 0x74, 0x75, 0x6e, 0x76, 0x61, 0x02, 0x00, 0x0b,
        0x6f, 0x72, 0x74, 0x6c, 0x65, 0x5f, 0x61, 0x6c, 0x6c, 0x6f, 0x63, 0x00, 0x00, 0x09, 0x6f, 0x72,
        0x74, 0x6c, 0x3b, 0x5f, 0x72, 0x75, 0x6e, 0x00, 0x01, 0x08, 0x01, 0x02, 0x0a, 0x38, 0x03, 0x0d,
        0x00, 0x41, 0x00, 0x41, 0x01, 0x20, 0x00, 0xfc, 0x0b, 0x00, 0x41, 0x08, 0x0b, 0x21, 0x01, 0x01,
        0x7f, 0x02, 0x40, 0x03, 0x40, 0x20, 0x02, 0x20, 0x01, 0x4f, 0x0d, 0x01, 0x20, 0x02, 0x41, 0x01,
        0x6a, 0x21, 0x02, 0x0c, 0x00, 0x0b, 0x0b, 0x41, 0x01, 0x40, 0x00, 0x1a, 0x42, 0x00, 0x0b, 0x06,
        0x00, 0x41, 0x01, 0x24, 0x00, 0x0b,
    };
    // A reader that asserts would end the whole test program, so that this call returns a refusal
    // at all is part of what is tested.
    auto checked = check_addin_module(m);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with("The add-in's code isn't valid WebAssembly: invalid initializer"))
        << checked.error();
}

TEST(CheckAddinModule, ADataCountBeyondTheDataIsRefusedBeforeAnythingIsReserved) {
    // A data count section declaring 2^32 - 1 segments and no data section: fifteen bytes that
    // would have the reader reserve gigabytes.
    const std::vector<std::uint8_t> m = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
                                         0x0c, 0x05, 0xff, 0xff, 0xff, 0xff, 0x0f};
    auto checked = check_addin_module(m);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "The add-in's code isn't valid WebAssembly: the data count section declares 4294967295 "
                               "segments, more than the data section holds");
    // The reader reserves at the first data count section: a second, smaller one does not hide it.
    std::vector<std::uint8_t> twice = m;
    // The vector is a copy of the first module with another section put after it, and the error
    // must be the very same text, so the count it names is still the first section's.
    twice.insert(twice.end(), {0x0c, 0x01, 0x00});
    EXPECT_EQ(check_addin_module(twice).error(), checked.error());
    // A count the data section matches still passes to the reader (and then fails on its own
    // terms here, as the module has no exports).
    const std::vector<std::uint8_t> fits = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x05, 0x03, 0x01, 0x00,
                                            0x01, 0x0c, 0x01, 0x01, 0x0b, 0x07, 0x01, 0x00, 0x41, 0x00, 0x0b, 0x01,
                                            0x2a};
    auto read = check_addin_module(fits);
    // This refusal comes from the check of the exports, which is reached only after the module has
    // been read and compiled.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "The add-in doesn't export memory.");
}

TEST(CheckAddinModule, TooManyLocalsAreRefused) {
    // 50,001 locals of one declaration, written by hand: a type, a function, its body.
    std::vector<std::uint8_t> m = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  //
                                   0x01, 0x04, 0x01, 0x60, 0x00, 0x00,              // type () -> ()
                                   0x03, 0x02, 0x01, 0x00,                          // one function
                                   0x0a, 0x08, 0x01, 0x06, 0x01, 0xd1, 0x86, 0x03, 0x7f, 0x0b};
    // The engine is used directly because this module has no exports, which check_addin_module
    // would also hold against it. The sentence is therefore the engine's own, without the usual
    // opening.
    auto engine = wasm::make_engine();
    auto compiled = engine->compile(m);
    ASSERT_FALSE(compiled);
    // One local over the limit. The declaration takes a few bytes however many locals it names, so
    // the module's size says nothing about what it asks for.
    EXPECT_EQ(compiled.error(), "function 0 has 50001 locals; add-ins may have 50000");
}

// ---- the sandbox

struct Sandbox {
    // Compiles a WAT text in an engine with limits of its own; start then makes instances of it. A
    // text that doesn't compile fails the test here and leaves module null, and start needs it to
    // be set.
    explicit Sandbox(std::string_view text, wasm::WasmLimits limits = {}) : engine(wasm::make_engine(limits)) {
        auto compiled = engine->compile(wat(text));
        EXPECT_TRUE(compiled) << compiled.error();
        if (compiled) module = *compiled;
    }
    // Instantiating also runs the module's start function, so a trap or an end of fuel there comes
    // back as this call's error. A second call makes a second instance, with memory and fuel of
    // its own.
    base::Result<std::unique_ptr<wasm::Instance>> start() { return engine->instantiate(*module); }
    // Declared before the module, so it is made first and destroyed last.
    std::shared_ptr<wasm::Engine> engine;
    std::shared_ptr<const wasm::Module> module;
};

TEST(WasmSandbox, FuelStopsEndlessLoopsAndIsChargedForWhatRuns) {
    Sandbox s(R"((module
      (func (export "spin") (loop br 0))
      (func (export "sum") (param i32) (result i64) (local i64)
        (block (loop
          (br_if 1 (i32.eqz (local.get 0)))
          (local.set 1 (i64.add (local.get 1) (i64.extend_i32_u (local.get 0))))
          (local.set 0 (i32.sub (local.get 0) (i32.const 1)))
          (br 0)))
        (local.get 1))))",
              {.fuel = 10'000'000});
    auto instance = s.start();
    ASSERT_TRUE(instance) << instance.error();
    wasm::Instance& i = **instance;
    // The sum counts down from 1000 and adds as it goes: 1000 * 1001 / 2 = 500500.
    const std::vector<wasm::Value> n{wasm::Value::i32(1000)};
    auto sum = i.call("sum", n);
    ASSERT_TRUE(sum) << sum.error();
    EXPECT_EQ((*sum)[0], wasm::Value::i64(500500));
    // Each of the thousand passes runs about a dozen instructions, and each is paid for.
    const std::uint64_t used = 10'000'000 - i.fuel_left();
    // Bounds and not one exact figure: 12 to 40 units for each of the 1000 passes. Too little
    // would mean that some instructions run free, too much that ordinary add-ins would be stopped
    // early.
    EXPECT_GE(used, 12'000u);
    EXPECT_LE(used, 40'000u);

    auto spun = i.call("spin", {});
    ASSERT_FALSE(spun);
    EXPECT_EQ(spun.error(), wasm::kOutOfFuel);
    // The endless loop takes the whole of what the sum left over; nothing is held back, so a
    // further call needs new fuel.
    EXPECT_EQ(i.fuel_left(), 0u);
    // Fuel given again lets the instance run on.
    i.set_fuel(1'000'000);
    // The same instance gives an answer again: running out of fuel ends the call but doesn't spoil
    // the instance.
    EXPECT_TRUE(i.call("sum", n));
}

TEST(WasmSandbox, MemoryGrowsToTheCapAndNoFurther) {
    // Grows by one page until memory.grow gives -1, counting the successes. At the cap the module
    // sees an ordinary failure value and no trap, so it can go on and return its count.
    Sandbox s(R"((module (memory (export "memory") 1)
      (func (export "grow") (result i32) (local i32)
        (block (loop
          (br_if 1 (i32.eq (memory.grow (i32.const 1)) (i32.const -1)))
          (local.set 0 (i32.add (local.get 0) (i32.const 1)))
          (br 0)))
        (local.get 0))))");
    auto instance = s.start();
    ASSERT_TRUE(instance) << instance.error();
    auto grown = (*instance)->call("grow", {});
    ASSERT_TRUE(grown) << grown.error();
    // A page is 64 KiB, so 64 MiB is 1024 pages; the memory starts with one, which leaves 1023 to
    // add.
    EXPECT_EQ((*grown)[0], wasm::Value::i32(1023));
    EXPECT_EQ((*instance)->memory_size("memory"), 64u * 1024 * 1024);

    // A memory that starts above the cap is refused when instantiated.
    Sandbox big("(module (memory 1025))");
    auto refused = big.start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the module asks for more memory than 64 MiB");
}

TEST(WasmSandbox, TrapsEndOnlyTheCall) {
    // A function that calls itself without end. The call depth has to run out before the fuel
    // does, as the error shows, and it must not take the program's own stack with it.
    Sandbox deep(R"((module (func $f (export "deep") (call $f))))");
    auto instance = deep.start();
    ASSERT_TRUE(instance);
    auto r = (*instance)->call("deep", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "call stack exhausted");

    Sandbox trapping(R"((module (func $s unreachable) (start $s)))");
    // The start function traps while the instance is being made, so there is no instance and the
    // error comes from start itself.
    auto started = trapping.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "unreachable executed");

    // The start function is paid for like a call. Without that, this module would keep the thread
    // that instantiates it for good.
    Sandbox spinning(R"((module (func $s (loop br 0)) (start $s)))", {.fuel = 100'000});
    auto spun = spinning.start();
    ASSERT_FALSE(spun);
    EXPECT_EQ(spun.error(), wasm::kOutOfFuel);
}

TEST(WasmSandbox, TrapsAreDescribedInTheSandboxsWords) {
    struct Case {
        std::string body;  // the code of a function () -> () in a module with one page and a table of 2
        std::string expected;
    };
    // The numbers sit just where each trap needs them: 70000 is past the one page of 65,536 bytes;
    // -2^31 divided by -1 is 2^31, which a signed 32-bit integer can't hold. In the table of two,
    // element 0 is a function without a result, element 1 is empty and 5 is past the end, which
    // gives three different errors.
    const std::vector<Case> cases = {
        {"(drop (i32.load (i32.const 70000)))", "out of bounds memory access"},
        {"(drop (i32.div_s (i32.const 1) (i32.const 0)))", "integer divide by zero"},
        {"(drop (i32.div_s (i32.const 0x80000000) (i32.const -1)))", "integer overflow"},
        {"(drop (i32.trunc_f32_s (f32.const nan)))", "invalid conversion to integer"},
        {"(call_indirect (type $v) (i32.const 1))", "uninitialized table element"},
        {"(call_indirect (type $v) (i32.const 5))", "undefined table index"},
        {"(drop (call_indirect (type $i) (i32.const 0)))", "indirect call signature mismatch"},
    };
    for (const Case& c : cases) {
        // The types come first so that the bodies can name $v and $i. $nothing fills element 0,
        // where calling it as $i, which has a result, is the signature mismatch.
        Sandbox s("(module (type $v (func)) (type $i (func (result i32))) (memory 1) (table 2 funcref)"
                  " (elem (i32.const 0) $nothing) (func $nothing)"
                  " (func (export \"go\") " + c.body + "))");
        auto instance = s.start();
        ASSERT_TRUE(instance) << instance.error();
        auto r = (*instance)->call("go", {});
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error(), c.expected) << c.body;
        // The instance is still usable: a trap ends only the call.
        EXPECT_FALSE((*instance)->call("go", {})) << c.body;
    }
}

TEST(WasmSandbox, AnAccessPastTheMemoryIsATrapWithTheCrashHandlersInstalled) {
    // The engine bounds-checks memory accesses by fault, in handlers of its own that go in front
    // of the program's crash handlers. In a fresh process (a re-run of this test alone), as the
    // program does: the crash handlers first, then the engine, then the crash handlers asked
    // for again once the reports' folder is known.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Builds the engine, module and instance anew at each call, and gives back a text whatever
    // happens, so the child process can print it. A load that succeeds gives "no trap", which
    // matches neither the exit code's test nor the pattern.
    const auto past_the_end = [] {
        Sandbox s(R"((module (memory 1) (func (export "go") (drop (i32.load (i32.const 70000))))))");
        auto instance = s.start();
        if (!instance) return instance.error();
        auto r = (*instance)->call("go", {});
        return r ? std::string("no trap") : r.error();
    };
    // The block runs in the child process, where a failed EXPECT would not count here. Its outcome
    // travels back in two ways: the exit code, zero when both loads trapped with the right words,
    // and the line on stderr, which the pattern reads. std::_Exit leaves without running
    // destructors of static objects.
    EXPECT_EXIT(
        {
            install_crash_signal_handlers();
            const std::string first = past_the_end();
            install_crash_signal_handlers();
            const std::string again = past_the_end();
            std::fprintf(stderr, "[%s] [%s]\n", first.c_str(), again.c_str());
            std::_Exit(first == "out of bounds memory access" && again == first ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[out of bounds memory access\\] \\[out of bounds memory access\\]");
}

TEST(WasmSandbox, ACancelledCallEndsWithinASlice) {
    // "one" is there to prove that the instance works before "spin" is called, so a failure to
    // start can't pass for a cancelled loop.
    Sandbox s(R"((module (func (export "spin") (loop br 0)) (func (export "one") (result i32) i32.const 1)))",
              {.fuel = std::uint64_t{1} << 62});
    std::stop_source stop;
    // Tells this thread that the first call is over, so the cancel can't come before the instance
    // has been made.
    std::promise<void> ran;
    std::string ended;
    // Started and run on a thread other than the main one, as the task pool runs add-ins; only
    // the cancel, sent once the instance has run a first call, ends the loop, as its fuel would
    // last for years.
    std::thread runner([&] {
        // The token goes to the instance when it is made and holds for its later calls, which take
        // none of their own.
        auto instance = s.engine->instantiate(*s.module, stop.get_token());
        auto one = instance ? (*instance)->call("one", {}) : base::fail(std::string("did not start"));
        // Set even when the instance did not start, because the main thread waits for it and would
        // otherwise hang.
        ran.set_value();
        if (!one || (*one)[0] != wasm::Value::i32(1)) {
            ended = one ? "wrong answer" : one.error();
            return;
        }
        auto spun = (*instance)->call("spin", {});
        ended = spun ? "returned" : spun.error();
    });
    ran.get_future().wait();
    // The loop may or may not have begun by now; the call has to end either way. "spin" can't
    // return by itself, so an end of the test shows that the stop was seen.
    stop.request_stop();
    runner.join();
    // Read after the join, so the runner's write to ended is finished. The text differs from the
    // one for spent fuel, which lets a caller tell a cancel from a module that ran too long.
    EXPECT_EQ(ended, wasm::kCancelled);
}

TEST(WasmSandbox, BulkOperationsPayForTheirLength) {
    // 64 pages are 4,194,304 bytes, so the 3,000,000 of the second fill lie inside the memory and
    // the fuel is the one thing that can stop it.
    Sandbox s(R"((module (memory (export "memory") 64)
      (func (export "fill") (param i32) (memory.fill (i32.const 0) (i32.const 7) (local.get 0)))))",
              {.fuel = 1'000'000});
    auto instance = s.start();
    ASSERT_TRUE(instance);
    wasm::Instance& i = **instance;
    ASSERT_TRUE(i.call("fill", std::vector{wasm::Value::i32(900'000)}));
    // Filling 900,000 bytes costs at least about one unit a byte, though it is a single
    // instruction. Charged like other instructions, a loop of such fills could run far longer than
    // its fuel is meant to allow.
    EXPECT_LT(i.fuel_left(), 100'000u);
    // The last byte filled, so the fill ran to its end.
    EXPECT_EQ(i.read_memory("memory", 899'999, 1), std::string(1, '\7'));

    i.set_fuel(1'000'000);
    auto over = i.call("fill", std::vector{wasm::Value::i32(3'000'000)});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), wasm::kOutOfFuel);
    // Looks far beyond the 900,000 bytes of the first fill, which are 7 already; here a zero can
    // only mean that the second one has not written.
    EXPECT_EQ(i.read_memory("memory", 2'999'999, 1), std::string(1, '\0')) << "the fill runs only once it is paid for";
}

TEST(WasmSandbox, CallsAreCheckedAgainstTheExport) {
    Sandbox s(with_contract(""));
    auto instance = s.start();
    ASSERT_TRUE(instance);
    wasm::Instance& i = **instance;
    // The type is read from the export itself, so the runner can compare it with what it expects
    // before it calls.
    EXPECT_EQ(i.function_type("ortle_run"),
              (wasm::FunctionType{{wasm::ValueType::I32, wasm::ValueType::I32}, {wasm::ValueType::I64}}));
    // "memory" is exported but is not a function, so it has no function type.
    EXPECT_FALSE(i.function_type("memory"));
    // The wrong type of argument, too few arguments and a name that isn't exported are refused as
    // errors and don't reach the module's code.
    EXPECT_FALSE(i.call("ortle_alloc", std::vector{wasm::Value::i64(1)}));
    EXPECT_FALSE(i.call("ortle_alloc", {}));
    EXPECT_FALSE(i.call("nothing", {}));
    // The contract's ortle_alloc gives 16 whatever it is asked for, and comes back as the one i32
    // result.
    EXPECT_EQ(*i.call("ortle_alloc", std::vector{wasm::Value::i32(5)}), std::vector{wasm::Value::i32(16)});
}

// ---- the store

TEST(AddinStore, AFailedReinstallLeavesTheInstalledAddinWorking) {
    // The home and data folders of the environment lie in here, apart from the source folders v1
    // and v2, so that the install has to copy.
    base::testing::TempFolder home("addins");
    const Environment env = Environment::of({{"HOME", home.path.string()},
                                                {"XDG_DATA_HOME", (home.path / "data").string()}});
    Folder v1;
    v1.manifest(R"({"format":"ortle-addin/1","id":"mine","name":"Mine","version":"1","kind":"transform","entry":"a.wasm"})")
        .module("a.wasm", sample_module());
    ASSERT_TRUE(install_addin(env, v1.path()));
    // The store names the folder by the add-in's id. Both versions are called "mine", so the
    // second is a reinstall into the same place.
    const fs::path installed = *addins_folder(env) / "mine";
    // Something of the user's beside it, which happens to hold the name the next version's module has.
    fs::create_directories(installed / "b.wasm");
    // A file the store did not put there; it has to outlive both the failed reinstall and the good
    // one.
    testing::write_text_file(installed / "notes.txt", "kept");

    Folder v2;
    v2.manifest(R"({"format":"ortle-addin/1","id":"mine","name":"Mine","version":"2","kind":"transform","entry":"b.wasm"})")
        .module("b.wasm", sample_module());
    // b.wasm can't be put in place where a directory of that name stands. v2 itself is valid, so
    // the failure comes from putting it into the store, at a point where the old version could
    // already be half replaced.
    auto failed = install_addin(env, v2.path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
    auto listed = list_addins(env);
    ASSERT_TRUE(listed);
    // The built-in sample is listed first and "mine" second, which is why the version is read from
    // index 1.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[1].manifest.version, "1");
    EXPECT_EQ(testing::read_text_file(installed / "notes.txt"), "kept");

    // Once the way is clear the new version goes in, the user's file and the old module kept.
    fs::remove(installed / "b.wasm");
    ASSERT_TRUE(install_addin(env, v2.path()));
    EXPECT_EQ((*list_addins(env))[1].manifest.version, "2");
    // The new version's entry is b.wasm; a.wasm belongs to version 1 and is left lying beside it,
    // not cleared away.
    EXPECT_TRUE(fs::exists(installed / "a.wasm"));
    EXPECT_EQ(testing::read_text_file(installed / "notes.txt"), "kept");
    // The folder holds "mine" and nothing else. The sample, though listed, has no folder here, and
    // a staging folder from either reinstall would show up as another name.
    EXPECT_EQ(std::vector<std::string>({"mine"}),
              [&] {
                  std::vector<std::string> names;
                  for (const auto& e : fs::directory_iterator(*addins_folder(env))) names.push_back(e.path().filename());
                  return names;
              }())
        << "no staging folder is left behind";
}

// ---- the sample, against Node's WebAssembly

std::string hex(std::span<const std::uint8_t> bytes) {
    // Two lower-case digits a byte, so 0x0a gives "0a". The answers are compared as text with the
    // lines the Node script prints, so the digits' case and the leading zero matter.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The sample's answer to one request in our sandbox, as hexadecimal (or "trap: …").
std::string sandbox_answer(const CheckedModule& checked, const std::string& request) {
    // A new instance for each request, so nothing that one leaves in memory can change the answer
    // to another. The engine and the compiled module are shared.
    auto instance = checked.engine->instantiate(*checked.module);
    if (!instance) return "trap: " + instance.error();
    wasm::Instance& i = **instance;
    // The exchange has a fixed order: ortle_alloc is told the length and gives an address, the
    // request is written there, ortle_run gets both numbers and returns where its answer lies. A
    // trap at any step ends it with a text beginning "trap: ".
    auto at = i.call("ortle_alloc", std::vector{wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
    if (!at) return "trap: " + at.error();
    const auto address = static_cast<std::uint32_t>((*at)[0].bits);
    // The address comes from the module, so the write can fall outside its memory and has to be
    // checked.
    if (!i.write_memory("memory", address, {reinterpret_cast<const std::uint8_t*>(request.data()), request.size()}))
        return "trap: out of bounds";
    auto locator = i.call("ortle_run", std::vector{wasm::Value::i32(address),
                                                   wasm::Value::i32(static_cast<std::uint32_t>(request.size()))});
    if (!locator) return "trap: " + locator.error();
    const std::uint64_t l = (*locator)[0].bits;
    // The high half is the address and the low half the length: 0x0000040000000002 means 2 bytes
    // at 1024.
    const auto answer_at = static_cast<std::size_t>(l >> 32);
    const auto answer_length = static_cast<std::size_t>(l & 0xFFFFFFFFu);
    // Read while the instance still exists, as its memory goes with it; the bounds are checked
    // here too, since the module chose both numbers.
    auto answer = i.read_memory("memory", answer_at, answer_length);
    if (!answer) return "trap: answer out of bounds";
    return hex({reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size()});
}

// params and notes go into the text unchecked, so a test can pass values that don't fit. The
// track's index is 3, not 0, so that an answer which ignored it would name the wrong track.
std::string request_with(std::string_view params, std::string_view notes) {
    return R"({"addin":"transpose-frets","api":1,"notes":)" + std::string(notes) + R"(,"params":)" + std::string(params) +
           R"(,"selection":{"from":0,"to":64},"song":{"tempo":120,"title":"T"},)"
           R"("track":{"drums":false,"index":3,"name":"Track 4 - Guitar","strings":6,"tuning":[40,45,50,55,59,64]}})";
}

TEST(SampleAddin, AnswersAsNodeDoes) {
    // The variable takes precedence over the program found by the build; an empty value counts as
    // unset.
    const char* node = std::getenv("TUNVALE_NODE");
    const std::string node_program = node && *node ? node : TUNVALE_NODE_PROGRAM;
    // Without Node there is nothing to compare with, so the test is skipped and does not fail.
    if (node_program.empty() || !fs::exists(node_program)) GTEST_SKIP() << "Node is not installed";
    // One note for each path: a fret that can move, one that a shift of 5 sends past the neck, a
    // muted one to pass over, and an open string whose technique is written as an escape.
    const std::string notes =
        R"([{"fret":3,"muted":false,"space":0,"string":1,"technique":"h"},)"
        R"({"fret":20,"muted":false,"space":2,"string":0,"technique":null},)"
        R"({"fret":null,"muted":true,"space":3,"string":0,"technique":"x"},)"
        R"({"fret":0,"muted":false,"space":4,"string":5,"technique":"\u00e9"}])";
    // 3000 notes with frets 0 to 24 in turn on the six strings: a request and an answer far longer
    // than the others, with notes that can move and notes that can't.
    std::string many = "[";
    for (int k = 0; k < 3000; ++k)
        many += (k ? "," : "") + std::string(R"({"fret":)") + std::to_string(k % 25) + R"(,"muted":false,"space":)" +
                std::to_string(k) + R"(,"string":)" + std::to_string(k % 6) + R"(,"technique":null})";
    many += "]";
    // From well-formed requests to broken ones: wrong types for the parameters, none at all, notes
    // without their fields, bad JSON, an array and an empty text. The checks at the end take
    // answers 0, 1 and 8 by position, so new requests belong at the end.
    const std::vector<std::string> requests = {
        request_with(R"({"frets":5,"keepTechniques":true})", notes),
        request_with(R"({"frets":5,"keepTechniques":false})", notes),
        request_with(R"({"frets":-3,"keepTechniques":false})", notes),
        request_with(R"({"frets":2.0,"keepTechniques":true})", notes),  // not an integer: 12
        request_with(R"({"frets":"4","keepTechniques":0})", notes),
        request_with(R"({})", "[]"),
        request_with(R"({"frets":1})", many),
        R"({"notes":[{"space":0}],"track":{"index":0}})",
        R"({"notes":[},"track":{"index":0}})",
        "[]",
        "",
    };
    base::testing::TempFolder temp("sample");
    const fs::path module_file = temp.path / "addin.wasm";
    // The module holds zero bytes, so the string is made from both ends of the array and not from
    // a pointer alone.
    testing::write_text_file(module_file, std::string(kSampleAddinModule, kSampleAddinModule + kSampleAddinModuleSize));
    testing::write_text_file(temp.path / "requests.json", json::write_compact(requests));
    // The script gets the module and the file of requests, and its output goes to a file. Program
    // and paths are quoted because they may hold spaces.
    const std::string command = "\"" + node_program + "\" \"" + TUNVALE_RUN_MODULE_SCRIPT + "\" \"" +
                                module_file.string() + "\" \"" + (temp.path / "requests.json").string() + "\" > \"" +
                                (temp.path / "answers.txt").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> expected;
    {
        std::ifstream in(temp.path / "answers.txt");
        // One line for each request, in the order of the list; an empty answer would still take up
        // its line.
        for (std::string line; std::getline(in, line);) expected.push_back(line);
    }
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(expected.size(), requests.size());
    auto checked = check_addin_module(sample_module());
    ASSERT_TRUE(checked) << checked.error();
    // The answers must agree byte for byte, the ones to broken requests included.
    for (std::size_t k = 0; k < requests.size(); ++k)
        EXPECT_EQ(sandbox_answer(*checked, requests[k]), expected[k]) << requests[k].substr(0, 200);

    // And what the answers say, for the first two.
    const auto text = [](const std::string& h) {
        std::string out;
        // Turns two digits at a time back into a byte. The condition k + 1 < size keeps the pair
        // inside the text, so an odd last digit would be dropped.
        for (std::size_t k = 0; k + 1 < h.size(); k += 2) out += static_cast<char>(std::stoi(h.substr(k, 2), nullptr, 16));
        return out;
    };
    // Worked through: 3 + 5 = 8 and 0 + 5 = 5 are edits, 20 + 5 = 25 is past the neck and is
    // counted in the message, and the muted note is not mentioned. The techniques are kept, so
    // there is no edit for them.
    EXPECT_EQ(text(expected[0]),
              R"({"edits":[{"op":"setNote","track":3,"space":0,"string":1,"value":{"fret":8}},)"
              R"({"op":"setNote","track":3,"space":4,"string":5,"value":{"fret":5}}],)"
              R"("message":"1 note(s) stayed: they'd go past the neck."})");
    // With keepTechniques false the é on space 4 is taken away by an edit of its own, with null
    // for the technique.
    EXPECT_NE(text(expected[1]).find(R"({"op":"setTechnique","track":3,"space":4,"string":5,"technique":null})"),
              std::string::npos);
    // Request 8 has a brace where the list of notes should go on. The module reports it in an
    // "error" of its answer and doesn't trap.
    EXPECT_TRUE(text(expected[8]).starts_with(R"({"error":"bad request: )"));
}

TEST(SampleAddin, RunsSideBySideOnThreadsOfTheirOwn) {
    // Runs overlap on the task pool, each instance in an engine context of its own: four at once
    // answer each request as one run alone does.
    auto checked = check_addin_module(sample_module());
    ASSERT_TRUE(checked) << checked.error();
    std::string many = "[";
    // Long requests make the runs last long enough to overlap; short ones might end before the
    // next thread has begun.
    for (int k = 0; k < 2000; ++k)
        many += (k ? "," : "") + std::string(R"({"fret":)") + std::to_string(k % 25) + R"(,"muted":false,"space":)" +
                std::to_string(k) + R"(,"string":)" + std::to_string(k % 6) + R"(,"technique":null})";
    many += "]";
    const std::vector<std::string> requests = {
        request_with(R"({"frets":1})", many),
        request_with(R"({"frets":-2,"keepTechniques":false})", many),
        request_with(R"({"frets":3})", many),
        request_with(R"({"frets":12})", many),
    };
    // Answered one after another first, on this thread, as the measure for the runs that overlap.
    std::vector<std::string> alone;
    for (const std::string& r : requests) alone.push_back(sandbox_answer(*checked, r));
    // Sized in advance, so each thread writes an element of its own and the vector doesn't move
    // while they run.
    std::vector<std::string> together(requests.size());
    {
        // A jthread joins when it is destroyed, so all the answers are in at the end of this
        // block. k is captured by value because the loop goes on while the threads run.
        std::vector<std::jthread> runs;
        for (std::size_t k = 0; k < requests.size(); ++k)
            runs.emplace_back([&, k] { together[k] = sandbox_answer(*checked, requests[k]); });
    }
    for (std::size_t k = 0; k < requests.size(); ++k) {
        // Rules out that both sides are equal just because both trapped.
        EXPECT_FALSE(alone[k].starts_with("trap")) << alone[k];
        EXPECT_EQ(together[k], alone[k]) << k;
    }
    // Different requests must give different answers; otherwise the comparison above could not
    // show a mix-up between threads.
    EXPECT_NE(alone[0], alone[1]);
}

}  // namespace
}  // namespace ortle::desktop::addins_test
