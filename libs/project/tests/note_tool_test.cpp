/*
 * Checks how JSON text turns into a NoteTool and back. Every table row pairs an input text with
 * either the JSON written again from the value read or the exact sentence of the refusal, so a
 * changed field order, number form or wording fails a test. The "op" member picks the variant and
 * the remaining members are then read for that variant; a groove repeats the pattern one level
 * down, with "kind" picking its source.
 */
#include "ortle/project/payloads/note_tool.hpp"

#include <gtest/gtest.h>

#include "ortle/json/json.hpp"
#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

using testing::expect_value_outcomes;

// Optional members left out come back as null, whole numbers in float fields come back as 4.0, and
// members a variant doesn't know, such as "x" or the grid of a delete, are dropped. In the array
// form the op stands first and the fields follow in declared order.
TEST(NoteTool, SevenToolsByOp) {
    expect_value_outcomes<NoteTool>({
        {R"({"grid": 4, "op": "quantize"})", R"({"op":"quantize","grid":4.0,"strength":null,"ends":null})"},
        {R"({"op": "quantize", "grid": 2, "strength": null, "ends": true, "x": [1]})",
         R"({"op":"quantize","grid":2.0,"strength":null,"ends":true})"},
        {R"({"op": "transpose", "semitones": -12})", R"({"op":"transpose","semitones":-12})"},
        {R"({"op": "velocity", "set": 200})", R"({"op":"velocity","set":200,"scale":null,"add":null})"},
        {R"({"op": "velocity", "scale": 0.5, "add": -3})", R"({"op":"velocity","set":null,"scale":0.5,"add":-3})"},
        {R"({"op": "nudge", "by": -0.5})", R"({"op":"nudge","by":-0.5})"},
        {R"({"op": "length", "legato": true})", R"({"op":"length","set":null,"legato":true})"},
        {R"({"op": "delete", "grid": 4})", R"({"op":"delete"})"},
        {R"(["transpose", 7])", R"({"op":"transpose","semitones":7})"},
        {R"(["quantize", 4, 0.5, null])", R"({"op":"quantize","grid":4.0,"strength":0.5,"ends":null})"},
    });
}

// The groove source inside a tool is read from buffered content: its "kind" may stand anywhere
// and may be the variant's index.
TEST(NoteTool, GrooveSourceKindByNameOrIndex) {
    // A numeric kind counts from 0 in the order the names are listed, so 2 is audio and 4 is one
    // past the end. Names match by exact case.
    expect_value_outcomes<NoteTool>({
        {R"({"op": "groove", "source": {"grid": 2, "kind": "swing", "amount": 60}, "timing": 1, "velocity": 0})",
         R"({"op":"groove","source":{"kind":"swing","grid":2.0,"amount":60.0},"timing":1.0,"velocity":0.0})"},
        {R"({"op": "groove", "source": {"kind": 2, "clip": "c-1"}, "timing": 1, "velocity": 0})",
         R"({"op":"groove","source":{"kind":"audio","clip":"c-1","grid":null,"length":null},"timing":1.0,)"
         R"("velocity":0.0})"},
        {R"({"op": "groove", "source": {"kind": 0, "grid": 2, "amount": 60}, "timing": 1, "velocity": 0})",
         R"({"op":"groove","source":{"kind":"swing","grid":2.0,"amount":60.0},"timing":1.0,"velocity":0.0})"},
        {R"({"op": "groove", "source": {"kind": 4}, "timing": 1, "velocity": 0})",
         "invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {R"({"op": "groove", "source": {"kind": "Swing"}, "timing": 1, "velocity": 0})",
         "unknown variant `Swing`, expected one of `swing`, `clip`, `audio`, `template`"},
    });
}

// Array lengths in these sentences leave out the op: ["quantize", 4] has length 1 against 3
// fields, since an array can't omit its optional ones.
TEST(NoteTool, Refusals) {
    expect_value_outcomes<NoteTool>({
        {R"({"grid": 4})", "missing field `op`"},
        {R"({"op": "swing"})",
         "unknown variant `swing`, expected one of `quantize`, `transpose`, `velocity`, `nudge`, `length`, `delete`, "
         "`groove`"},
        {R"({"op": "quantize"})", "missing field `grid`"},
        {R"({"op": "transpose", "semitones": 1.5})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"op": "velocity", "set": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"op": "groove", "timing": 1})", "missing field `source`"},
        {R"(["quantize", 4])", "invalid length 1, expected struct variant NoteTool::Quantize with 3 elements"},
        {R"(["nudge"])", "invalid length 0, expected struct variant NoteTool::Nudge with 1 element"},
        {"7", "invalid type: integer `7`, expected internally tagged enum NoteTool"},
    });
}

}  // namespace
}  // namespace ortle::project
