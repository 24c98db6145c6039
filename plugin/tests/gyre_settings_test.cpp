// The GYRE settings record: defaults, its JSON document and the tolerant reader.

#include <gtest/gtest.h>

#include "gyre_document.hpp"
#include "gyre_factory.hpp"
#include "json_guard.hpp"
#include "gyre_settings.hpp"
#include "json_writer.hpp"
#include "panel_view.hpp"
#include "processor.hpp"
#include "shell_support.hpp"

namespace gyre_settings_test {

namespace {

using namespace fernhollow;

// Parses through the guarded parser, so the test documents take the same path as real ones. On a
// failure the test is marked and a void value is returned.
juce::var json(const char* text) {
    juce::var v;
    EXPECT_TRUE(parseJsonText(juce::String::fromUTF8(text), v)) << text;
    return v;
}

// The preset name is set to a marker first. Comparing the result with a default record then shows
// that the reader starts from defaults and does not leave old contents in place.
GyreSettings read(const char* text) {
    GyreSettings s;
    s.presetName = "untouched";
    juce::String error;
    EXPECT_TRUE(readGyreSettings(json(text), s, error)) << text;
    EXPECT_TRUE(error.isEmpty());
    return s;
}

TEST(GyreSettings, Defaults) {
    const GyreSettings s;
    EXPECT_FLOAT_EQ(s.core[0], -0.45f);
    EXPECT_FLOAT_EQ(s.core[1], 0.45f);
    EXPECT_FLOAT_EQ(s.core[12], 0.1f);  // GYRE RATE's own default
    EXPECT_FLOAT_EQ(s.core[21], 0.8f);
    for (int k = 0; k < 3; ++k) {
        const auto kk = static_cast<size_t>(k);
        // Each layer's values lie 42 apart in the core array: this one is at 26, 68 and 110, and
        // the one below at 39, 81 and 123.
        EXPECT_FLOAT_EQ(s.core[static_cast<size_t>(26 + 42 * k)], 0.6f);
        EXPECT_FLOAT_EQ(s.core[static_cast<size_t>(39 + 42 * k)], 20000.0f);
        EXPECT_EQ(s.source[kk].patch.name, "Velvet Pad");
        EXPECT_EQ(s.source[kk].kind, k == 0 ? 2 : 0);
        EXPECT_EQ(s.impulse[kk].kind, 1);
        EXPECT_EQ(s.impulse[kk].from, 2);
        EXPECT_EQ(s.impulse[kk].gen, (std::array<int, 3>{1, 0, 7}[kk]));
        EXPECT_FLOAT_EQ(s.impulse[kk].genSeconds, 2.5f);
        EXPECT_EQ(s.impulse[kk].seed, 7 * k + 11);
        // The live partner is the next layer round, 1, 2, 0, so no layer defaults to itself.
        EXPECT_EQ(s.impulse[kk].live, (k + 1) % 3);
        EXPECT_EQ(s.layerName[kk], "LAYER " + juce::String(k + 1));
    }
    EXPECT_EQ(s.macroName[3], "MACRO 4");
    EXPECT_EQ(s.presetName, "INIT");
    EXPECT_EQ(s.presetKind, "F");
    EXPECT_EQ(s.shape, 1);
}

TEST(GyreSettings, DocumentKeysAndNumbers) {
    GyreSettings s;
    s.mods[3] = {4, 7, 0.25f};
    s.mods[5] = {4, 7, 0.0f};  // free: not written
    // Only the count is set; the two points keep their zero coordinates and are written as 0.0,
    // not as bare integers.
    s.drawnCount = 2;
    const juce::String text = toJson(writeGyreSettings(s));
    // The stored floats are widened to double and written with up to 15 digits, so -0.45f shows as
    // -0.449999988079071. That is more than enough for a float to come back bit for bit.
    EXPECT_TRUE(text.startsWith("{\"v\": 2, \"core\": [-0.449999988079071, 0.449999988079071, "));
    EXPECT_TRUE(text.contains("\"rate\": 0.349999994039536")) << text;
    // An entry starts with its slot number, followed by the slot's three fields. The number is
    // needed because free slots are left out.
    EXPECT_TRUE(text.contains("\"mods\": [[3, 4, 7, 0.25]]"));
    EXPECT_TRUE(text.contains("\"drawn\": [[0.0, 0.0], [0.0, 0.0]]"));
    const juce::var written = writeGyreSettings(s);
    // The pointer is borrowed from the var above, which must stay alive while the properties are
    // read.
    auto* object = written.getDynamicObject();
    juce::StringArray keys;
    for (const auto& p : object->getProperties()) keys.add(p.name.toString());
    // The order of the keys is part of the check, not only their presence.
    EXPECT_EQ(keys.joinIntoString(","),
              "v,core,layers,path,sync,rate,spread,tapeAge,drawn,fx,macros,mods,preset,shape,puckDrift,legacyWobble,"
              "input");
}

TEST(GyreSettings, RoundTrips) {
    std::vector<GyreSettings> records = {GyreSettings()};
    for (int i = 0; i < gyre_factory_count; ++i) records.push_back(buildGyreFactoryPreset(i));
    GyreSettings edited;
    // An accented letter and quotation marks, so both the UTF-8 handling and the escaping have to
    // survive the trip.
    edited.layerName[1] = juce::String::fromUTF8("Caf\xC3\xA9 \"x\"");
    edited.inputGate = {1, 0, 1};
    // These are window sizes the reader knows. It moves others to the nearest known size, so they
    // would not come back equal.
    edited.inputWindow = {0.1f, 0.5f, 1.0f};
    edited.presetKind = "U";
    edited.dirty = true;
    edited.inputTrim = -7.5f;
    records.push_back(edited);
    for (const auto& original : records) {
        GyreSettings back;
        // Differs from each record's name, so a reader that left the field alone would fail the
        // comparison.
        back.presetName = "something else";
        juce::String error;
        juce::var parsed;
        ASSERT_TRUE(parseJsonText(toJson(writeGyreSettings(original)), parsed));
        ASSERT_TRUE(readGyreSettings(parsed, back, error));
        // Compares floats exactly, with no tolerance, which works because the written digits
        // identify each float uniquely.
        EXPECT_EQ(back, original) << original.presetName;
    }
}

TEST(GyreSettings, RefusedShapes) {
    // What makes a document acceptable is a core key holding an array. A number, an object or a
    // missing key is refused, while an empty array is accepted in the tests below.
    const juce::var documents[] = {json("[]"), json("{}"), json("{\"core\": 3}"), json("{\"core\": {}}"),
                                   juce::var("core"), juce::var()};
    for (const auto& document : documents) {
        GyreSettings s;
        s.presetName = "kept";
        juce::String error;
        EXPECT_FALSE(readGyreSettings(document, s, error)) << document.toString();
        EXPECT_EQ(error, "not an GYRE preset");
        // A refused document must leave the caller's record untouched, so a failed load does not
        // cost the current settings.
        EXPECT_EQ(s.presetName, "kept");
    }
}

TEST(GyreSettings, ReaderEdgeCases) {
    {
        GyreSettings expected;
        // A document without a version counts as older than 2, and for those the flag is switched
        // on.
        expected.legacyWobble = true;
        EXPECT_EQ(read("{\"core\": []}"), expected);
        expected.legacyWobble = false;
        EXPECT_EQ(read("{\"v\": 2, \"core\": []}"), expected);
        // Version 1.9 is not rounded up to 2, so the flag is forced on even against the document's
        // own false. From version 2 on, the key decides.
        EXPECT_TRUE(read("{\"v\": 1.9, \"core\": [], \"legacyWobble\": false}").legacyWobble);
        EXPECT_TRUE(read("{\"v\": 3, \"core\": [], \"legacyWobble\": true}").legacyWobble);
    }
    {
        // Ten entries for 150 places: the ones given are clamped, 5 to 1 and -9 to -1, and the
        // rest keep the record's defaults.
        const GyreSettings s = read("{\"core\": [5, 0, 0, 0, 0, 0, 0, 0, 0, -9]}");
        EXPECT_FLOAT_EQ(s.core[0], 1.0f);
        EXPECT_FLOAT_EQ(s.core[9], -1.0f);
        EXPECT_FLOAT_EQ(s.core[10], 2.0f);   // BLEND SHARP default
        EXPECT_FLOAT_EQ(s.core[21], 0.8f);   // record default, not the descriptor's
        juce::String many = "{\"core\": [";
        // Fifty entries more than the array holds; the surplus must be ignored and not written
        // past the end.
        for (int i = 0; i < 200; ++i) many << (i ? ", " : "") << "0.5";
        many << "]}";
        const GyreSettings t = read(many.toRawUTF8());
        EXPECT_FLOAT_EQ(t.core[149], 0.5f);
        EXPECT_FLOAT_EQ(t.core[39], 20.0f);  // CUTOFF clamped up to its minimum
    }
    // Without a shape key the shape is taken from the path, then held to 1 to 3: path 2 gives 2
    // and path 0 gives 1.
    EXPECT_EQ(read("{\"core\": [], \"path\": 2}").shape, 2);
    EXPECT_EQ(read("{\"core\": [], \"path\": 0}").shape, 1);
    EXPECT_EQ(read("{\"core\": [], \"shape\": 7}").shape, 3);
    EXPECT_EQ(read("{\"core\": [], \"path\": 9.9}").path, 3);
    {
        // An empty layer object and a missing layer differ. Layer 0 is present, so it gets the
        // defaults of a bare LayerSource, Walnut Bass; layers 1 and 2 are absent and keep the
        // record's own.
        const GyreSettings s = read("{\"core\": [], \"layers\": [{}]}");
        const GyreSettings d;
        EXPECT_EQ(s.source[0], LayerSource());
        EXPECT_EQ(s.source[0].patch.name, "Walnut Bass");
        EXPECT_EQ(s.impulse[0], LayerImpulse());
        EXPECT_EQ(s.layerName[0], "LAYER 1");
        EXPECT_EQ(s.source[1], d.source[1]);
        EXPECT_EQ(s.impulse[2], d.impulse[2]);
    }
    {
        const GyreSettings s = read(
            "{\"core\": [], \"layers\": [{\"name\": \"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234\"}, {\"name\": \"\"}],"
            " \"macros\": [{\"name\": \"A MACRO NAME THAT IS LONG\", \"v\": 3}]}");
        // Layer names are cut to 24 characters and macro names to 16. An empty layer name falls
        // back to the numbered default.
        EXPECT_EQ(s.layerName[0], "ABCDEFGHIJKLMNOPQRSTUVWX");
        EXPECT_EQ(s.layerName[1], "LAYER 2");
        EXPECT_EQ(s.macroName[0], "A MACRO NAME THA");
        EXPECT_FLOAT_EQ(s.macroValue[0], 1.0f);
    }
    {
        juce::String points = "{\"core\": [], \"drawn\": [";
        for (int i = 0; i < 100; ++i) points << (i ? ", " : "") << "[0.01, " << i / 100.0 << "]";
        points << "]}";
        const GyreSettings s = read(points.toRawUTF8());
        // Of the 100 points the first 64 are kept, so the last one has the height 63 / 100 = 0.63.
        EXPECT_EQ(s.drawnCount, 64);
        EXPECT_FLOAT_EQ(s.drawnY[63], 0.63f);
        // The one-number entry and the text are skipped without leaving a hole, so [2, -3] becomes
        // point 0 and is clamped to 1 and -1.
        const GyreSettings t = read("{\"core\": [], \"drawn\": [[0.5], [2, -3], \"x\"]}");
        EXPECT_EQ(t.drawnCount, 1);
        EXPECT_FLOAT_EQ(t.drawnX[0], 1.0f);
        EXPECT_FLOAT_EQ(t.drawnY[0], -1.0f);
    }
    {
        // Slot 40 is beyond the 32 slots and is dropped. Slot 3 appears twice, and the later entry
        // wins.
        const GyreSettings s = read("{\"core\": [], \"mods\": [[40, 1, 2, 0.5], [3, 25, 200, 2], [3, 1, 5, 0.25]]}");
        EXPECT_EQ(s.mods[3], (ModSlot{1, 5, 0.25f}));
        for (size_t i = 0; i < 32; ++i) {
            if (i != 3) {
                EXPECT_EQ(s.mods[i], ModSlot()) << i;
            }
        }
        const GyreSettings t = read("{\"core\": [], \"mods\": [[3, 25, 200, 2], [-1, 1, 1, 1], [\"4\", 1, 1]]}");
        // In-range slots have their fields clamped instead of being dropped: 25 to 20, 200 to 149,
        // the last core index, and 2 to 1.
        EXPECT_EQ(t.mods[3], (ModSlot{20, 149, 1.0f}));
    }
    {
        GyreSettings s;
        s.mods[2] = {4, 9, 0.0f};
        juce::String error;
        GyreSettings back;
        ASSERT_TRUE(readGyreSettings(writeGyreSettings(s), back, error));
        // A slot with depth 0 counts as free and is not written, so its other two fields, 4 and 9,
        // are lost on purpose.
        EXPECT_EQ(back.mods[2], ModSlot());
    }
    {
        const GyreSettings s = read("{\"core\": [], \"preset\": {\"kind\": \"u\"}}");
        // The kind is matched by case: a small u is not U and becomes F. A preset object without a
        // name gives an empty name, not INIT.
        EXPECT_EQ(s.presetKind, "F");
        EXPECT_EQ(s.presetName, "");
        EXPECT_EQ(read("{\"core\": [], \"preset\": {\"kind\": \"U\", \"dirty\": 1}}").presetKind, "U");
    }
    {
        const GyreSettings s =
            read("{\"core\": [], \"input\": {\"trim\": 40, \"layers\": [{\"gate\": 0.5, \"window\": 0.2},"
                 " {\"gate\": -1, \"window\": 0.8}, {\"src\": true}]}}");
        // The gate is cut to a whole number and then tested against 0: 0.5 becomes 0 and is off,
        // while -1 is not 0 and is on.
        EXPECT_EQ(s.inputGate, (std::array<int, 3>{0, 1, 0}));
        // Windows move to the nearest of 0.1, 0.25, 0.5 and 1: 0.2 is 0.05 from 0.25 but 0.1 from
        // 0.1, and 0.8 is closer to 1 than to 0.5. A missing window gives 0.25.
        EXPECT_EQ(s.inputWindow, (std::array<float, 3>{0.25f, 1.0f, 0.25f}));
        EXPECT_TRUE(s.inputSource[2]);
        EXPECT_FLOAT_EQ(s.inputTrim, 24.0f);
        const GyreSettings t = read("{\"core\": [], \"input\": {\"layers\": [{\"window\": 0.17}, {\"window\": 0.37},"
                                    " {\"window\": 0.75}]}}");
        // Values close to the midpoints: 0.17 is 0.07 from 0.1 and 0.08 from 0.25. 0.75 lies
        // exactly between 0.5 and 1, and the tie goes to the smaller.
        EXPECT_EQ(t.inputWindow, (std::array<float, 3>{0.1f, 0.25f, 0.5f}));
    }
    {
        const GyreSettings s = read("{\"core\": [], \"fx\": {\"ens\": 0, \"bbdSync\": 20}}");
        // Ensemble mode 0 is raised to 1 and the sync value 20 is held at 13. Missing arrays leave
        // the switches and amounts at their defaults.
        EXPECT_EQ(s.ensembleMode, 1);
        EXPECT_EQ(s.bbdSync, 13);
        EXPECT_EQ(s.fxOn, GyreSettings().fxOn);
        EXPECT_EQ(s.fxAmount, GyreSettings().fxAmount);
        const GyreSettings t = read("{\"core\": [], \"fx\": {\"on\": [1, true], \"amt\": [\"0.5\", 9], \"rev\": 5}}");
        // The number 1 and true both switch an effect on. The array is shorter than the list of
        // effects, and the third stays off.
        EXPECT_TRUE(t.fxOn[0] && t.fxOn[1] && !t.fxOn[2]);
        EXPECT_FLOAT_EQ(t.fxAmount[0], 0.5f);
        EXPECT_FLOAT_EQ(t.fxAmount[1], 1.0f);
        EXPECT_EQ(t.reverbMode, 1);
    }
    // Wrong types are converted, unknown keys ignored.
    const GyreSettings s = read("{\"core\": [\"0.25\", true, null], \"rate\": \"0.5\", \"sync\": 1, \"extra\": {}}");
    EXPECT_FLOAT_EQ(s.core[0], 0.25f);
    EXPECT_FLOAT_EQ(s.core[1], 1.0f);
    // A null inside the core array reads as 0 and not as the default, unlike a null passed to
    // numberOr.
    EXPECT_FLOAT_EQ(s.core[2], 0.0f);
    EXPECT_FLOAT_EQ(s.rate, 0.5f);
    EXPECT_TRUE(s.sync);
}

TEST(GyreSettings, NumberOr) {
    const juce::var o = json("{\"a\": 2.5, \"b\": null, \"c\": \"7\"}");
    EXPECT_FLOAT_EQ(numberOr(o, "a", 1.0f), 2.5f);
    // A null, a missing key and a value that is not an object all give the fallback, while text
    // holding a number is converted.
    EXPECT_FLOAT_EQ(numberOr(o, "b", 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(numberOr(o, "c", 1.0f), 7.0f);
    EXPECT_FLOAT_EQ(numberOr(o, "d", 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(numberOr(juce::var(3), "a", 1.0f), 1.0f);
}

TEST(GyreSettings, DeepNestingIsRefusedBeforeParsing) {
    juce::var out;
    // A parser that calls itself for each bracket could run out of stack on this text, so the
    // depth has to be checked before parsing.
    EXPECT_FALSE(parseJsonText(juce::String::repeatedString("[", 100000), out));
    EXPECT_FALSE(parseJsonText("{\"core\": [", out));
    // Integer parts the parser would gather past 64 bits are refused; long fractions are not.
    EXPECT_FALSE(parseJsonText("{\"core\": [1234567890123456789]}", out));
    // Nineteen digits before the point are refused even when a fraction follows. The next line has
    // 18 and passes, and its 23 fraction digits do not count.
    EXPECT_FALSE(parseJsonText("{\"core\": [-1234567890123456789.5]}", out));
    EXPECT_TRUE(parseJsonText("{\"core\": [123456789012345678, 0.12345678901234567890123, 1e300]}", out));
    // An exponent the framework could not gather in an int is refused; leading zeros do not count.
    EXPECT_FALSE(parseJsonText("{\"core\": [1e99999999999]}", out));
    // Seven exponent digits are too many whatever the sign. The next line shows that six pass, and
    // that 000000000300 counts as three.
    EXPECT_FALSE(parseJsonText("{\"core\": [2.5E-1234567]}", out));
    EXPECT_TRUE(parseJsonText("{\"core\": [1e-000000000300, 1E+999999]}", out));
    // Digits inside a key or a text value are not numbers, and brackets inside a text add no
    // depth, so the limits must not apply to either.
    EXPECT_TRUE(parseJsonText("{\"k1234567890123456789\": \"1234567890123456789012\"}", out));
    EXPECT_TRUE(parseJsonText("{\"a\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", out));
}

// Text with bytes after a 0 byte, as a helper line or a file's bytes can hold it.
juce::String bytes_text(const std::string& bytes) {
    // The length is passed explicitly; a conversion that looked for the terminator would stop at
    // the first 0 byte.
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// The guard follows the framework parser's grammar: what that parser reads stays readable with
// the same values, and what it cannot read safely is refused before it runs.
TEST(GyreSettings, GuardFollowsTheParsersGrammar) {
    // Joined in as a string of its own: inside a literal, the digits that follow in some cases
    // would be read as part of the octal escape, and a literal converted to std::string ends at
    // its first 0 byte.
    const std::string nul(1, '\0');
    const struct {
        std::string text;
        JsonTextCheck expected;
    } cases[] = {
        // A digit must follow "-" (the parser takes the next character as one unchecked).
        {"{\"v\":-" + nul + "050745009999999999}", JsonTextCheck::refused},
        {"[-" + nul + ",[[[[[]]]]]]", JsonTextCheck::refused},
        {"{\"o\":-.1000000014901198807}", JsonTextCheck::refused},
        {"{\"o\":-a123456789012345678}", JsonTextCheck::refused},
        {"[-]", JsonTextCheck::refused},
        // Depth over the whole text, 64 levels at most.
        {std::string(64, '[') + std::string(64, ']'), JsonTextCheck::parses},
        {std::string(65, '[') + std::string(65, ']'), JsonTextCheck::refused},
        {"{\"a\": [1, {\"b\": " + std::string(70, '[') + "}]}", JsonTextCheck::refused},
        // What the parser accepts stays accepted: white space after "-", trailing commas, single
        // quotes, text after the top-level value, an empty text.
        {"{\"v\": - \t5, \"w\": -0.25e+2}", JsonTextCheck::parses},
        {"[1, 2,]", JsonTextCheck::parses},
        {"{\"a\": 1,}", JsonTextCheck::parses},
        {"{\"a\": 'b\\u00e9'}", JsonTextCheck::parses},
        {"{} trailing [[[[", JsonTextCheck::parses},
        {"  ", JsonTextCheck::parses},
        {"{\"a\": 1e}", JsonTextCheck::malformed},
        // And what it refuses is refused as malformed.
        {"{\"\": 1}", JsonTextCheck::malformed},
        {"{\"a\" 1}", JsonTextCheck::malformed},
        {"[1 2]", JsonTextCheck::malformed},
        {"[\"a\\u12g4\"]", JsonTextCheck::malformed},
        {"[\"a" + nul + "\"]", JsonTextCheck::malformed},
        {"[tru]", JsonTextCheck::malformed},
        {"[12a]", JsonTextCheck::malformed},
        {"x", JsonTextCheck::malformed},
    };
    for (const auto& c : cases) {
        const juce::String text = bytes_text(c.text);
        EXPECT_EQ(checkJsonText(text), c.expected) << c.text.substr(0, 80);
        juce::var value;
        // A refused text is never given to the framework parser, as it may not be able to read it
        // safely. For the other two outcomes the guard's verdict must agree with the parser's own.
        if (c.expected != JsonTextCheck::refused) {
            EXPECT_EQ(juce::JSON::parse(text, value).wasOk(), c.expected == JsonTextCheck::parses) << c.text.substr(0, 80);
        }
        // The combined function succeeds only for texts that parse, so callers see refused and
        // malformed alike as a plain failure.
        EXPECT_EQ(parseJsonText(text, value), c.expected == JsonTextCheck::parses) << c.text.substr(0, 80);
    }
    juce::var value;
    ASSERT_TRUE(parseJsonText("{\"v\": - \t5, \"w\": -0.25e+2}", value));
    // White space after the minus sign does not lose the sign, and -0.25e+2 is -0.25 x 100 = -25.
    EXPECT_EQ(static_cast<int>(value["v"]), -5);
    EXPECT_DOUBLE_EQ(static_cast<double>(value["w"]), -25.0);
}

// The hostile texts reach the readers of JSON through the guard: GYRE settings in a document,
// the helper's lines (as text and as the bytes that arrive) and the page's panel state (the saved
// state's is in the state tests).
TEST(GyreSettings, HostileTextsAreRefusedByEveryReader) {
    const std::string nul(1, '\0');
    const std::string hostile[] = {"{\"v\":-" + nul + "050745009999999999}", "{\"o\":-.1000000014901198807}",
                                   "{\"o\":-a123456789012345678}", "[-" + nul + "," + std::string(200000, '[')};
    for (const auto& text : hostile) {
        const juce::String t = bytes_text(text);
        juce::XmlElement document("GYRE");
        document.setAttribute("settings", t);
        GyreSettings settings;
        juce::StringArray warnings;
        EXPECT_FALSE(readPresetDocument(document, settings, warnings));
        EXPECT_EQ(warnings, juce::StringArray("not an GYRE preset"));
        EXPECT_FALSE(decodeHelperLine(t).has_value());
        // The hostile text sits deep inside an otherwise normal event line, so the check has to
        // cover the whole line and not only its start.
        const std::string line = "{\"t\":\"event\",\"id\":\"qzm1\",\"payload\":{\"op\":\"ui\",\"a\":[" + text + "]}}";
        EXPECT_FALSE(decodeHelperBytes(line).has_value());
        GorseboxProcessor processor;
        const juce::String before = processor.uiState;
        processor.receivePanelUi(t);
        // The panel state is replaced only by text that passes the guard; otherwise the earlier
        // state stays.
        EXPECT_EQ(processor.uiState, before);
    }
    // The helper's bytes: a 0 byte or a sequence that is not UTF-8 refuses the line.
    const std::string refused = "{\"t\":\"refused\",\"what\":\"x";
    // The same line without a bad byte is accepted first, which shows that the two refusals below
    // come from the added bytes alone.
    EXPECT_TRUE(decodeHelperBytes(refused + "\"}").has_value());
    EXPECT_FALSE(decodeHelperBytes(refused + std::string(1, '\0') + "y\"}").has_value());
    // The byte E2 opens a three-byte UTF-8 sequence, but only one continuation byte follows before
    // the quotation mark.
    EXPECT_FALSE(decodeHelperBytes(refused + "\xe2\x85\"}").has_value());
}

TEST(GyreSettings, PythonReadsEveryWrittenDocument) {
    std::vector<std::filesystem::path> files;
    // Starts at -1 to put the default record ahead of the factory presets; adding 1 in the file
    // name makes the numbers start at 0.
    for (int i = -1; i < gyre_factory_count; ++i) {
        const GyreSettings s = i < 0 ? GyreSettings() : buildGyreFactoryPreset(i);
        files.push_back(fernhollow_test::scratch_file("settings" + std::to_string(i + 1) + ".json",
                                                      toJson(writeGyreSettings(s)).toStdString()));
    }
    // A second, independent JSON reader checks the text, so a slip shared by the program's own
    // writer and reader would still show. The script prints one preset name per file, in argument
    // order.
    const auto out = fernhollow_test::python(R"(
import json, sys
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        d = json.load(f)
    assert d["v"] == 2 and len(d["core"]) == 150 and len(d["layers"]) == 3, path
    assert list(d["layers"][0]["imp"])[:6] == ["kind", "from", "gen", "genSeconds", "seed", "file"], path
    print(d["preset"]["name"])
)",
                                             files);
    if (!out) GTEST_SKIP() << "python3 is not available";
    // The names follow the factory order after INIT, so adding, renaming or moving a factory
    // preset means changing this list too.
    EXPECT_EQ(*out,
              "INIT\nRUSTED SATELLITE\nBOWED HALO\nBREATHING TAPE CHOIR\nSPRING RAIN\nWOOD BOX MARIMBA\n"
              "LIVE CROSS DRONE\nMOTION CHOP\nTHREE-BODY GYRE\nINPUT - SPRING THROAT\nINPUT - HALO FOLLOWER\n"
              "PARKED - TWIN FIELD\n");
}

}  // namespace

}  // namespace gyre_settings_test
