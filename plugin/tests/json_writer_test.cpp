// The JSON writer: JUCE 8's single-line form over juce::var.

#include <gtest/gtest.h>

#include <cmath>

#include "json_writer.hpp"
#include "shell_support.hpp"

namespace json_writer_test {

namespace {

using fernhollow::toJson;

TEST(JsonWriter, Forms) {
    // The object is reference counted. The temporary var in the check below takes ownership and
    // frees it, so `object` must not be used after that line.
    auto* object = new juce::DynamicObject();
    object->setProperty("z", 1);
    object->setProperty("a", juce::Array<juce::var>{true, false, juce::var(), 2.5, juce::String("x")});
    object->setProperty("m", new juce::DynamicObject());
    object->setProperty("e", juce::Array<juce::var>());
    EXPECT_EQ(toJson(juce::var(object)), R"({"z": 1, "a": [true, false, null, 2.5, "x"], "m": {}, "e": []})");

    struct Number {
        double value;
        const char* text;
    };
    // Whole doubles keep a ".0", while 1e22 takes an exponent without one. 2.1666666666666665
    // loses its last digit to rounding, and -0.0 and 1e-16 both come out as "0.0".
    const Number numbers[] = {{48000.0, "48000.0"},       {0.1, "0.1"},   {2.1666666666666665, "2.166666666666667"},
                              {-0.0, "0.0"},              {1e-16, "0.0"}, {-3.25, "-3.25"},
                              {1e22, "1e+22"}, {123456789.125, "123456789.125"}};
    for (const Number& n : numbers) EXPECT_EQ(toJson(n.value), n.text) << n.value;
    // JSON has no way to write NaN or infinity, so both become null.
    EXPECT_EQ(toJson(std::nan("")), "null");
    EXPECT_EQ(toJson(INFINITY), "null");
    // This is -(2^53 + 1), which a double cannot hold; it survives only if 64-bit integers are
    // never converted to double.
    EXPECT_EQ(toJson(static_cast<juce::int64>(-9007199254740993LL)), "-9007199254740993");
}

TEST(JsonWriter, Strings) {
    const juce::String text = juce::String::fromUTF8("q\" b\\ \b\f\n\r\t \x07 \x1f é \xF0\x9F\x8E\xB8 /");
    EXPECT_EQ(toJson(text).toStdString(), "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0007 \\u001f \xC3\xA9 \xF0\x9F\x8E\xB8 /\"");
    // Python's json reads back the same text.
    const auto file = fernhollow_test::scratch_file("string.json", toJson(text).toStdString());
    // ascii() escapes everything beyond ASCII, so the printed answer does not depend on the
    // console's encoding.
    const auto answer = fernhollow_test::python(R"(
import json, sys
print(ascii(json.load(open(sys.argv[1], encoding='utf-8'))))
)", {file});
    if (!answer) GTEST_SKIP() << "python3 did not run";
    EXPECT_EQ(*answer, "'q\" b\\\\ \\x08\\x0c\\n\\r\\t \\x07 \\x1f \\xe9 \\U0001f3b8 /'\n");
}

}  // namespace

}  // namespace json_writer_test
