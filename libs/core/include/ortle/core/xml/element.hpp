#pragma once
// The element tree the importers' XML reader builds, and the lookups they use on it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::core {

struct XmlNode;

// One element: its name as written (prefix included), its attributes in document order
// (duplicates kept, values decoded) and its children in document order.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;

    friend bool operator==(const XmlElement&, const XmlElement&) = default;
};

// A child of an element: an element, or a run of text (decoded, whitespace kept).
struct XmlNode {
    std::variant<XmlElement, std::string> value;

    // The element this node holds, or null for a text.
    const XmlElement* element() const { return std::get_if<XmlElement>(&value); }
    // The text this node holds, or null for an element.
    const std::string* text() const { return std::get_if<std::string>(&value); }

    friend bool operator==(const XmlNode&, const XmlNode&) = default;
};

// The first child element named exactly `name` (text children passed over), or null.
const XmlElement* xml_child(const XmlElement& element, std::string_view name);

// The value of the first attribute named exactly `name`, or none.
std::optional<std::string_view> xml_attribute(const XmlElement& element, std::string_view name);

// The element's text: every text child and every child element's own text in order,
// joined and trimmed of white space; empty when there is none.
std::string xml_text(const XmlElement& element);

// The element reached by following "a/b/c" through first children of each name, or null
// when a step finds no such child (there is no backtracking to later siblings).
const XmlElement* xml_path(const XmlElement& element, std::string_view path);

// xml_text of the element xml_path finds, or the empty text when it finds none.
std::string xml_path_text(const XmlElement& element, std::string_view path);

// The text read as a decimal number (optional sign, digits, fraction, exponent; "inf",
// "infinity" and "nan" in any case), or none.
std::optional<double> xml_number(std::string_view text);

// The text of the first child named `name` read as a decimal number ("inf", "infinity" and
// "nan" in any case included); none when the child is absent or its text is no such number.
std::optional<double> xml_child_number(const XmlElement& element, std::string_view name);

}  // namespace ortle::core
