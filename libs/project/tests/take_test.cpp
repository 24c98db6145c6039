/*
 * Pins the JSON form of takes, take sources, inputs, guides, monitors and audio clips: defaults,
 * key order, accepted shapes and exact error texts. Values are read either straight from text or
 * from an already parsed value, and the two ways differ. Errors from text end with a line and
 * column, while those from a parsed value have no position, and repeated keys are refused only in
 * text.
 */
#include "ortle/project/audio/take.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ortle::project {
namespace {

// The error of reading `text` as T, or "ok".
template <class T>
std::string error_of(std::string_view text) {
    auto r = json::read_text<T>(text);
    return r ? "ok" : r.error();
}

// The error of reading the parsed value of `text` as T, or "ok".
template <class T>
std::string value_error_of(std::string_view text) {
    auto v = json::parse_text(text);
    // A syntax error is returned as it is, before T plays any part.
    if (!v) return v.error();
    auto r = json::read_value<T>(*v);
    return r ? "ok" : r.error();
}

TEST(TakeJson, DefaultsAndWrittenForm) {
    auto take = json::read_text<Take>("{}");
    ASSERT_TRUE(take) << take.error();
    EXPECT_EQ(take->channels, 1);
    EXPECT_EQ(take->sample_rate, 0u);
    EXPECT_EQ(take->source, TakeSource(RecordedTake{}));
    EXPECT_FALSE(take->transposed);
    // An unset `transposed` is left out of the written form, while the other fields are written
    // even at their defaults.
    EXPECT_EQ(json::write_compact(*take),
              R"({"id":"","file":"","start":0.0,"length":0.0,"sampleRate":0,"channels":1,)"
              R"("source":{"type":"recorded"},"ai":false,"created":""})");

    // Null means unset for this optional field, whereas null for the required `original` of an
    // imported source is an error.
    auto nulled = json::read_text<Take>(R"({"transposed":null,"channels":2})");
    ASSERT_TRUE(nulled);
    EXPECT_FALSE(nulled->transposed);
    EXPECT_EQ(nulled->channels, 2);

    Take t;
    t.id = "take-3";
    t.source = ImportedTake{"/home/me/riff.wav"};
    t.transposed = Transposed{"take-1", 1.5, -2.5};
    const std::string text = json::write_compact(t);
    EXPECT_NE(text.find(R"("source":{"type":"imported","original":"/home/me/riff.wav"})"), std::string::npos);
    // 61 is the length of the expected text with both closing braces, so this also proves that
    // `transposed` is written last.
    EXPECT_EQ(text.substr(text.size() - 61), R"("transposed":{"take":"take-1","offset":1.5,"semitones":-2.5}})");
    auto back = json::read_text<Take>(json::write_pretty(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    // Array form: elements left off the end take their defaults.
    auto positional = json::read_text<Take>(R"(["take-9","a.wav",1,2])");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->id, "take-9");
    EXPECT_EQ(positional->length, 2.0);
    EXPECT_EQ(positional->channels, 1);
}

TEST(TakeJson, TakeSourceForms) {
    struct Case {
        const char* text;
        const char* error_or_written;  // the written form when the read succeeds
    };
    // The tag may come before or after the other keys, its names are case-sensitive, and a key the
    // variant doesn't have is dropped. In array form the tag is the first element and the lengths
    // in the errors leave it out: ["imported"] has length 0 and ["bounced","x"] has length 1.
    const Case cases[] = {
        {R"({"type":"imported","original":"x"})", R"({"type":"imported","original":"x"})"},
        {R"({"original":"x","type":"imported"})", R"({"type":"imported","original":"x"})"},
        {R"({"type":"recorded","original":"x"})", R"({"type":"recorded"})"},
        {R"({"type":"bounced"})", R"({"type":"bounced"})"},
        {R"(["imported","x"])", R"({"type":"imported","original":"x"})"},
        {R"(["bounced"])", R"({"type":"bounced"})"},
        {R"({"type":"imported"})", "missing field `original`"},
        {R"({"type":"imported","original":null})", "invalid type: null, expected a string"},
        {R"({"type":"imported","original":3})", "invalid type: integer `3`, expected a string"},
        {R"({"type":"Recorded"})", "unknown variant `Recorded`, expected one of `recorded`, `imported`, `bounced`"},
        {R"({"type":0})", "invalid type: integer `0`, expected variant identifier"},
        {R"({"original":"x"})", "missing field `type`"},
        {R"(["imported"])", "invalid length 0, expected struct variant TakeSource::Imported with 1 element"},
        {R"(["bounced","x"])", "invalid length 1, expected 0 elements in sequence"},
        {"null", "invalid type: null, expected internally tagged enum TakeSource"},
        {R"({"type":"imported","original":"a","original":"b"})", "duplicate field `original`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = json::read_text<TakeSource>(c.text);
        if (r) {
            EXPECT_EQ(json::write_compact(*r), c.error_or_written);
        } else {
            // Cuts off the position, so the table holds only the message; a message without one is
            // compared whole.
            EXPECT_EQ(r.error().substr(0, r.error().find(" at line ")), c.error_or_written);
        }
    }
    // The same value already parsed keeps the last of repeated keys.
    auto parsed = json::parse_text(R"({"type":"imported","original":"a","original":"b"})");
    ASSERT_TRUE(parsed);
    auto from_value = json::read_value<TakeSource>(*parsed);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(std::get<ImportedTake>(*from_value).original, "b");
}

TEST(TakeJson, InputGuideAndMonitor) {
    auto input = json::read_text<AudioInput>(R"({"channel":3})");
    ASSERT_TRUE(input);
    // A missing device reads as no device, and a missing channel reads as 0, as the next read
    // shows.
    EXPECT_EQ(*input, (AudioInput{std::nullopt, 3}));
    auto device_only = json::read_text<AudioInput>(R"({"device":"USB"})");
    ASSERT_TRUE(device_only);
    EXPECT_EQ(json::write_compact(*device_only), R"({"device":"USB","channel":0})");

    // 65536 is one more than a u16 holds. The column is that of the number's last character: in
    // {"channel":65536} the digits take columns 12 to 16.
    EXPECT_EQ(error_of<AudioInput>(R"({"channel":65536})"), "invalid value: integer `65536`, expected u16 at line 1 column 16");
    EXPECT_EQ(error_of<AudioInput>(R"({"channel":2.0})"), "invalid type: floating point `2.0`, expected u16 at line 1 column 14");
    EXPECT_EQ(error_of<Take>(R"({"channels":-1})"), "invalid value: integer `-1`, expected u16 at line 1 column 14");
    EXPECT_EQ(error_of<Take>(R"({"sampleRate":4294967296})"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 24");

    // A variant without data can be read from a plain string or from a map with that one key and a
    // null value, but it is written as the string.
    auto guide = json::read_text<Guide>(R"({"alwaysPlay":null})");
    ASSERT_TRUE(guide);
    EXPECT_EQ(*guide, Guide::AlwaysPlay);
    EXPECT_EQ(json::write_compact(*guide), R"("alwaysPlay")");
    EXPECT_EQ(value_error_of<Guide>(R"("AlwaysMute")"),
              "unknown variant `AlwaysMute`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`");
    // A value other than null is refused by both ways of reading; only the refusal is checked, not
    // the wording.
    EXPECT_NE(error_of<Guide>(R"({"alwaysMute":1})"), "ok");
    EXPECT_NE(value_error_of<Guide>(R"({"alwaysMute":1})"), "ok");
    EXPECT_EQ(value_error_of<Monitor>(R"("On")"), "unknown variant `On`, expected one of `auto`, `on`, `off`");
    EXPECT_EQ(value_error_of<Monitor>("2"), "invalid type: integer `2`, expected string or map");
    EXPECT_EQ(value_error_of<Monitor>(R"({"on":null,"off":null})"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(value_error_of<Monitor>("null"), "invalid type: null, expected string or map");
}

TEST(TakeJson, ClipWidthsAndRoundTrip) {
    // Whole numbers are accepted for floating point fields, although the reverse, 2.0 for a u16,
    // is an error.
    auto clip = json::read_text<AudioClip>(R"({"gainDb":3,"length":2,"fadeIn":0.25})");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->gain_db, 3.0f);
    EXPECT_EQ(clip->length, 2.0);
    AudioClip c;
    c.id = "clip-5";
    c.take = "take-1";
    // The float must be written with its own shortest digits, 0.1; widened to double first it
    // would come out as 0.10000000149011612.
    c.gain_db = 0.1f;
    c.offset = 0.5;
    c.reversed = true;
    EXPECT_EQ(json::write_compact(c),
              R"({"id":"clip-5","take":"take-1","start":0.0,"offset":0.5,"length":0.0,"gainDb":0.1,)"
              R"("fadeIn":0.0,"fadeOut":0.0,"muted":false,"reversed":true})");
    auto back = json::read_text<AudioClip>(json::write_pretty(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    EXPECT_EQ(value_error_of<AudioClip>("3"), "invalid type: integer `3`, expected struct AudioClip");
}

}  // namespace
}  // namespace ortle::project
