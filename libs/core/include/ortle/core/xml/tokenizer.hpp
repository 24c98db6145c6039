#pragma once
// The importers' small XML reader: UTF-8 text in, an element tree out. It reads no DTD,
// expands only the five predefined entities and character references, ignores namespaces and
// encoding declarations, and skips declarations, processing instructions, comments and DOCTYPE.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/core/xml/element.hpp"

namespace ortle::core {

// The largest text tokenize_xml reads, in bytes (64 MiB).
inline constexpr std::size_t kXmlMaxTextBytes = std::size_t{64} << 20;
// How deeply elements may nest (the root element is at depth 1).
inline constexpr std::size_t kXmlMaxDepth = 256;
// How many elements, text nodes and attributes one document may hold in all.
inline constexpr std::size_t kXmlMaxItems = 3'000'000;
// The most memory the tree of one document may take, in bytes (192 MiB): each element or text
// costs its node (88 bytes) and each attribute its pair of strings (64 bytes), with the bytes of
// any name, text or value too long to be held inside its string. The real scores read through
// this tree take about six bytes of tree for each byte of text (a Guitar Pro score of 2,500
// notes is 1.9 MB of text, 118,000 items and 11 MB of tree), so this reads a Guitar Pro score of
// some 45,000 notes and a MusicXML score of more, and leaves a reader the room for what it makes
// of the tree; a document past it is refused before its tree is made.
inline constexpr std::uint64_t kXmlMaxTreeBytes = std::uint64_t{192} << 20;

// The document's root element (the first element at the top level; everything else at the
// top level is checked and dropped). Refuses unclosed markup, unquoted or unclosed attribute
// values, mismatched end tags, nesting deeper than kXmlMaxDepth, more than kXmlMaxItems items,
// a tree of more than kXmlMaxTreeBytes and texts over kXmlMaxTextBytes, with one sentence (naming
// the byte offset of a fault in the markup). The text is read twice: once to check it and
// measure the tree, once to build the tree with every list made at its size, so a refused
// document costs next to nothing and an accepted one no more than its tree.
base::Result<XmlElement> tokenize_xml(std::string_view text);

// The text with "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" and "&#…;"/"&#x…;" references
// decoded; anything else that starts with "&" is kept as it stands.
std::string xml_unescape(std::string_view text);

}  // namespace ortle::core
