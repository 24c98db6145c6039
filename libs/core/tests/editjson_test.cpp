/*
 * Checks that edit operations pass between JSON and the EditJson variant with exact results and
 * exact refusal texts. The same input goes down three read paths: a parsed value tree, buffered
 * content, and list text read directly, which adds a position to a refusal. In the read tests the
 * result is written back and compared as text, so the writer takes part there too. The write tests
 * start from structs instead and expect equal structs back, and the last test drives the decoders
 * of single operations and records from buffered content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ortle/core/editjson/edit_json.hpp"

namespace ej = ortle::core::editjson;
namespace json = ortle::json;

namespace {

// One op as JSON text and what reading it gives: "OK " and the op written back, or "ERR " and
// the refusal. `buffered` differs from `value` only where a key is given twice: a value tree
// keeps the last of them, buffered content and text refuse the repeat.
struct ReadCase {
    const char* input;
    // Outcome on the value tree path, and on the other paths too while `buffered` is null. What
    // follows "OK " is the written form and not an echo of the input: unknown members are gone,
    // members stand in the writer's order, and members left out appear with their defaults. For
    // example, an addBars op given just a count of 2 is expected back with "spaces":16. Refusals
    // are noted without a position.
    const char* value;
    // Set in rows such as the setTempo one with "bpm":120 followed by "bpm":90: the value tree
    // gives 90, while this field holds the refusal for the duplicate `bpm`. The same applies to a
    // repeat further down, inside a track kind, the props or a note of setVelocity.
    const char* buffered = nullptr;
};

// Reference texts of the serde / serde_json pair for the same shapes (floats in this
// system's layout, positions left off), but for one rule of this system's own: a tag ("op",
// "type") is a name on every path, where the reference takes a variant number for "type".
const ReadCase kReadCases[] = {
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":5}})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":5}})"},
    {R"({"value":{"fret":5},"string":2,"space":4,"track":0,"op":"setNote"})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":5}})"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":"x"})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":"x"})"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":3,"finger":2}})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":3}})"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":null})",
     R"(ERR data did not match any variant of untagged enum NoteJson)"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":5})",
     R"(ERR data did not match any variant of untagged enum NoteJson)"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":256}})",
     R"(ERR data did not match any variant of untagged enum NoteJson)"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":[5]})",
     R"(ERR data did not match any variant of untagged enum NoteJson)"},
    {R"({"op":"setNote","track":0,"space":4,"string":2})",
     R"(ERR missing field `value`)"},
    {R"({"op":"setNote","Track":0,"space":4,"string":2,"value":"x"})",
     R"(ERR missing field `track`)"},
    {R"({"op":"setNote","track":-1,"space":4,"string":2,"value":"x"})",
     R"(ERR invalid value: integer `-1`, expected usize)"},
    {R"({"op":"setNote","track":1.0,"space":4,"string":2,"value":"x"})",
     R"(ERR invalid type: floating point `1.0`, expected usize)"},
    {R"({"op":"setNote","track":18446744073709551615,"space":4,"string":2,"value":"x"})",
     R"(OK {"op":"setNote","track":18446744073709551615,"space":4,"string":2,"value":"x"})"},
    {R"({"op":"setNote","track":18446744073709551616,"space":4,"string":2,"value":"x"})",
     R"(ERR invalid type: floating point `1.8446744073709552e+19`, expected usize)"},
    {R"({"op":"setNote","track":"0","space":4,"string":2,"value":"x"})",
     R"(ERR invalid type: string "0", expected usize)"},
    {R"({"op":"SetNote","track":0,"space":4,"string":2,"value":"x"})",
     R"(ERR unknown variant `SetNote`, expected one of `setNote`, `setTechnique`, `setText`, `clear`, `clearPlain`, `insertSpaces`, `deleteSpaces`, `moveNoteString`, `setVelocity`, `addBarLine`, `removeBarLine`, `setBarLine`, `addBars`, `removeUnusedBars`, `removeBarsAfter`, `setTrackEffect`, `removeTrackEffect`, `addTrack`, `deleteTrack`, `moveTrack`, `setTrackProps`, `setSongInfo`, `setTempo`, `setTimeRegion`, `removeTimeRegion`, `shiftBarLines`, `recreateBarLines`)"},
    {R"({"op":"set_note"})",
     R"(ERR unknown variant `set_note`, expected one of `setNote`, `setTechnique`, `setText`, `clear`, `clearPlain`, `insertSpaces`, `deleteSpaces`, `moveNoteString`, `setVelocity`, `addBarLine`, `removeBarLine`, `setBarLine`, `addBars`, `removeUnusedBars`, `removeBarsAfter`, `setTrackEffect`, `removeTrackEffect`, `addTrack`, `deleteTrack`, `moveTrack`, `setTrackProps`, `setSongInfo`, `setTempo`, `setTimeRegion`, `removeTimeRegion`, `shiftBarLines`, `recreateBarLines`)"},
    {R"({"op":5})",
     R"(ERR invalid type: integer `5`, expected variant identifier)"},
    {R"({"op":null})",
     R"(ERR invalid type: null, expected variant identifier)"},
    {R"({"track":0})",
     R"(ERR missing field `op`)"},
    {R"({})",
     R"(ERR missing field `op`)"},
    {R"([])",
     R"(ERR missing field `op`)"},
    {R"(["setNote"])",
     R"(ERR invalid length 0, expected struct variant EditJson::SetNote with 4 elements)"},
    {R"(["setNote",0,4,2,{"fret":5}])",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":{"fret":5}})"},
    {R"(["setNote",0,4,2])",
     R"(ERR invalid length 3, expected struct variant EditJson::SetNote with 4 elements)"},
    {R"(["setNote",0,4,2,"x",1])",
     R"(ERR invalid length 5, expected 4 elements in sequence)"},
    {R"([5])",
     R"(ERR invalid type: integer `5`, expected variant identifier)"},
    {R"(5)",
     R"(ERR invalid type: integer `5`, expected internally tagged enum EditJson)"},
    {R"("setNote")",
     R"(ERR invalid type: string "setNote", expected internally tagged enum EditJson)"},
    {R"(null)",
     R"(ERR invalid type: null, expected internally tagged enum EditJson)"},
    {R"(true)",
     R"(ERR invalid type: boolean `true`, expected internally tagged enum EditJson)"},
    {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":"h"})",
     R"(OK {"op":"setTechnique","track":0,"space":1,"string":2,"technique":"h"})"},
    {R"({"op":"setTechnique","track":0,"space":1,"string":2})",
     R"(OK {"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})"},
    {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})",
     R"(OK {"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})"},
    {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":""})",
     R"(OK {"op":"setTechnique","track":0,"space":1,"string":2,"technique":""})"},
    {R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":7})",
     R"(ERR invalid type: integer `7`, expected a string)"},
    {R"(["setTechnique",0,1,2])",
     R"(ERR invalid length 3, expected struct variant EditJson::SetTechnique with 4 elements)"},
    {R"(["setTechnique",0,1,2,null])",
     R"(OK {"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})"},
    {R"({"op":"setText","track":0,"space":1,"line":"top","ch":"a"})",
     R"(OK {"op":"setText","track":0,"space":1,"line":"top","ch":"a"})"},
    {R"({"op":"setText","track":0,"space":1,"line":"Top"})",
     R"(OK {"op":"setText","track":0,"space":1,"line":"Top","ch":null})"},
    {R"({"op":"setText","track":0,"space":1,"ch":"a"})",
     R"(ERR missing field `line`)"},
    {R"({"op":"setText","track":0,"space":1,"line":null})",
     R"(ERR invalid type: null, expected a string)"},
    {R"(["setText",0,1,"top"])",
     R"(ERR invalid length 3, expected struct variant EditJson::SetText with 4 elements)"},
    {R"(["setText",0,1,"bottom","q"])",
     R"(OK {"op":"setText","track":0,"space":1,"line":"bottom","ch":"q"})"},
    {R"({"op":"clear","tracks":[0,1],"from":0,"to":8})",
     R"(OK {"op":"clear","tracks":[0,1],"from":0,"to":8,"effects":false})"},
    {R"({"op":"clear","tracks":[0,1],"from":0,"to":8,"effects":true})",
     R"(OK {"op":"clear","tracks":[0,1],"from":0,"to":8,"effects":true})"},
    {R"({"op":"clear","tracks":[0,1],"from":0,"to":8,"effects":null})",
     R"(ERR invalid type: null, expected a boolean)"},
    {R"({"op":"clear","tracks":0,"from":0,"to":8})",
     R"(ERR invalid type: integer `0`, expected a sequence)"},
    {R"({"op":"clear","tracks":[0,-1],"from":0,"to":8})",
     R"(ERR invalid value: integer `-1`, expected usize)"},
    {R"({"op":"clear","tracks":null,"from":0,"to":8})",
     R"(ERR invalid type: null, expected a sequence)"},
    {R"(["clear",[0],0,8])",
     R"(OK {"op":"clear","tracks":[0],"from":0,"to":8,"effects":false})"},
    {R"(["clear",[0],0,8,true])",
     R"(OK {"op":"clear","tracks":[0],"from":0,"to":8,"effects":true})"},
    {R"(["clear",[0],0])",
     R"(ERR invalid length 2, expected struct variant EditJson::Clear with 4 elements)"},
    {R"({"op":"clearPlain","tracks":[0],"from":1.5,"to":3})",
     R"(OK {"op":"clearPlain","tracks":[0],"from":1.5,"to":3.0,"effects":false})"},
    {R"({"op":"clearPlain","tracks":[0],"from":-2,"to":1e3,"effects":false})",
     R"(OK {"op":"clearPlain","tracks":[0],"from":-2.0,"to":1000.0,"effects":false})"},
    {R"({"op":"clearPlain","tracks":[0],"from":"1","to":3})",
     R"(ERR invalid type: string "1", expected f64)"},
    {R"(["clearPlain",[2],0.25,7.75])",
     R"(OK {"op":"clearPlain","tracks":[2],"from":0.25,"to":7.75,"effects":false})"},
    {R"({"op":"insertSpaces","tracks":[0],"at":3})",
     R"(OK {"op":"insertSpaces","tracks":[0],"at":3,"count":1})"},
    {R"({"op":"insertSpaces","tracks":[0],"at":3,"count":5000})",
     R"(OK {"op":"insertSpaces","tracks":[0],"at":3,"count":5000})"},
    {R"({"op":"insertSpaces","tracks":[0],"at":3,"count":null})",
     R"(ERR invalid type: null, expected usize)"},
    {R"(["insertSpaces",[0],3])",
     R"(OK {"op":"insertSpaces","tracks":[0],"at":3,"count":1})"},
    {R"(["insertSpaces",[0],3,2])",
     R"(OK {"op":"insertSpaces","tracks":[0],"at":3,"count":2})"},
    {R"(["insertSpaces",[0]])",
     R"(ERR invalid length 1, expected struct variant EditJson::InsertSpaces with 3 elements)"},
    {R"({"op":"deleteSpaces","tracks":[1],"at":0,"count":4})",
     R"(OK {"op":"deleteSpaces","tracks":[1],"at":0,"count":4})"},
    {R"(["deleteSpaces",[1],0])",
     R"(OK {"op":"deleteSpaces","tracks":[1],"at":0,"count":1})"},
    {R"({"op":"moveNoteString","track":0,"space":2,"string":3,"up":true})",
     R"(OK {"op":"moveNoteString","track":0,"space":2,"string":3,"up":true})"},
    {R"({"op":"moveNoteString","track":0,"space":2,"string":3,"up":1})",
     R"(ERR invalid type: integer `1`, expected a boolean)"},
    {R"({"op":"moveNoteString","track":0,"space":2,"string":3})",
     R"(ERR missing field `up`)"},
    {R"(["moveNoteString",0,2,3,false])",
     R"(OK {"op":"moveNoteString","track":0,"space":2,"string":3,"up":false})"},
    {R"({"op":"setVelocity","track":0,"notes":[{"space":1,"string":2}],"set":100})",
     R"(OK {"op":"setVelocity","track":0,"notes":[{"space":1,"string":2}],"set":100,"add":null,"scale":null,"clear":false})"},
    {R"({"op":"setVelocity","track":0,"notes":[{"space":1,"string":2,"x":0},[3,4]],"add":-5,"clear":true})",
     R"(OK {"op":"setVelocity","track":0,"notes":[{"space":1,"string":2},{"space":3,"string":4}],"set":null,"add":-5,"scale":null,"clear":true})"},
    {R"({"op":"setVelocity","track":0,"notes":[],"scale":1.5})",
     R"(OK {"op":"setVelocity","track":0,"notes":[],"set":null,"add":null,"scale":1.5,"clear":false})"},
    {R"({"op":"setVelocity","track":0,"notes":[],"scale":2})",
     R"(OK {"op":"setVelocity","track":0,"notes":[],"set":null,"add":null,"scale":2.0,"clear":false})"},
    {R"({"op":"setVelocity","track":0,"notes":[],"scale":null,"set":null,"add":null})",
     R"(OK {"op":"setVelocity","track":0,"notes":[],"set":null,"add":null,"scale":null,"clear":false})"},
    {R"({"op":"setVelocity","track":0,"notes":[],"set":300})",
     R"(ERR invalid value: integer `300`, expected u8)"},
    {R"({"op":"setVelocity","track":0,"notes":[],"add":40000})",
     R"(ERR invalid value: integer `40000`, expected i16)"},
    {R"({"op":"setVelocity","track":0,"notes":[{"space":1}]})",
     R"(ERR missing field `string`)"},
    {R"({"op":"setVelocity","track":0,"notes":[{"string":1}]})",
     R"(ERR missing field `space`)"},
    {R"({"op":"setVelocity","track":0,"notes":[[1]]})",
     R"(ERR invalid length 1, expected struct NotePlace with 2 elements)"},
    {R"({"op":"setVelocity","track":0,"notes":[[1,2,3]]})",
     R"(ERR invalid length 3, expected 2 elements in sequence)"},
    {R"({"op":"setVelocity","track":0,"notes":[5]})",
     R"(ERR invalid type: integer `5`, expected struct NotePlace)"},
    {R"({"op":"setVelocity","track":0})",
     R"(ERR missing field `notes`)"},
    {R"(["setVelocity",0,[[1,2]],null,null,null])",
     R"(OK {"op":"setVelocity","track":0,"notes":[{"space":1,"string":2}],"set":null,"add":null,"scale":null,"clear":false})"},
    {R"(["setVelocity",0,[[1,2]],null,null,0.5,true])",
     R"(OK {"op":"setVelocity","track":0,"notes":[{"space":1,"string":2}],"set":null,"add":null,"scale":0.5,"clear":true})"},
    {R"(["setVelocity",0,[[1,2]]])",
     R"(ERR invalid length 2, expected struct variant EditJson::SetVelocity with 6 elements)"},
    {R"({"op":"addBarLine","space":16})",
     R"(OK {"op":"addBarLine","space":16})"},
    {R"({"op":"addBarLine","space":4294967296})",
     R"(ERR invalid value: integer `4294967296`, expected u32)"},
    {R"({"op":"addBarLine","space":-1})",
     R"(ERR invalid value: integer `-1`, expected u32)"},
    {R"(["addBarLine",16])",
     R"(OK {"op":"addBarLine","space":16})"},
    {R"(["addBarLine"])",
     R"(ERR invalid length 0, expected struct variant EditJson::AddBarLine with 1 element)"},
    {R"(["addBarLine",16,17])",
     R"(ERR invalid length 2, expected 1 element in sequence)"},
    {R"({"op":"removeBarLine","space":16})",
     R"(OK {"op":"removeBarLine","space":16})"},
    {R"(["removeBarLine",0])",
     R"(OK {"op":"removeBarLine","space":0})"},
    {R"({"op":"setBarLine","space":16,"double":true,"openRepeat":false,"closeRepeat":3})",
     R"(OK {"op":"setBarLine","space":16,"double":true,"openRepeat":false,"closeRepeat":3})"},
    {R"({"op":"setBarLine","space":16,"double":true,"openRepeat":false})",
     R"(OK {"op":"setBarLine","space":16,"double":true,"openRepeat":false,"closeRepeat":null})"},
    {R"({"op":"setBarLine","space":16,"double":true,"open_repeat":false})",
     R"(ERR missing field `openRepeat`)"},
    {R"({"op":"setBarLine","space":16,"double":true,"openRepeat":false,"closeRepeat":256})",
     R"(ERR invalid value: integer `256`, expected u8)"},
    {R"(["setBarLine",16,false,true,null])",
     R"(OK {"op":"setBarLine","space":16,"double":false,"openRepeat":true,"closeRepeat":null})"},
    {R"(["setBarLine",16,false,true])",
     R"(ERR invalid length 3, expected struct variant EditJson::SetBarLine with 4 elements)"},
    {R"({"op":"addBars","count":2})",
     R"(OK {"op":"addBars","count":2,"spaces":16})"},
    {R"({"op":"addBars","count":2,"spaces":12})",
     R"(OK {"op":"addBars","count":2,"spaces":12})"},
    {R"({"op":"addBars","spaces":12})",
     R"(ERR missing field `count`)"},
    {R"(["addBars",2])",
     R"(OK {"op":"addBars","count":2,"spaces":16})"},
    {R"(["addBars",2,8])",
     R"(OK {"op":"addBars","count":2,"spaces":8})"},
    {R"({"op":"removeUnusedBars"})",
     R"(OK {"op":"removeUnusedBars"})"},
    {R"({"op":"removeUnusedBars","track":"anything","x":[1,2]})",
     R"(OK {"op":"removeUnusedBars"})"},
    {R"(["removeUnusedBars"])",
     R"(OK {"op":"removeUnusedBars"})"},
    {R"(["removeUnusedBars",1])",
     R"(ERR invalid length 1, expected 0 elements in sequence)"},
    {R"({"op":"removeBarsAfter","space":32})",
     R"(OK {"op":"removeBarsAfter","space":32})"},
    {R"(["removeBarsAfter",32])",
     R"(OK {"op":"removeBarsAfter","space":32})"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"tempo","value":140})",
     R"(OK {"op":"setTrackEffect","track":0,"space":0,"kind":"tempo","value":140})"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"pitchBend","value":-5000})",
     R"(OK {"op":"setTrackEffect","track":0,"space":0,"kind":"pitchBend","value":-5000})"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":{"tempo":null},"value":140})",
     R"(OK {"op":"setTrackEffect","track":0,"space":0,"kind":"tempo","value":140})"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":{"tempo":{}},"value":140})",
     R"(OK {"op":"setTrackEffect","track":0,"space":0,"kind":"tempo","value":140})"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":{"tempo":1},"value":140})",
     R"(ERR invalid type: integer `1`, expected unit)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":{"tempo":null,"pan":null},"value":140})",
     R"(ERR invalid value: map, expected map with a single key)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":{},"value":140})",
     R"(ERR invalid value: map, expected map with a single key)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"Tempo","value":140})",
     R"(ERR unknown variant `Tempo`, expected one of `strokeDown`, `strokeUp`, `tempo`, `instrument`, `volume`, `pan`, `chorus`, `reverb`, `modulation`, `pitchBend`)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":3,"value":140})",
     R"(ERR invalid type: integer `3`, expected string or map)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":null,"value":140})",
     R"(ERR invalid type: null, expected string or map)"},
    {R"({"op":"setTrackEffect","track":0,"space":0,"kind":"tempo","value":2147483648})",
     R"(ERR invalid value: integer `2147483648`, expected i32)"},
    {R"(["setTrackEffect",0,0,"volume",100])",
     R"(OK {"op":"setTrackEffect","track":0,"space":0,"kind":"volume","value":100})"},
    {R"({"op":"removeTrackEffect","track":0,"space":0,"kind":"strokeUp"})",
     R"(OK {"op":"removeTrackEffect","track":0,"space":0,"kind":"strokeUp"})"},
    {R"(["removeTrackEffect",0,0,"modulation"])",
     R"(OK {"op":"removeTrackEffect","track":0,"space":0,"kind":"modulation"})"},
    {R"({"op":"addTrack","kind":{"type":"guitar","strings":7}})",
     R"(OK {"op":"addTrack","kind":{"type":"guitar","strings":7},"after":null})"},
    {R"({"op":"addTrack","kind":{"strings":4,"type":"bass"},"after":2})",
     R"(OK {"op":"addTrack","kind":{"type":"bass","strings":4},"after":2})"},
    {R"({"op":"addTrack","kind":{"type":"banjo","strings":5}})",
     R"(OK {"op":"addTrack","kind":{"type":"banjo"},"after":null})"},
    {R"({"op":"addTrack","kind":{"type":"drums"},"after":null})",
     R"(OK {"op":"addTrack","kind":{"type":"drums"},"after":null})"},
    {R"({"op":"addTrack","kind":{"type":"guitar"}})",
     R"(ERR missing field `strings`)"},
    {R"({"op":"addTrack","kind":{"type":"Guitar","strings":6}})",
     R"(ERR unknown variant `Guitar`, expected one of `guitar`, `bass`, `banjo`, `drums`)"},
    {R"({"op":"addTrack","kind":{"strings":6}})",
     R"(ERR missing field `type`)"},
    {R"({"op":"addTrack","kind":{"type":5}})",
     R"(ERR invalid value: integer `5`, expected variant index 0 <= i < 4)"},
    {R"({"op":"addTrack","kind":{"type":4}})",
     R"(ERR invalid value: integer `4`, expected variant index 0 <= i < 4)"},
    {R"({"op":"addTrack","kind":{"type":3}})",
     R"(OK {"op":"addTrack","kind":{"type":"drums"},"after":null})"},
    {R"({"op":"addTrack","kind":{"strings":5,"type":1}})",
     R"(OK {"op":"addTrack","kind":{"type":"bass","strings":5},"after":null})"},
    {R"({"op":"addTrack","kind":{"type":-1}})",
     R"(ERR invalid type: integer `-1`, expected variant identifier)"},
    {R"({"op":"addTrack","kind":"guitar"})",
     R"(ERR invalid type: string "guitar", expected internally tagged enum KindJson)"},
    {R"({"op":"addTrack","kind":{"type":"guitar","strings":300}})",
     R"(ERR invalid value: integer `300`, expected u8)"},
    {R"({"op":"addTrack","kind":{"type":"guitar","strings":6,"strings":7}})",
     R"(OK {"op":"addTrack","kind":{"type":"guitar","strings":7},"after":null})",
     R"(ERR duplicate field `strings`)"},
    {R"({"op":"addTrack","kind":["guitar",6]})",
     R"(OK {"op":"addTrack","kind":{"type":"guitar","strings":6},"after":null})"},
    {R"({"op":"addTrack","kind":["guitar"]})",
     R"(ERR invalid length 0, expected struct variant KindJson::Guitar with 1 element)"},
    {R"({"op":"addTrack","kind":["guitar",6,1]})",
     R"(ERR invalid length 2, expected 1 element in sequence)"},
    {R"({"op":"addTrack","kind":["banjo"]})",
     R"(OK {"op":"addTrack","kind":{"type":"banjo"},"after":null})"},
    {R"({"op":"addTrack","kind":["banjo",1]})",
     R"(ERR invalid length 1, expected 0 elements in sequence)"},
    {R"({"op":"addTrack","kind":[]})",
     R"(ERR missing field `type`)"},
    {R"({"op":"addTrack"})",
     R"(ERR missing field `kind`)"},
    {R"(["addTrack",{"type":"drums"}])",
     R"(ERR invalid length 1, expected struct variant EditJson::AddTrack with 2 elements)"},
    {R"(["addTrack",{"type":"drums"},null])",
     R"(OK {"op":"addTrack","kind":{"type":"drums"},"after":null})"},
    {R"({"op":"deleteTrack","track":2})",
     R"(OK {"op":"deleteTrack","track":2})"},
    {R"(["deleteTrack",2])",
     R"(OK {"op":"deleteTrack","track":2})"},
    {R"({"op":"moveTrack","from":0,"to":2})",
     R"(OK {"op":"moveTrack","from":0,"to":2})"},
    {R"(["moveTrack",0])",
     R"(ERR invalid length 1, expected struct variant EditJson::MoveTrack with 2 elements)"},
    {R"({"op":"setTrackProps","track":0,"props":{}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"({"op":"setTrackProps","track":0,"props":null})",
     R"(ERR invalid type: null, expected struct TrackPropsJson)"},
    {R"({"op":"setTrackProps","track":0})",
     R"(ERR missing field `props`)"},
    {R"({"op":"setTrackProps","track":0,"props":{"kind":{"type":"bass","strings":5},"tuning":[64,59,55,50,45,40],"program":25,"letsRing":true,"bank":0,"volume":100,"pan":64,"reverb":40,"chorus":0,"modulation":1,"pitchBend":-200,"transpose":-12,"midiChannel":-1,"highestFret":24,"displayMidiNumbers":false,"topText":true,"bottomText":false}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":{"type":"bass","strings":5},"tuning":[64,59,55,50,45,40],"program":25,"letsRing":true,"bank":0,"volume":100,"pan":64,"reverb":40,"chorus":0,"modulation":1,"pitchBend":-200,"transpose":-12,"midiChannel":-1,"highestFret":24,"displayMidiNumbers":false,"topText":true,"bottomText":false}})"},
    {R"({"op":"setTrackProps","track":0,"props":{"instrument_kind":{"Guitar":{"strings":6}}}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"({"op":"setTrackProps","track":0,"props":{"midiChannel":200}})",
     R"(ERR invalid value: integer `200`, expected i8)"},
    {R"({"op":"setTrackProps","track":0,"props":{"letsRing":1}})",
     R"(ERR invalid type: integer `1`, expected a boolean)"},
    {R"({"op":"setTrackProps","track":0,"props":{"tuning":[]}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":[],"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"({"op":"setTrackProps","track":0,"props":{"tuning":[40000]}})",
     R"(ERR invalid value: integer `40000`, expected i16)"},
    {R"({"op":"setTrackProps","track":0,"props":{"tuning":"E"}})",
     R"(ERR invalid type: string "E", expected a sequence)"},
    {R"({"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"({"op":"setTrackProps","track":0,"props":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"({"op":"setTrackProps","track":0,"props":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]})",
     R"(ERR invalid length 16, expected struct TrackPropsJson with 17 elements)"},
    {R"({"op":"setTrackProps","track":0,"props":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]})",
     R"(ERR invalid length 18, expected 17 elements in sequence)"},
    {R"({"op":"setTrackProps","track":0,"props":5})",
     R"(ERR invalid type: integer `5`, expected struct TrackPropsJson)"},
    {R"({"op":"setTrackProps","track":0,"props":{"volume":1,"volume":2}})",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":2,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})",
     R"(ERR duplicate field `volume`)"},
    {R"(["setTrackProps",0,{}])",
     R"(OK {"op":"setTrackProps","track":0,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":null,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,"midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
    {R"(["setTrackProps",0])",
     R"(ERR invalid length 1, expected struct variant EditJson::SetTrackProps with 2 elements)"},
    {R"({"op":"setSongInfo"})",
     R"(OK {"op":"setSongInfo","title":null,"artist":null,"album":null,"transcribedBy":null,"comment":null})"},
    {R"({"op":"setSongInfo","title":""})",
     R"(OK {"op":"setSongInfo","title":"","artist":null,"album":null,"transcribedBy":null,"comment":null})"},
    {R"({"op":"setSongInfo","title":"T","artist":"A","album":"B","transcribedBy":"C","comment":"D"})",
     R"(OK {"op":"setSongInfo","title":"T","artist":"A","album":"B","transcribedBy":"C","comment":"D"})"},
    {R"({"op":"setSongInfo","transcribed_by":"C"})",
     R"(OK {"op":"setSongInfo","title":null,"artist":null,"album":null,"transcribedBy":null,"comment":null})"},
    {R"({"op":"setSongInfo","title":5})",
     R"(ERR invalid type: integer `5`, expected a string)"},
    {R"(["setSongInfo",null,null,null,null,null])",
     R"(OK {"op":"setSongInfo","title":null,"artist":null,"album":null,"transcribedBy":null,"comment":null})"},
    {R"(["setSongInfo","T",null,null,null])",
     R"(ERR invalid length 4, expected struct variant EditJson::SetSongInfo with 5 elements)"},
    {R"({"op":"setTempo","bpm":120})",
     R"(OK {"op":"setTempo","bpm":120})"},
    {R"({"op":"setTempo","bpm":120.0})",
     R"(ERR invalid type: floating point `120.0`, expected u16)"},
    {R"({"op":"setTempo","bpm":70000})",
     R"(ERR invalid value: integer `70000`, expected u16)"},
    {R"({"op":"setTempo","bpm":20})",
     R"(OK {"op":"setTempo","bpm":20})"},
    {R"({"op":"setTempo","bpm":120,"bpm":90})",
     R"(OK {"op":"setTempo","bpm":90})",
     R"(ERR duplicate field `bpm`)"},
    {R"({"op":"setTempo"})",
     R"(ERR missing field `bpm`)"},
    {R"(["setTempo",120])",
     R"(OK {"op":"setTempo","bpm":120})"},
    {R"(["setTempo"])",
     R"(ERR invalid length 0, expected struct variant EditJson::SetTempo with 1 element)"},
    {R"(["setTempo",120,5])",
     R"(ERR invalid length 2, expected 1 element in sequence)"},
    {R"({"op":"setTimeRegion","track":0,"from":0,"to":4,"spaces":3,"inTimeOf":2})",
     R"(OK {"op":"setTimeRegion","track":0,"from":0,"to":4,"spaces":3,"inTimeOf":2})"},
    {R"({"op":"setTimeRegion","track":0,"from":0,"to":4,"spaces":3,"in_time_of":2})",
     R"(ERR missing field `inTimeOf`)"},
    {R"({"op":"setTimeRegion","track":0,"from":0,"to":4,"spaces":300,"inTimeOf":2})",
     R"(ERR invalid value: integer `300`, expected u8)"},
    {R"(["setTimeRegion",0,0,4,3,2])",
     R"(OK {"op":"setTimeRegion","track":0,"from":0,"to":4,"spaces":3,"inTimeOf":2})"},
    {R"(["setTimeRegion",0,0,4,3])",
     R"(ERR invalid length 4, expected struct variant EditJson::SetTimeRegion with 5 elements)"},
    {R"({"op":"removeTimeRegion","track":0,"space":2})",
     R"(OK {"op":"removeTimeRegion","track":0,"space":2,"portion":false})"},
    {R"({"op":"removeTimeRegion","track":0,"space":2,"portion":true})",
     R"(OK {"op":"removeTimeRegion","track":0,"space":2,"portion":true})"},
    {R"({"op":"removeTimeRegion","track":0,"space":2,"portion":null})",
     R"(ERR invalid type: null, expected a boolean)"},
    {R"(["removeTimeRegion",0,2])",
     R"(OK {"op":"removeTimeRegion","track":0,"space":2,"portion":false})"},
    {R"(["removeTimeRegion",0,2,true])",
     R"(OK {"op":"removeTimeRegion","track":0,"space":2,"portion":true})"},
    {R"(["removeTimeRegion",0])",
     R"(ERR invalid length 1, expected struct variant EditJson::RemoveTimeRegion with 3 elements)"},
    {R"({"op":"shiftBarLines","at":8,"count":-4})",
     R"(OK {"op":"shiftBarLines","at":8,"count":-4})"},
    {R"({"op":"shiftBarLines","at":8,"count":2147483648})",
     R"(ERR invalid value: integer `2147483648`, expected i32)"},
    {R"({"op":"shiftBarLines","at":8})",
     R"(ERR missing field `count`)"},
    {R"(["shiftBarLines",8,-4])",
     R"(OK {"op":"shiftBarLines","at":8,"count":-4})"},
    {R"(["shiftBarLines",8])",
     R"(ERR invalid length 1, expected struct variant EditJson::ShiftBarLines with 2 elements)"},
    {R"({"op":"recreateBarLines","every":16})",
     R"(OK {"op":"recreateBarLines","every":16})"},
    {R"({"op":"recreateBarLines","every":-1})",
     R"(ERR invalid value: integer `-1`, expected u32)"},
    {R"({"op":"recreateBarLines","every":16.5})",
     R"(ERR invalid type: floating point `16.5`, expected u32)"},
    {R"(["recreateBarLines",16])",
     R"(OK {"op":"recreateBarLines","every":16})"},
    {R"(["recreateBarLines"])",
     R"(ERR invalid length 0, expected struct variant EditJson::RecreateBarLines with 1 element)"},
    {R"(["recreateBarLines",16,1])",
     R"(ERR invalid length 2, expected 1 element in sequence)"},
    {R"({"op":"setNote","op":"setNote","track":0,"space":4,"string":2,"value":"x"})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":"x"})",
     R"(ERR duplicate field `op`)"},
    {R"({"op":"setNote","track":0,"space":4,"string":2,"value":"x","value":"y"})",
     R"(OK {"op":"setNote","track":0,"space":4,"string":2,"value":"y"})",
     R"(ERR duplicate field `value`)"},
    {R"({"op":"setTempo","bpm":"120"})",
     R"(ERR invalid type: string "120", expected u16)"},
    {R"({"op":"setVelocity","track":0,"notes":[{"space":1,"string":2,"space":3}]})",
     R"(OK {"op":"setVelocity","track":0,"notes":[{"space":3,"string":2}],"set":null,"add":null,"scale":null,"clear":false})",
     R"(ERR duplicate field `space`)"},

};

// Folds a read result into one string, so that success and refusal go through the same comparison.
// The prefix keeps the two apart: a refusal where an operation was expected can't match. An
// operation is judged by its written text, so two values that the writer renders alike count as
// equal here.
std::string outcome(const ortle::base::Result<ej::EditJson>& r) {
    return r ? "OK " + ej::edit_json_text(*r) : "ERR " + r.error();
}

// Takes the text by value, because it cuts its own copy and returns it. A refusal that has no
// position comes back unchanged, so callers may pass errors from any read path.
std::string without_position(std::string s) {
    const auto at = s.rfind(" at line ");
    // The test for npos is needed: erase throws std::out_of_range when its start lies past the end
    // of the string.
    if (at != std::string::npos) s.erase(at);
    return s;
}

}  // namespace

// Sends each row down all three paths. The value tree is compared with `value`, the other two with
// the text chosen for input whose repeated keys are still visible. A change to one reader that is
// not made in the others therefore shows up as a row where the paths disagree.
TEST(EditJsonRead, ReferenceTextsOnEveryPath) {
    // Object and array forms treat missing members differently. An optional member may be left out
    // of an object and reads as null, but an array must spell it out: ["setTechnique",0,1,2] is
    // refused and ["setTechnique",0,1,2,null] is read. A member with a default may be missing in
    // both forms, at the end of the array, so ["insertSpaces",[0],3] gets a count of 1. Null does
    // not stand for such a default: "count":null is refused because a number is expected.
    for (const ReadCase& c : kReadCases) {
        // Adds the input to each failure message below; without it the rows could not be told
        // apart, as they all fail on the same source lines.
        SCOPED_TRACE(c.input);
        const auto value = json::parse_text(c.input);
        // The dereference that follows needs a parsed value, so this asserts instead of expecting.
        // It ends the whole test, which means that rows after a malformed one are not run.
        ASSERT_TRUE(value) << value.error();
        // Numbers are refused for their type or for their range, and the wording tells which. A
        // track of 1.0 is an invalid type although it is whole, while a closeRepeat of 256 is an
        // integer and an invalid value for u8. The track 18446744073709551615 is the largest
        // 64-bit value and is read; one more is reported as the floating point
        // 1.8446744073709552e+19, and so as a wrong type.
        EXPECT_EQ(outcome(ej::read_edit_json(*value)), c.value);

        // Chosen once for the two paths that still see each repeated key. Falling back to `value`
        // means a row spells out a second outcome just where the paths part.
        const std::string seen_twice = c.buffered ? c.buffered : c.value;
        // Parsing has to succeed even when a key is repeated: the duplicate is refused by the
        // reader afterwards, and that is why the assertion below can hold for those rows as well.
        const auto buffered = json::parse_buffered_text(c.input);
        ASSERT_TRUE(buffered) << buffered.error();
        // The value of setNote is matched by shape alone, as a string or as an object with a fret.
        // When neither fits, the refusal names the whole choice and not the cause inside it, so
        // null, 5 and {"fret":256} all give the same text. Nothing in that refusal says that 256
        // is too large for a fret.
        EXPECT_EQ(outcome(ej::read_edit_json(*buffered)), seen_twice);

        // From text, as the one element of a list; a refusal carries a position.
        const auto list = ej::read_edit_json_list_text("[" + std::string(c.input) + "]");
        // Parsing and reading are a single step on this path, so a fault in either would arrive as
        // the error of this one result. Both branches compare with the same expected text, and the
        // prefix makes a success fail where a refusal is due.
        if (list) {
            // Asserted because front() on an empty vector is undefined behaviour.
            ASSERT_EQ(list->size(), 1u);
            EXPECT_EQ("OK " + ej::edit_json_text(list->front()), seen_twice);
        } else {
            // The wording has to equal that of the buffered path exactly, so the position is cut
            // off before comparing and is checked by itself afterwards.
            EXPECT_EQ("ERR " + without_position(list.error()), seen_twice);
            // The line is known, since no input in the table holds a line break. The column is
            // left open: it depends on how far the reader had come, and the bracket put in front
            // moves each column by one.
            EXPECT_NE(list.error().find(" at line 1 column "), std::string::npos) << list.error();
        }
    }
}

// Covers what belongs to the list and not to a single op: the outer value must be a sequence,
// object and array forms may be mixed in it, and one bad element refuses the whole. A lone op
// object is not taken as a list of one.
TEST(EditJsonRead, ListsOnEveryPath) {
    struct ListCase {
        // No input here repeats a key, so the three paths have to agree and one expected outcome
        // per row is enough. A row with a repeated key would need two, as in ReadCase.
        const char* input;
        const char* outcome;  // the ops written back one per line, or "ERR " and the refusal
    };
    // An empty list is a success and gives an empty string, which can't be mistaken for a refusal
    // because those start with "ERR ". In the row that begins with the op `nope`, the second
    // element is incomplete as well, yet the refusal is about the first: elements are read in
    // order and reading ends at the first failure.
    const ListCase cases[] = {
        {R"([])", ""},
        {R"([{"op":"setTempo","bpm":120},["addBars",2]])",
         "{\"op\":\"setTempo\",\"bpm\":120}\n{\"op\":\"addBars\",\"count\":2,\"spaces\":16}\n"},
        {R"({"op":"setTempo","bpm":120})", "ERR invalid type: map, expected a sequence"},
        {R"(null)", "ERR invalid type: null, expected a sequence"},
        // The first op that fails gives the refusal; nothing of the list is kept.
        {R"([{"op":"setTempo","bpm":120},{"op":"setTempo","bpm":1.0}])",
         "ERR invalid type: floating point `1.0`, expected u16"},
        {R"([{"op":"nope"},{"op":"setTempo"}])",
         "ERR unknown variant `nope`, expected one of `setNote`, `setTechnique`, `setText`, `clear`, `clearPlain`, "
         "`insertSpaces`, `deleteSpaces`, `moveNoteString`, `setVelocity`, `addBarLine`, `removeBarLine`, "
         "`setBarLine`, `addBars`, `removeUnusedBars`, `removeBarsAfter`, `setTrackEffect`, `removeTrackEffect`, "
         "`addTrack`, `deleteTrack`, `moveTrack`, `setTrackProps`, `setSongInfo`, `setTempo`, `setTimeRegion`, "
         "`removeTimeRegion`, `shiftBarLines`, `recreateBarLines`"},
        {R"([{"op":"setTempo","bpm":120},{"op":"setTempo"}])", "ERR missing field `bpm`"},
    };
    // Hides the function of the same name inside this test, because the result holds a list here.
    // Positions are cut on every path, so that text input can share its expected outcome with the
    // other two. Both returns have to be std::string for the return type to be deduced.
    auto outcome = [](const ortle::base::Result<std::vector<ej::EditJson>>& r) {
        if (!r) return "ERR " + without_position(r.error());
        std::string s;
        // The line feed after each op keeps neighbours apart, so the comparison covers the number
        // of ops and their order as well as their content.
        for (const auto& op : *r) s += ej::edit_json_text(op) + "\n";
        return s;
    };
    // Each row goes through the readers three times: twice from a parsed form and once from the
    // raw text. The expected outcome stays the same throughout.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The parsed result is a temporary that lives to the end of the full expression, long
        // enough to be read and turned into a string. It is dereferenced on the spot, so a row in
        // this table must be well-formed JSON; text that does not parse belongs with the separate
        // checks after the loop, which use the text reader alone.
        EXPECT_EQ(outcome(ej::read_edit_json_list(*json::parse_text(c.input))), c.outcome);
        EXPECT_EQ(outcome(ej::read_edit_json_list(*json::parse_buffered_text(c.input))), c.outcome);
        EXPECT_EQ(outcome(ej::read_edit_json_list_text(c.input)), c.outcome);
    }
    // Text after the list, and a list nested past the reader's limit inside a skipped member.
    EXPECT_EQ(ej::read_edit_json_list_text("[] x").error(), "trailing characters at line 1 column 4");
    // Puts 200 nested arrays under a member that removeUnusedBars does not know. Such a member is
    // dropped from the result, and a shallow one like [1,2] is read without complaint in the table
    // above, but its value must still be walked to find its end. The depth therefore counts even
    // for content that nobody keeps.
    const std::string deep = R"([{"op":"removeUnusedBars","x":)" + std::string(200, '[') + std::string(200, ']') + "}]";
    // Just the wording is compared, as the column depends on the depth at which the reader gives
    // up. The check on "[] x" can keep its position: the x is the fourth character, and columns
    // count from 1.
    EXPECT_EQ(without_position(ej::read_edit_json_list_text(deep).error()), "recursion limit exceeded");
}

namespace {

// One op of every kind, every member away from its default and every optional member given.
std::vector<ej::EditJson> every_op() {
    // All seventeen members are filled in, so that one forgotten by the writer or by a reader
    // leaves an empty optional behind and makes the round trip unequal. A new member of this
    // struct should be set here too, or its loss would go unnoticed.
    ej::TrackPropsJson props;
    props.kind = ej::KindJson{ej::kind_json::Bass{5}};
    // The last entry is negative to show that the sign survives. Entries are 16-bit signed
    // numbers, and the read table has 40000 refused for that reason.
    props.tuning = std::vector<std::int16_t>{43, 38, 33, 28, -1};
    props.program = 33;
    props.lets_ring = true;
    props.bank = 1;
    props.volume = 90;
    props.pan = 20;
    props.reverb = 30;
    props.chorus = 40;
    props.modulation = 2;
    // This value and the two after it are negative, which tells signed members from unsigned ones.
    // The channel is the narrowest, an i8: -1 fits, while the read table refuses 200.
    props.pitch_bend = -300;
    props.transpose = -12;
    props.midi_channel = -1;
    props.highest_fret = 22;
    // False is not the same as absent. The member is optional, so it must be written as false and
    // come back as a present value, where an unset one would be written as null.
    props.display_midi_numbers = false;
    props.top_text = true;
    props.bottom_text = false;
    // The order is part of the contract: the element at position i must be alternative i of
    // EditJson, and the round trip test asserts this. Several values are picked for what writing
    // could spoil. The 7.333333333333333 needs all its digits, the empty album must not turn into
    // null, and the title and comment hold quotes, a line break and a letter outside ASCII. The
    // two notes of setVelocity are unsorted, so any reordering would be seen.
    return {
        ej::SetNote{1, 15, 2, ej::NoteJson{ortle::core::FretJson{12}}},
        ej::SetTechnique{0, 3, 5, "h"},
        ej::SetText{2, 9, "bottom", "A"},
        ej::Clear{{0, 2}, 4, 12, true},
        ej::ClearPlain{{1}, 0.5, 7.333333333333333, true},
        ej::InsertSpaces{{0, 1, 2}, 7, 4},
        ej::DeleteSpaces{{3}, 1, 2},
        ej::MoveNoteString{0, 6, 1, true},
        ej::SetVelocity{2, {{4, 1}, {2, 3}}, 90, -12, 0.75f, true},
        ej::AddBarLine{48},
        ej::RemoveBarLine{32},
        ej::SetBarLine{16, true, true, 3},
        ej::AddBars{3, 12},
        ej::RemoveUnusedBars{},
        ej::RemoveBarsAfter{64},
        ej::SetTrackEffect{1, 8, ej::EffectKindJson::PitchBend, -2400},
        ej::RemoveTrackEffect{1, 8, ej::EffectKindJson::StrokeUp},
        ej::AddTrack{ej::KindJson{ej::kind_json::Guitar{7}}, 2},
        ej::DeleteTrack{3},
        ej::MoveTrack{0, 2},
        ej::SetTrackProps{1, props},
        ej::SetSongInfo{"Title \"quoted\"", "Artist", "", "Me", "line\nbreak é"},
        ej::SetTempo{180},
        ej::SetTimeRegion{0, 4, 8, 3, 2},
        ej::RemoveTimeRegion{0, 5, true},
        ej::ShiftBarLines{16, -4},
        ej::RecreateBarLines{12},
    };
}

}  // namespace

// Goes from struct to JSON and back on four paths and compares structs, so a member lost or
// altered on the way is found whatever the text looks like. A wrong key shared by writer and
// reader would still pass a round trip, which is why a few literal texts are pinned after the
// loop.
TEST(EditJsonWrite, EveryOpReadsBackOnEveryPath) {
    const auto ops = every_op();
    // Ties the list to the variant: an alternative added to EditJson without an entry in every_op
    // fails here, before the loop.
    ASSERT_EQ(ops.size(), std::variant_size_v<ej::EditJson>);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const ej::EditJson& op = ops[i];
        // Together with the equal sizes this proves that each alternative occurs exactly once. A
        // swapped pair in every_op stops the test here.
        ASSERT_EQ(op.index(), i);
        // Written once and then read on three of the paths, so these all judge the same text. The
        // fourth takes the tree from edit_json_value and needs no text.
        const std::string text = ej::edit_json_text(op);
        SCOPED_TRACE(text);
        // The op name comes first.
        EXPECT_EQ(text.rfind("{\"op\":\"" + std::string(ej::op_name(op)) + "\"", 0), 0u);

        // The double in clearPlain passes through decimal text here and is compared with ==
        // afterwards, with no tolerance in the test. The writer must therefore print enough digits
        // for the parser to arrive at the same number.
        const auto from_value = ej::read_edit_json(*json::parse_text(text));
        ASSERT_TRUE(from_value) << from_value.error();
        EXPECT_EQ(*from_value, op);
        // Because buffered content keeps repeated keys and its reader refuses them, this path also
        // shows that the writer gives no known member twice. The value tree would hide that by
        // keeping the last one.
        const auto from_buffered = ej::read_edit_json(*json::parse_buffered_text(text));
        ASSERT_TRUE(from_buffered) << from_buffered.error();
        EXPECT_EQ(*from_buffered, op);
        // Leaves text out altogether and hands the writer's tree straight to the reader. If this
        // passes while the paths above fail, the trouble lies in printing or parsing and not in
        // the mapping of members.
        const auto from_tree = ej::read_edit_json(ej::edit_json_value(op));
        ASSERT_TRUE(from_tree) << from_tree.error();
        EXPECT_EQ(*from_tree, op);
        // The text reader takes a list, so the op is wrapped in brackets and must come back as its
        // one element.
        const auto from_text = ej::read_edit_json_list_text("[" + text + "]");
        ASSERT_TRUE(from_text) << from_text.error();
        ASSERT_EQ(from_text->size(), 1u);
        EXPECT_EQ(from_text->front(), op);
    }
    // Element 8 is the setVelocity op, with set, add, scale and clear all given; the four are
    // written side by side and none replaces another. The literal pins the order of members, which
    // a round trip can't show, since objects are read in any order. The scale 0.75 is exact in
    // binary, so its text is short.
    EXPECT_EQ(ej::edit_json_text(ops[8]),
              R"({"op":"setVelocity","track":2,"notes":[{"space":4,"string":1},{"space":2,"string":3}],)"
              R"("set":90,"add":-12,"scale":0.75,"clear":true})");
    // An empty optional is written as null and not left out, so the object has the same members
    // whether or not a technique is given.
    EXPECT_EQ(ej::edit_json_text(ej::SetTechnique{0, 1, 2, std::nullopt}),
              R"({"op":"setTechnique","track":0,"space":1,"string":2,"technique":null})");
    // A kind without members is written as an object holding just its tag, and not as a bare
    // string; the read table refuses "guitar" given as a string.
    EXPECT_EQ(ej::edit_json_text(ej::AddTrack{ej::KindJson{ej::kind_json::Drums{}}, std::nullopt}),
              R"({"op":"addTrack","kind":{"type":"drums"},"after":null})");
}

// JSON has no number for an infinity or a NaN, so the writer puts null in their place, and null is
// read as no scale. Such a value does not survive being written, unlike the finite ones in the
// round trip test.
TEST(EditJsonWrite, ScaleThatIsNotFiniteIsWrittenAsNullAndReadsBackAsNone) {
    // Both kinds of non-finite value must give the same text. Comparing text also gets round the
    // fact that a NaN never equals itself, which would make a comparison of structs fail.
    for (const float f : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // The two empty optionals are set and add, and clear is false, so the written op no longer
        // shows that any change was asked for.
        const std::string text = ej::edit_json_text(ej::SetVelocity{0, {}, std::nullopt, std::nullopt, f, false});
        EXPECT_EQ(text, R"({"op":"setVelocity","track":0,"notes":[],"set":null,"add":null,"scale":null,"clear":false})");
    }
    // A number past the float range narrows to an infinity when read.
    const auto huge = ej::read_edit_json(*json::parse_text(R"({"op":"setVelocity","track":0,"notes":[],"scale":1e39})"));
    // 1e39 is a valid JSON number and fits a double, but the largest float is about 3.4e38.
    // Reading has to succeed all the same: a scale has no range refusal of the kind that a set of
    // 300 meets in the read table.
    ASSERT_TRUE(huge) << huge.error();
    const auto& v = std::get<ej::SetVelocity>(*huge);
    // The scale must be present, and not merely empty, before it is dereferenced. An infinity and
    // a missing scale are different values in the struct, even though both are written as null.
    ASSERT_TRUE(v.scale);
    // Reading this op and writing it again therefore turns "scale":1e39 into "scale":null.
    EXPECT_TRUE(std::isinf(*v.scale));
}

namespace {

// A reader's result written back, or its refusal.
template <class T>
ortle::base::Result<std::string> as_text(const ortle::base::Result<T>& r) {
    // A failed Result<T> is not a Result<std::string>, so the error is wrapped again with its
    // wording untouched.
    if (!r) return ortle::base::fail(r.error());
    // Writes the bare record, so the text of a single operation has no "op" member, unlike that of
    // edit_json_text.
    return json::write_compact(*r);
}

}  // namespace

// These readers work one level below the tagged ones: the op name is gone and the content holds
// just the members, as an object or an array. Their refusals name the struct variant itself. The
// input 5 is refused here with "expected struct variant EditJson::SetTrackProps", where the reader
// of whole ops expects an internally tagged enum.
TEST(EditJsonRead, SingleOperationAndRecordReaders) {
    struct DecodeCase {
        const char* input;
        // The decoders return results of different types, which one table can't hold directly.
        // Each row wraps its decoder in a lambda that uses as_text to bring the result to a
        // string; as the lambdas capture nothing, they convert to this plain function pointer.
        ortle::base::Result<std::string> (*decode)(const json::Buffered&);
        // Either the compact JSON of the record or the refusal, with no "OK " or "ERR " in front.
        // The two can't be confused, since the JSON in these rows starts with a brace and no
        // refusal does.
        const char* outcome;
    };
    using B = const json::Buffered&;
    // Lengths in the refusals count the members given, and the expected number includes those with
    // a default. For removeTimeRegion, [0,3] is read with portion false, yet [0] is refused as
    // length 1 against 3 elements, although two would do. The kind rows show both levels:
    // decode_kind_json needs the "type" tag to choose a variant, while decode_kind_json_guitar
    // starts after that choice and needs just the strings.
    const DecodeCase cases[] = {
        {R"({"track": 1, "props": {"volume": 3}})", [](B b) { return as_text(ej::decode_edit_json_set_track_props(b)); },
         R"({"track":1,"props":{"kind":null,"tuning":null,"program":null,"letsRing":null,"bank":null,"volume":3,)"
         R"("pan":null,"reverb":null,"chorus":null,"modulation":null,"pitchBend":null,"transpose":null,)"
         R"("midiChannel":null,"highestFret":null,"displayMidiNumbers":null,"topText":null,"bottomText":null}})"},
        {R"(5)", [](B b) { return as_text(ej::decode_edit_json_set_track_props(b)); },
         "invalid type: integer `5`, expected struct variant EditJson::SetTrackProps"},
        {R"([1])", [](B b) { return as_text(ej::decode_edit_json_set_track_props(b)); },
         "invalid length 1, expected struct variant EditJson::SetTrackProps with 2 elements"},
        {R"({"album": "B"})", [](B b) { return as_text(ej::decode_edit_json_set_song_info(b)); },
         R"({"title":null,"artist":null,"album":"B","transcribedBy":null,"comment":null})"},
        {R"(["a", "b"])", [](B b) { return as_text(ej::decode_edit_json_set_song_info(b)); },
         "invalid length 2, expected struct variant EditJson::SetSongInfo with 5 elements"},
        {R"("x")", [](B b) { return as_text(ej::decode_edit_json_set_tempo(b)); },
         "invalid type: string \"x\", expected struct variant EditJson::SetTempo"},
        {R"([])", [](B b) { return as_text(ej::decode_edit_json_set_tempo(b)); },
         "invalid length 0, expected struct variant EditJson::SetTempo with 1 element"},
        {R"([0, 0, 4, 3, 2])", [](B b) { return as_text(ej::decode_edit_json_set_time_region(b)); },
         R"({"track":0,"from":0,"to":4,"spaces":3,"inTimeOf":2})"},
        {R"(true)", [](B b) { return as_text(ej::decode_edit_json_set_time_region(b)); },
         "invalid type: boolean `true`, expected struct variant EditJson::SetTimeRegion"},
        {R"([0, 3])", [](B b) { return as_text(ej::decode_edit_json_remove_time_region(b)); },
         R"({"track":0,"space":3,"portion":false})"},
        {R"([0])", [](B b) { return as_text(ej::decode_edit_json_remove_time_region(b)); },
         "invalid length 1, expected struct variant EditJson::RemoveTimeRegion with 3 elements"},
        {R"({"at": 4, "count": -4, "at": 5})", [](B b) { return as_text(ej::decode_edit_json_shift_bar_lines(b)); },
         "duplicate field `at`"},
        {R"([4])", [](B b) { return as_text(ej::decode_edit_json_shift_bar_lines(b)); },
         "invalid length 1, expected struct variant EditJson::ShiftBarLines with 2 elements"},
        {R"({"every": 16, "x": 1})", [](B b) { return as_text(ej::decode_edit_json_recreate_bar_lines(b)); },
         R"({"every":16})"},
        {R"(null)", [](B b) { return as_text(ej::decode_edit_json_recreate_bar_lines(b)); },
         "invalid type: null, expected struct variant EditJson::RecreateBarLines"},
        {R"([])", [](B b) { return as_text(ej::decode_track_props_json(b)); },
         "invalid length 0, expected struct TrackPropsJson with 17 elements"},
        {R"(5)", [](B b) { return as_text(ej::decode_track_props_json(b)); },
         "invalid type: integer `5`, expected struct TrackPropsJson"},
        {R"({"type": "bass", "strings": 5})", [](B b) { return as_text(ej::decode_kind_json(b)); },
         R"({"type":"bass","strings":5})"},
        {R"(6)", [](B b) { return as_text(ej::decode_kind_json(b)); },
         "invalid type: integer `6`, expected internally tagged enum KindJson"},
        {R"({"strings": 7})", [](B b) { return as_text(ej::decode_kind_json_guitar(b)); }, R"({"strings":7})"},
        {R"(7)", [](B b) { return as_text(ej::decode_kind_json_guitar(b)); },
         "invalid type: integer `7`, expected struct variant KindJson::Guitar"},
        {R"([])", [](B b) { return as_text(ej::decode_kind_json_bass(b)); },
         "invalid length 0, expected struct variant KindJson::Bass with 1 element"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The decoders take buffered content, so repeated keys reach them: the row that gives `at`
        // twice depends on this and would not be refused from a value tree.
        const auto content = json::parse_buffered_text(c.input);
        ASSERT_TRUE(content);
        // The decoder gets a reference to content, which stays alive until the end of this pass of
        // the loop.
        const auto r = c.decode(*content);
        // One comparison serves both outcomes. A decoder that accepts what it should refuse yields
        // JSON where a refusal is expected, and the row fails just as it does for a wrong wording.
        EXPECT_EQ(r ? *r : r.error(), c.outcome);
    }
}
