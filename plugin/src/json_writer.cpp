/*
 * Turns a juce::var tree into JSON text by appending to a single std::string that is passed by
 * reference through every helper. toJson starts the walk; write_value picks a branch by the var's
 * type and calls itself for array elements and property values, while strings and doubles go to
 * their own helpers. The bytes stay UTF-8 until toJson converts the finished buffer back to a
 * juce::String.
 */
#include "json_writer.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace fernhollow {

namespace {

void write_string(std::string& out, const juce::String& text) {
    out += '"';
    const std::string utf8 = text.toStdString();
    for (const char ch : utf8) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or more; where char is signed they would
        // be negative, pass the test below 0x20 and be escaped as controls.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void write_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[400];
    // Large magnitudes switch to exponent form, so 1e21 gives "1e+21" and skips the zero trimming
    // below.
    if (std::fabs(v) >= 1e21) {
        std::snprintf(text, sizeof text, "%.17g", v);
        out += text;
        return;
    }
    std::snprintf(text, sizeof text, "%.15f", v);
    std::string s = text;
    // Trailing zeros go; an integral value keeps ".0" so that it reads back as a number with a
    // fraction part, as the framework writes doubles.
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s += '0';
    // A tiny negative such as -1e-16 prints as "-0.000000000000000" and is trimmed to "-0.0"; the
    // sign is dropped here.
    if (s == "-0.0") s = "0.0";
    out += s;
}

void write_value(std::string& out, const juce::var& v) {
    if (v.isVoid() || v.isUndefined() || v.isMethod() || v.isBinaryData()) {
        out += "null";
    } else if (v.isBool()) {
        out += static_cast<bool>(v) ? "true" : "false";
    } else if (v.isInt() || v.isInt64()) {
        // Integers carry no fraction: int 3 gives "3", double 3.0 gives "3.0".
        out += std::to_string(static_cast<juce::int64>(v));
    } else if (v.isDouble()) {
        write_double(out, static_cast<double>(v));
    } else if (v.isString()) {
        write_string(out, v.toString());
    } else if (const auto* array = v.getArray()) {
        out += '[';
        for (int i = 0; i < array->size(); ++i) {
            if (i > 0) out += ", ";
            write_value(out, array->getReference(i));
        }
        out += ']';
    } else if (auto* object = v.getDynamicObject()) {
        out += '{';
        bool first = true;
        for (const auto& property : object->getProperties()) {
            if (!first) out += ", ";
            first = false;
            write_string(out, property.name.toString());
            out += ": ";
            write_value(out, property.value);
        }
        out += '}';
    } else {
        out += "null";
    }
}

}  // namespace

juce::String toJson(const juce::var& value) {
    std::string out;
    write_value(out, value);
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

}  // namespace fernhollow
