// The XML tokenizer: one forward pass over the text with a stack of open elements.

#include "ortle/core/xml/tokenizer.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::core {
namespace {

constexpr auto npos = std::string_view::npos;

// The White_Space characters below U+0080: tab to carriage return, and space.
bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The offset of the first White_Space character, or npos. Bytes that are not well-formed
// UTF-8 count as ordinary characters.
std::size_t find_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_ascii(text[i])) {
            if (is_ascii_white(text[i])) return i;
            ++i;
            continue;
        }
        auto d = base::decode_utf8_at(text, i);
        if (!d) {
            ++i;
            continue;
        }
        if (base::is_white_space(d->scalar)) return i;
        i += d->length;
    }
    return npos;
}

// Trimming as base::trim_white_space does, passing over plain ASCII white space first: the
// markup between tags is mostly spaces and line feeds.
std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_ascii_white(text[i])) ++i;
    text.remove_prefix(i);
    if (!text.empty() && !is_ascii(text.front())) return base::trim_white_space_start(text);
    return text;
}

std::string_view trim(std::string_view text) {
    text = trim_start(text);
    while (!text.empty() && is_ascii_white(text.back())) text.remove_suffix(1);
    if (!text.empty() && !is_ascii(text.back())) return base::trim_white_space_end(text);
    return text;
}

base::Unexpected<std::string> fault(std::string_view what, std::size_t offset) {
    return base::fail(base::fill("Not valid XML ({} near byte {}).", what, offset));
}

// What a string of `length` bytes takes beyond its own object: nothing while it fits in the
// object, else a block of its bytes and a terminator, as the allocator rounds and heads it.
std::uint64_t string_block_bytes(std::size_t length) {
    constexpr std::size_t kInline = 15;
    if (length <= kInline) return 0;
    return (std::uint64_t{length} + 1 + 15) / 16 * 16 + 16;
}

// One pass over the text. The first pass (`build` false) checks the markup, counts the items and
// adds up the bytes the tree will take, refusing a document past either limit before any of the
// tree exists; it notes how many children each element has, in the order the elements start.
// The second pass builds the tree with those counts, so that every list is made once at its size.
class Tokenizer {
public:
    Tokenizer(std::string_view text, bool build, std::vector<std::uint32_t>& child_counts)
        : text_(text), build_(build), child_counts_(child_counts) {
        stack_.reserve(kXmlMaxDepth + 2);
        open(std::string_view());
    }

    base::Result<XmlElement> run() {
        while (cursor_ < text_.size()) {
            if (text_[cursor_] != '<') {
                ORTLE_TRY(character_data());
                continue;
            }
            const std::string_view rest = text_.substr(cursor_);
            base::Result<void> step;
            if (rest.size() == 1) step = fault("an unclosed tag", cursor_);
            else if (rest.starts_with("<!--")) step = skip_to("-->", "an unclosed comment");
            else if (rest.starts_with("<![CDATA[")) step = cdata();
            else if (rest.starts_with("<?")) step = skip_to("?>", "an unclosed declaration");
            else if (rest.starts_with("<!")) step = doctype();
            else if (rest.starts_with("</")) step = end_tag();
            else step = start_tag();
            if (!step) return base::fail(std::move(step).error());
        }
        if (stack_.size() > 1)
            return base::fail(base::fill("Not valid XML (<{}> is never closed).", stack_.back().name));
        for (auto& node : stack_.front().element.children)
            if (auto* element = std::get_if<XmlElement>(&node.value)) return std::move(*element);
        if (!build_ && stack_.front().has_element) return XmlElement{};
        return base::fail("Not valid XML (no root element).");
    }

private:
    // An element begun and not yet ended: its name as written, where its count of children is
    // noted, and (when building) the element itself.
    struct Open {
        std::string_view name;
        std::size_t counted = 0;
        bool has_element = false;  // a child element was seen (the document's, in the first pass)
        XmlElement element;
    };

    XmlElement& innermost() { return stack_.back().element; }

    base::Result<void> count_item(std::uint64_t bytes) {
        if (build_) return {};
        if (++items_ > kXmlMaxItems)
            return fault(base::fill("more than {} elements, texts and attributes", kXmlMaxItems), cursor_);
        tree_bytes_ += bytes;
        if (tree_bytes_ > kXmlMaxTreeBytes)
            return base::fail(base::fill("The XML text holds more elements, texts and attributes than can be read "
                                         "(they would take more than {} MiB).",
                                         kXmlMaxTreeBytes >> 20));
        return {};
    }

    // One more child of the innermost element.
    void count_child() {
        if (!build_) ++child_counts_[stack_.back().counted];
    }

    // Starts an element that has an end tag: its count of children is noted in the first pass
    // and its list made at that size in the second (an element that ends where it starts has
    // none, and needs no count).
    void open(std::string_view name) {
        Open entry;
        entry.name = name;
        entry.counted = next_count_++;
        if (build_) entry.element.children.reserve(child_counts_[entry.counted]);
        else child_counts_.push_back(0);
        stack_.push_back(std::move(entry));
    }

    base::Result<void> append_text(std::string_view raw, bool decode) {
        ORTLE_TRY(count_item(sizeof(XmlNode) + string_block_bytes(raw.size())));
        count_child();
        if (build_) innermost().children.push_back(XmlNode{decode ? xml_unescape(raw) : std::string(raw)});
        return {};
    }

    // Character data up to the next "<": a text node unless it is only white space.
    base::Result<void> character_data() {
        std::size_t end = text_.find('<', cursor_);
        if (end == npos) end = text_.size();
        const std::string_view run = text_.substr(cursor_, end - cursor_);
        if (!trim_start(run).empty())
            ORTLE_TRY(append_text(run, true));
        cursor_ = end;
        return {};
    }

    // Skips a comment or a declaration: everything from the "<" through `terminator`.
    base::Result<void> skip_to(std::string_view terminator, std::string_view unclosed) {
        const std::size_t found = text_.find(terminator, cursor_);
        if (found == npos) return fault(unclosed, cursor_);
        cursor_ = found + terminator.size();
        return {};
    }

    base::Result<void> cdata() {
        constexpr std::string_view open = "<![CDATA[";
        const std::size_t close = text_.find("]]>", cursor_);
        if (close == npos) return fault("an unclosed CDATA section", cursor_);
        const std::size_t start = cursor_ + open.size();
        ORTLE_TRY(append_text(text_.substr(start, close - start), false));
        cursor_ = close + 3;
        return {};
    }

    // A DOCTYPE or other "<!" block: ends at the first ">" outside square brackets.
    base::Result<void> doctype() {
        long depth = 0;
        for (std::size_t i = cursor_ + 2; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '[') ++depth;
            else if (c == ']') --depth;
            else if (c == '>' && depth <= 0) {
                cursor_ = i + 1;
                return {};
            }
        }
        return fault("an unclosed DOCTYPE", cursor_);
    }

    // The attributes found in the tag, decoded into a list made at their number.
    void fill_attributes(XmlElement& element) const {
        element.attributes.reserve(attributes_.size());
        for (const auto& [key, value] : attributes_) element.attributes.emplace_back(std::string(key), xml_unescape(value));
    }

    // An element that ends where it starts.
    XmlElement made(std::string_view name) const {
        XmlElement element;
        element.name = std::string(name);
        fill_attributes(element);
        return element;
    }

    // Adds an ended element to its parent.
    void close_into_parent(XmlElement&& element) {
        stack_.back().has_element = true;
        if (build_) innermost().children.push_back(XmlNode{std::move(element)});
    }

    base::Result<void> end_tag() {
        const std::size_t close = text_.find('>', cursor_);
        if (close == npos) return fault("an unclosed end tag", cursor_);
        const std::string_view name = trim(text_.substr(cursor_ + 2, close - cursor_ - 2));
        if (stack_.size() == 1) return fault("an extra end tag", cursor_);
        Open ended = std::move(stack_.back());
        stack_.pop_back();
        if (ended.name != name) return fault(base::fill("</{}> closes <{}>", name, ended.name), cursor_);
        close_into_parent(std::move(ended.element));
        cursor_ = close + 1;
        return {};
    }

    base::Result<void> start_tag() {
        // The closing ">", passing over any ">" inside a quoted stretch.
        std::size_t close = npos;
        for (std::size_t i = cursor_ + 1; i < text_.size();) {
            i = text_.find_first_of("\"'>", i);
            if (i == npos) break;
            if (text_[i] == '>') {
                close = i;
                break;
            }
            const std::size_t quote_end = text_.find(text_[i], i + 1);
            if (quote_end == npos) break;
            i = quote_end + 1;
        }
        if (close == npos) return fault("an unclosed tag", cursor_);

        const bool self_closing = close > cursor_ + 1 && text_[close - 1] == '/';
        std::string_view inner = text_.substr(cursor_ + 1, close - cursor_ - 1);
        while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);

        const std::size_t name_end = find_white_space(inner);
        const std::string_view name = inner.substr(0, name_end);
        if (name.empty()) return fault("a tag without a name", cursor_);
        ORTLE_TRY(count_item(sizeof(XmlNode) + (self_closing ? 0 : sizeof(std::uint32_t)) +
                             string_block_bytes(name.size())));

        // The attributes are found first and then decoded into a list made at their number.
        attributes_.clear();
        std::string_view rest = name_end == npos ? std::string_view() : trim_start(inner.substr(name_end));
        while (!rest.empty()) {
            const std::size_t eq = rest.find('=');
            if (eq == npos) return fault("an attribute without a value", cursor_);
            const std::string_view attribute = trim(rest.substr(0, eq));
            const std::string_view after = trim_start(rest.substr(eq + 1));
            if (after.empty()) return fault("an attribute without a value", cursor_);
            const char quote = after.front();
            if (quote != '"' && quote != '\'') return fault("an unquoted attribute", cursor_);
            const std::size_t value_end = after.find(quote, 1);
            if (value_end == npos) return fault("an unclosed attribute", cursor_);
            const std::string_view value = after.substr(1, value_end - 1);
            ORTLE_TRY(count_item(sizeof(std::pair<std::string, std::string>) + string_block_bytes(attribute.size()) +
                                 string_block_bytes(value.size())));
            if (build_) attributes_.emplace_back(attribute, value);
            rest = trim_start(after.substr(value_end + 1));
        }

        // The root element is at depth 1; the document element below it holds the top level.
        if (stack_.size() > kXmlMaxDepth)
            return fault(base::fill("elements nested more than {} deep", kXmlMaxDepth), cursor_);
        count_child();
        if (self_closing) {
            if (build_) close_into_parent(made(name));
            else stack_.back().has_element = true;
        } else {
            open(name);
            if (build_) {
                XmlElement& element = innermost();
                element.name = std::string(name);
                fill_attributes(element);
            }
        }
        cursor_ = close + 1;
        return {};
    }

    std::string_view text_;
    bool build_;
    std::vector<std::uint32_t>& child_counts_;
    std::size_t next_count_ = 0;
    std::size_t cursor_ = 0;
    std::size_t items_ = 0;
    std::uint64_t tree_bytes_ = 0;
    std::vector<Open> stack_;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
};

}  // namespace

base::Result<XmlElement> tokenize_xml(std::string_view text) {
    if (text.size() > kXmlMaxTextBytes) return base::fail("The XML text is larger than 64 MiB.");
    std::vector<std::uint32_t> child_counts;
    ORTLE_TRY(Tokenizer(text, false, child_counts).run());
    return Tokenizer(text, true, child_counts).run();
}

}  // namespace ortle::core
