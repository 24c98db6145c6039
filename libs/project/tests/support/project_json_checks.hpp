#pragma once
// Checks shared by the project record tests: a record read back from each form it travels in
// (pretty project.json text, compact reply text, value tree), what reading a text gives, and
// reading failures in a table.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project::testing {

// Writes v in the pretty, compact and value forms and reads each back: all equal v, and the
// value form read back writes the same compact text.
template <class T>
void expect_round_trips(const T& v) {
    const std::string compact = json::write_compact(v);
    const std::string pretty = json::write_pretty(v);
    auto from_compact = json::read_text<T>(compact);
    ASSERT_TRUE(from_compact) << from_compact.error() << "\n" << compact;
    EXPECT_TRUE(*from_compact == v) << compact;
    auto from_pretty = json::read_text<T>(pretty);
    ASSERT_TRUE(from_pretty) << from_pretty.error() << "\n" << pretty;
    EXPECT_TRUE(*from_pretty == v) << pretty;
    auto from_value = json::read_value<T>(json::to_value(v));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_TRUE(*from_value == v) << compact;
    EXPECT_EQ(json::write_compact(*from_value), compact);
}

// One input that reads, the record it reads as, and the compact text the record writes when
// that is checked.
template <class T>
struct Reading {
    const char* text;
    T record;
    const char* written = nullptr;
};

// Reads every input from the text and from its parsed value: both give its record, which writes
// the compact text named and reads back from every form (expect_round_trips).
template <class T>
void expect_readings(const std::vector<Reading<T>>& cases) {
    for (const Reading<T>& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = json::read_text<T>(c.text);
        const auto v = json::parse_text(c.text);
        const auto r = v ? json::read_value<T>(*v) : base::Result<T>(base::fail(v.error()));
        if (!t || !r) {
            ADD_FAILURE() << "refused: " << (t ? r.error() : t.error());
            continue;
        }
        EXPECT_TRUE(*t == c.record) << json::write_compact(*t);
        EXPECT_TRUE(*r == c.record) << json::write_compact(*r);
        if (c.written) {
            EXPECT_EQ(json::write_compact(*r), c.written);
        }
        expect_round_trips(*r);
    }
}

// What reading text as T gives: the record written back in compact text, or the refusal
// without its " at line …" position.
template <class T>
std::string text_outcome(std::string_view text) {
    auto r = json::read_text<T>(text);
    if (r) return json::write_compact(*r);
    return r.error().substr(0, r.error().find(" at line "));
}

// What reading the parsed value of text as T gives (as request arguments are read): the record
// written back in compact text, or the refusal; a text that does not parse gives
// "bad test text: " and the parser's sentence.
template <class T>
std::string value_outcome(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return "bad test text: " + value.error();
    auto r = json::read_value<T>(*value);
    if (!r) return r.error();
    return json::write_compact(*r);
}

// One input and what value_outcome gives for it.
struct OutcomeCase {
    const char* text;
    const char* outcome;
};

// Expects value_outcome<T> of every input.
template <class T>
void expect_value_outcomes(std::initializer_list<OutcomeCase> cases) {
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(value_outcome<T>(c.text), c.outcome);
    }
}

// One input, what reading its parsed value gives (value_outcome), and what reading the text
// gives (text_outcome) when that differs.
struct Row {
    const char* input;
    const char* outcome;
    const char* text = nullptr;
};

// The sentence reading a text gives for elements after a record's last position.
inline constexpr const char* trailing = "trailing characters";

// Expects both outcomes of every row; a row that reads also reads back from every form.
template <class T>
void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(value_outcome<T>(row.input), row.outcome);
        EXPECT_EQ(text_outcome<T>(row.input), row.text ? row.text : row.outcome);
        auto value = json::parse_text(row.input);
        if (!value) continue;
        if (auto read = json::read_value<T>(*value)) expect_round_trips(*read);
    }
}

// One malformed input and the exact sentence reading it as the record gives.
struct BadInput {
    std::string_view text;
    std::string_view error;
};

// Reads every input from text and expects its sentence (with line and column).
template <class T>
void expect_text_errors(const std::vector<BadInput>& cases) {
    for (const BadInput& c : cases) {
        auto r = json::read_text<T>(c.text);
        if (r) {
            ADD_FAILURE() << "read without error: " << c.text;
            continue;
        }
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Reads every input as a value tree first and expects its sentence (no position).
template <class T>
void expect_value_errors(const std::vector<BadInput>& cases) {
    for (const BadInput& c : cases) {
        auto v = json::parse_text(c.text);
        ASSERT_TRUE(v) << v.error() << ": " << c.text;
        auto r = json::read_value<T>(*v);
        if (r) {
            ADD_FAILURE() << "read without error: " << c.text;
            continue;
        }
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// One malformed input, the sentence reading its parsed value gives (no position), and the
// sentence reading the text gives when it is more than that sentence and its position.
struct Refusal {
    const char* text;
    const char* error;
    const char* text_error = nullptr;
};

// Reads every input both from its parsed value and from the text: the value gives exactly its
// sentence; the text gives text_error when one is named, else a sentence that begins with it.
template <class T>
void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = json::parse_text(c.text);
        if (!v) {
            ADD_FAILURE() << "bad test text: " << v.error();
            continue;
        }
        const auto r = json::read_value<T>(*v);
        const auto t = json::read_text<T>(c.text);
        if (r) ADD_FAILURE() << "value read without error";
        if (t) ADD_FAILURE() << "text read without error";
        if (r || t) continue;
        EXPECT_EQ(r.error(), c.error);
        if (c.text_error) {
            EXPECT_EQ(t.error(), c.text_error);
        } else {
            EXPECT_EQ(t.error().substr(0, std::string_view(c.error).size()), c.error);
        }
    }
}

// A set-up that uses every kind of member: named, coloured, a mix, a kit source with pads,
// an effect chain with a plug-in, automation, a routing with a send and its automation,
// lyrics, chords and velocities.
TrackSetup full_track_setup();

}  // namespace ortle::project::testing
