#pragma once
// The importers' small XML reader: UTF-8 text in, an element tree out. It reads no DTD,
// expands only the five predefined entities and character references, ignores namespaces and
// encoding declarations, and skips declarations, processing instructions, comments and DOCTYPE.

#include <cstddef>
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
inline constexpr std::size_t kXmlMaxItems = 8'000'000;

// The document's root element (the first element at the top level; everything else at the
// top level is checked and dropped). Refuses unclosed markup, unquoted or unclosed attribute
// values, mismatched end tags, nesting deeper than kXmlMaxDepth, more than kXmlMaxItems items
// and texts over kXmlMaxTextBytes, with one sentence naming the byte offset of the fault.
base::Result<XmlElement> tokenize_xml(std::string_view text);

// The text with "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" and "&#…;"/"&#x…;" references
// decoded; anything else that starts with "&" is kept as it stands.
std::string xml_unescape(std::string_view text);

}  // namespace ortle::core
