// The saved plug-in state: the framework's stored XML form ("VC2!", the text's length, the XML
// text on one line, a 0 byte) with the root "GORSEBOX".
#include <cstring>
#include <string>
#include <utility>
#include <limits>

#include "gyre_document.hpp"
#include "processor.hpp"

namespace fernhollow {

namespace {

// A decimal integer as the state stores it: leading white space and a sign allowed, reading stops
// at the first character that is not a digit, no digits give 0; clamped to lo..hi.
int readDecimal(const juce::String& text, int lo, int hi) {
    auto p = text.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 1000000000LL) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, lo, hi));
}

// An attribute value as XML text: the five markup characters and control characters escaped,
// every other character kept as UTF-8.
void appendEscaped(std::string& out, const juce::String& value) {
    for (const char ch : value.toStdString()) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (c < 0x20) {
                    out += "&#" + std::to_string(c) + ";";
                } else {
                    out += ch;
                }
        }
    }
}

bool isJsonObject(const juce::String& text) {
    juce::var parsed;
    return parseJsonText(text, parsed) && parsed.getDynamicObject() != nullptr;
}

// An element with its attributes and child elements, escaped as the root's attributes are.
void appendElement(std::string& out, const juce::XmlElement& element) {
    out += '<';
    out += element.getTagName().toStdString();
    for (int i = 0; i < element.getNumAttributes(); ++i) {
        out += ' ';
        out += element.getAttributeName(i).toStdString();
        out += "=\"";
        appendEscaped(out, element.getAttributeValue(i));
        out += '"';
    }
    if (element.getNumChildElements() == 0) {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto* child : element.getChildIterator()) appendElement(out, *child);
    out += "</";
    out += element.getTagName().toStdString();
    out += '>';
}

}  // namespace

void GorseboxProcessor::getStateInformation(juce::MemoryBlock& destination) {
    qze_patch_t patch;
    juce::String ui;
    int program = 0;
    int gyre = 0;
    GyreSettings settings;
    {
        std::lock_guard<std::mutex> guard(lock);
        patch = currentPatch;
        ui = uiState;
        program = cinderaProgram.load();
        gyre = gyreProgram.load();
        settings = gyreSettings;
    }
    foldCinderaHostValues(patch);
    foldGyreHostValues(settings);

    std::uint8_t image[2048];
    const size_t size = qze_preset_write(&patch, image, sizeof image);
    const std::pair<const char*, juce::String> attributes[] = {
        {"version", "1"},
        {"qzp", juce::Base64::toBase64(image, size)},
        {"ui", ui},
        {"program", juce::String(program)},
        {"mode", mode.load() == 1 ? "gyre" : "gorse"},
        {"gyreProgram", juce::String(gyre)},
    };
    // The framework's stored XML form, written here so that text outside ASCII stays UTF-8
    // (JUCE 7's writer turns it into character references): "VC2!", the text's length, the
    // declaration and the element on one line, a 0 byte.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <GORSEBOX";
    for (const auto& [name, value] : attributes) {
        text += ' ';
        text += name;
        text += "=\"";
        appendEscaped(text, value);
        text += '"';
    }
    text += '>';
    appendElement(text, *writePresetDocument(settings));
    text += "</GORSEBOX>";
    destination.reset();
    juce::MemoryOutputStream out(destination, false);
    out.writeInt(static_cast<int>(0x21324356));
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
}

void GorseboxProcessor::setStateInformation(const void* data, int sizeInBytes) {
    struct Restoring {
        std::atomic<int>& count;
        explicit Restoring(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
        ~Restoring() { count.fetch_sub(1); }
    } restore(restoring);
    const std::lock_guard<std::recursive_mutex> serial(hostCallLock);
    if (data == nullptr || sizeInBytes < 9) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356u) return;
    const auto length = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0) return;
    const int textLength = std::min(sizeInBytes - 8, static_cast<int>(length));
    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    const auto end = static_cast<int>(std::find(text, text + textLength, '\0') - text);
    // Text that is not UTF-8 is not an XML document here (and JUCE 7's parser would read past
    // the end of a sequence cut short).
    if (!juce::CharPointer_UTF8::isValidString(text, end)) return;
    const auto xml = parsePresetDocument(text, static_cast<std::size_t>(end));
    if (xml == nullptr) return;
    if (!xml->getTagName().equalsIgnoreCase("GORSEBOX") && !xml->getTagName().equalsIgnoreCase("PELLORANE")) return;

    qze_patch_t patch;
    int code = 0;
    if (!patchFromBase64(xml->getStringAttribute("qzp"), patch, code)) return;

    juce::String ui = xml->getStringAttribute("ui");
    if (!isJsonObject(ui)) ui = "{}";
    cinderaProgram.store(readDecimal(xml->getStringAttribute("program"), 0, 15));
    gyreProgram.store(readDecimal(xml->getStringAttribute("gyreProgram"), 0, 10));
    applyPatch(patch, ui);

    for (const auto* child : xml->getChildIterator()) {
        if (!child->getTagName().equalsIgnoreCase("GYRE")) continue;
        GyreSettings settings;
        juce::StringArray warnings;
        if (readPresetDocument(*child, settings, warnings)) applyGyreSettings(settings);
        std::lock_guard<std::mutex> guard(lock);
        problems = warnings;
        break;
    }
    if (xml->getStringAttribute("mode") == "gyre") {
        setMode(1);
        waitForGyreAssets();
    } else {
        setMode(0);
    }
    // The framework's VST3 wrapper reports nothing made during a restore and keeps what a
    // program chosen just before it reported for the host's next block: the next block reports
    // every restored value after those (see reportAgain).
    reportAgain(-1, true);
}

}  // namespace fernhollow
