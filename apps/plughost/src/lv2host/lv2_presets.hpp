#pragma once
// What an LV2 preset's Turtle description holds for a plug-in: the plain values of its ports and
// writable parameters (lv2:port nodes with lv2:symbol and pset:value) and the properties of its
// saved state (state:state nodes), typed for the plug-in's state restore.
//
// Port values: the first pset:value only, a strict decimal (white space around it allowed),
// limited to the range between the description's minimum and maximum whichever is larger; the
// symbol names a control input first (hidden ones too), then a writable parameter. Nodes that
// name nothing or carry no usable value are skipped.
//
// State properties, one per statement about a state node, keyed by the predicate IRI:
//   an IRI object                  atom:URI, its text and a zero byte; a local "file:" IRI names
//                                  a file instead: atom:Path, its decoded absolute path and a
//                                  zero byte (the form plug-ins read a file name in)
//   a blank node                   skipped
//   a literal, trimmed, by datatype (lv2_state_literal)
// Numbers are little-endian.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lv2host/lv2_description.hpp"

namespace ortle::plughost {

struct Lv2StateProperty {
    std::string key;
    std::string type;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Lv2StateProperty&, const Lv2StateProperty&) = default;
};

struct Lv2PresetValues {
    std::vector<std::pair<std::uint32_t, double>> ports;  // (port index or 10000 + position, plain value)
    std::vector<Lv2StateProperty> state;
};

// A state literal's type and bytes:
//   xsd:int, xsd:short, xsd:byte, xsd:integer  atom:Int, an optional sign and digits that fit 32 bits
//   xsd:long                                   atom:Long, the same within 64 bits
//   xsd:float, xsd:decimal                     atom:Float, a number finite as a 32-bit float
//   xsd:double                                 atom:Double, a finite number
//   xsd:boolean                                atom:Bool, 1 for exactly "1" or "true", else 0
//   xsd:base64Binary                           atom:Chunk, the decoded bytes
//   any other                                  atom:String, the text and a zero byte
// None when the text does not convert. `lexical` is trimmed of white space first.
std::optional<Lv2StateProperty> lv2_state_literal(std::string_view key, std::string_view lexical,
                                                  std::string_view datatype);

// The values `preset` gives in `graph`, in statement order.
Lv2PresetValues read_preset_values(const TurtleGraph& graph, const Lv2PluginDescription& plugin,
                                   std::string_view preset);

}  // namespace ortle::plughost
