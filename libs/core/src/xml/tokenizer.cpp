// The XML tokenizer: one forward pass over the text with a stack of open elements.

#include "ortle/core/xml/tokenizer.hpp"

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

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) { stack_.emplace_back(); }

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
        for (auto& node : stack_.front().children)
            if (auto* element = std::get_if<XmlElement>(&node.value)) return std::move(*element);
        return base::fail("Not valid XML (no root element).");
    }

private:
    XmlElement& innermost() { return stack_.back(); }

    base::Result<void> count_item() {
        if (++items_ > kXmlMaxItems)
            return fault(base::fill("more than {} elements, texts and attributes", kXmlMaxItems), cursor_);
        return {};
    }

    base::Result<void> append_text(std::string text) {
        ORTLE_TRY(count_item());
        innermost().children.push_back(XmlNode{std::move(text)});
        return {};
    }

    // Character data up to the next "<": a text node unless it is only white space.
    base::Result<void> character_data() {
        std::size_t end = text_.find('<', cursor_);
        if (end == npos) end = text_.size();
        const std::string_view run = text_.substr(cursor_, end - cursor_);
        if (!trim_start(run).empty())
            ORTLE_TRY(append_text(xml_unescape(run)));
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
        ORTLE_TRY(append_text(std::string(text_.substr(start, close - start))));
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

    base::Result<void> end_tag() {
        const std::size_t close = text_.find('>', cursor_);
        if (close == npos) return fault("an unclosed end tag", cursor_);
        const std::string_view name = trim(text_.substr(cursor_ + 2, close - cursor_ - 2));
        if (stack_.size() == 1) return fault("an extra end tag", cursor_);
        XmlElement element = std::move(stack_.back());
        stack_.pop_back();
        if (element.name != name)
            return fault(base::fill("</{}> closes <{}>", name, element.name), cursor_);
        innermost().children.push_back(XmlNode{std::move(element)});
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
        ORTLE_TRY(count_item());

        XmlElement element;
        element.name = std::string(name);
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
            ORTLE_TRY(count_item());
            element.attributes.emplace_back(std::string(attribute), xml_unescape(after.substr(1, value_end - 1)));
            rest = trim_start(after.substr(value_end + 1));
        }

        // The root element is at depth 1; the document element below it holds the top level.
        if (stack_.size() > kXmlMaxDepth)
            return fault(base::fill("elements nested more than {} deep", kXmlMaxDepth), cursor_);
        if (self_closing) innermost().children.push_back(XmlNode{std::move(element)});
        else stack_.push_back(std::move(element));
        cursor_ = close + 1;
        return {};
    }

    std::string_view text_;
    std::size_t cursor_ = 0;
    std::size_t items_ = 0;
    std::vector<XmlElement> stack_;
};

}  // namespace

base::Result<XmlElement> tokenize_xml(std::string_view text) {
    if (text.size() > kXmlMaxTextBytes) return base::fail("The XML text is larger than 64 MiB.");
    return Tokenizer(text).run();
}

}  // namespace ortle::core
