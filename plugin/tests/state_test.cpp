// The saved state: the stored XML form's bytes, the attributes and their order, a round trip into
// a second instance, the reader's table, and outside readers of the bytes (JUCE's own reader,
// xmllint, coreutils base64 with Python's struct).

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>
#include <string>

#include "programs.hpp"
#include "shell_support.hpp"

namespace state_test {

namespace {

using fernhollow::GorseboxProcessor;
using fernhollow_test::factory_patch;
using fernhollow_test::qzp_base64;
using fernhollow_test::state_block;
using fernhollow_test::state_of;

std::string xml_text(const std::vector<std::uint8_t>& block) {
    return std::string(block.begin() + 8, block.end() - 1);
}

// Read by hand, not with std::regex: its matcher recurses once a character, and an attribute of
// several thousand characters overflows the stack of an unoptimised build.
std::string attribute(const std::string& xml, const std::string& name) {
    const std::string opening = " " + name + "=\"";
    const std::size_t at = xml.find(opening);
    if (at == std::string::npos) return "<missing>";
    const std::size_t from = at + opening.size();
    const std::size_t to = xml.find('"', from);
    return to == std::string::npos ? std::string("<missing>") : xml.substr(from, to - from);
}

// Whether the text is the pieces in order, each `*` standing for an attribute's text (no quote).
bool made_of(std::string_view text, const std::vector<std::string_view>& pieces) {
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
        if (piece == "*") {
            const std::size_t quote = text.find('"', at);
            if (quote == std::string_view::npos) return false;
            at = quote;
        } else {
            if (text.compare(at, piece.size(), piece) != 0) return false;
            at += piece.size();
        }
    }
    return at == text.size();
}

void restore(GorseboxProcessor& p, const std::vector<std::uint8_t>& block) {
    p.setStateInformation(block.data(), static_cast<int>(block.size()));
}

TEST(State, BytesOfAFreshInstance) {
    GorseboxProcessor p;
    const auto block = state_of(p);
    ASSERT_GT(block.size(), 9u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "VC2!");
    const std::uint32_t n = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    EXPECT_EQ(n, block.size() - 9);
    EXPECT_EQ(block.back(), 0);
    const std::string xml = xml_text(block);
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <GORSEBOX version=\"1\" qzp=\"", 0), 0u) << xml;
    const std::string_view root = std::string_view(xml).substr(std::min(xml.size(), xml.find("<GORSEBOX")));
    EXPECT_TRUE(made_of(root, {R"(<GORSEBOX version="1" qzp=")", "*", R"(" ui=")", "*",
                               R"(" program="0" mode="gorse" gyreProgram="0"><GYRE version="1" settings=")", "*",
                               R"("/></GORSEBOX>)"}))
        << xml;
    const std::string qzp = attribute(xml, "qzp");
    EXPECT_EQ(qzp.size(), 680u);
    EXPECT_EQ(qzp.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    EXPECT_EQ(attribute(xml, "ui"), "{&quot;kind&quot;: &quot;F&quot;, &quot;name&quot;: &quot;Walnut Bass&quot;, &quot;dirty&quot;: false}");
    EXPECT_EQ(attribute(xml, "qzp"), qzp_base64(factory_patch(0)));
    // The framework's own reader takes the block.
    const auto parsed = juce::AudioProcessor::getXmlFromBinary(block.data(), static_cast<int>(block.size()));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getTagName(), "GORSEBOX");
    EXPECT_EQ(parsed->getStringAttribute("ui"), R"({"kind": "F", "name": "Walnut Bass", "dirty": false})");
}

TEST(State, HostValuesAreFoldedIntoTheSavedPatch) {
    GorseboxProcessor p;
    p.cinderaParams[20]->setValueNotifyingHost(1.0f);  // fx_reverb
    const auto xml = xml_text(state_of(p));
    qze_patch_t expected = factory_patch(0);
    expected.fx.rev_amount = 32767;
    EXPECT_EQ(attribute(xml, "qzp"), qzp_base64(expected));
    // The processor's own patch is not touched by writing.
    EXPECT_EQ(p.currentPatch.fx.rev_amount, factory_patch(0).fx.rev_amount);
}

TEST(State, RoundTripIntoASecondInstance) {
    GorseboxProcessor a;
    a.setCurrentProgram(5);
    a.receivePanelUi(juce::String::fromUTF8(R"({"kind": "U", "name": "Café é", "dirty": true})"));
    a.cinderaParams[3]->setValueNotifyingHost(0.25f);
    const auto block = state_of(a);
    const std::string xml = xml_text(block);
    // Text outside ASCII stays UTF-8 in the stored XML.
    EXPECT_NE(xml.find("Caf\xC3\xA9 \xC3\xA9"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("&#"), std::string::npos) << xml;

    GorseboxProcessor b;
    fernhollow_test::HostRecorder recorder;
    b.addListener(&recorder);
    restore(b, block);
    qze_patch_t expected = factory_patch(5);
    expected.macro[3] = fernhollow::patchValueFromHost(fernhollow::cinderaHostParams[3], 0.25f);
    EXPECT_EQ(std::memcmp(&b.currentPatch, &expected, sizeof expected), 0);
    EXPECT_EQ(b.uiState, juce::String::fromUTF8(R"({"kind": "U", "name": "Café é", "dirty": true})"));
    EXPECT_EQ(b.cinderaProgram.load(), 5);
    EXPECT_EQ(b.getCurrentProgram(), 5);
    EXPECT_EQ(b.mode.load(), 0);
    EXPECT_EQ(b.patchSerial, 1);
    EXPECT_EQ(b.patchStamp.load(), 1);
    EXPECT_EQ(fernhollow::patchValueFromHost(fernhollow::cinderaHostParams[3], b.cinderaParams[3]->get()),
              expected.macro[3]);
    EXPECT_FALSE(recorder.gestureBegins.empty());
    EXPECT_EQ(recorder.gestureBegins, recorder.gestureEnds);
    fernhollow_test::deliver_notifications(b);
    EXPECT_EQ(recorder.programChanges, 0);  // restoring never tells the host of a program change
    b.removeListener(&recorder);
    // The second instance writes the same block.
    EXPECT_EQ(state_of(b), block);
}

std::string state_xml(const std::string& attributes, const std::string& root = "GORSEBOX") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + " " + attributes + "/>";
}

std::string qzp_of(int program) { return qzp_base64(factory_patch(program)).toStdString(); }

TEST(State, ReaderTable) {
    struct Case {
        const char* what;
        std::string xml;
        bool restored;
        int program;
        int gyreProgram;
        std::string ui;
        int mode = 0;
    };
    const std::string q = "qzp=\"" + qzp_of(3) + "\"";
    const std::string ui = " ui=\"{&quot;kind&quot;: &quot;U&quot;}\"";
    const Case cases[] = {
        {"plain", state_xml(q + ui + " program=\"3\""), true, 3, 0, R"({"kind": "U"})"},
        {"42 is clamped", state_xml(q + ui + " program=\"42\" gyreProgram=\"12\""), true, 15, 10, R"({"kind": "U"})"},
        {"-3 gives 0", state_xml(q + ui + " program=\"-3\" gyreProgram=\"-1\""), true, 0, 0, R"({"kind": "U"})"},
        {"7x reads 7", state_xml(q + ui + " program=\"7x\" gyreProgram=\" +4z\""), true, 7, 4, R"({"kind": "U"})"},
        {"not numeric", state_xml(q + ui + " program=\"x7\""), true, 0, 0, R"({"kind": "U"})"},
        {"ui array", state_xml(q + " ui=\"[1, 2]\" program=\"2\""), true, 2, 0, "{}"},
        {"ui missing", state_xml(q + " program=\"2\""), true, 2, 0, "{}"},
        {"ui not JSON", state_xml(q + " ui=\"{oops\" program=\"2\""), true, 2, 0, "{}"},
        {"ui the parser cannot read safely", state_xml(q + " ui=\"{&quot;o&quot;:-.1000000014901198807}\" program=\"2\""), true, 2, 0, "{}"},
        {"ui with a letter after a minus", state_xml(q + " ui=\"{&quot;o&quot;:-a123456789012345678}\" program=\"2\""), true, 2, 0, "{}"},
        {"pellorane", state_xml(q + ui + " program=\"1\"", "pellorane"), true, 1, 0, R"({"kind": "U"})"},
        {"PelloRane", state_xml(q + ui + " program=\"1\"", "PelloRane"), true, 1, 0, R"({"kind": "U"})"},
        {"gorsebox lower", state_xml(q + ui + " program=\"1\"", "gorsebox"), true, 1, 0, R"({"kind": "U"})"},
        {"GYRE mode", state_xml(q + ui + " program=\"1\" mode=\"gyre\""), true, 1, 0, R"({"kind": "U"})", 1},
        {"GYRE in capitals is CINDERA", state_xml(q + ui + " program=\"1\" mode=\"GYRE\""), true, 1, 0, R"({"kind": "U"})"},
        {"other root", state_xml(q + ui + " program=\"1\"", "OTHER"), false, 0, 0, ""},
        {"qzp missing", state_xml(ui + " program=\"1\""), false, 0, 0, ""},
        {"qzp not base64", state_xml("qzp=\"!!!!\" program=\"1\""), false, 0, 0, ""},
        {"not XML", "<GORSEBOX qzp=", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GorseboxProcessor p;
        restore(p, state_block(c.xml));
        if (!c.restored) {
            EXPECT_EQ(p.patchStamp.load(), 0);
            EXPECT_EQ(p.patchSerial, 0);
            EXPECT_EQ(p.cinderaProgram.load(), 0);
            continue;
        }
        EXPECT_EQ(p.patchStamp.load(), 1);
        EXPECT_EQ(p.cinderaProgram.load(), c.program);
        EXPECT_EQ(p.gyreProgram.load(), c.gyreProgram);
        EXPECT_EQ(p.uiState, juce::String::fromUTF8(c.ui.c_str()));
        EXPECT_EQ(p.mode.load(), c.mode);
        const qze_patch_t expected = factory_patch(3);
        EXPECT_EQ(std::memcmp(&p.currentPatch, &expected, sizeof expected), 0);
    }
}

TEST(State, BlocksTheReaderRefusesOrCuts) {
    const std::string good = state_xml("qzp=\"" + qzp_of(4) + "\" program=\"4\"");
    auto stamp_after = [](std::vector<std::uint8_t> block) {
        GorseboxProcessor p;
        restore(p, block);
        return p.patchStamp.load();
    };
    EXPECT_EQ(stamp_after(state_block(good)), 1);
    // A length beyond the data: the text is cut to what is there, and it still parses.
    auto longer = state_block(good);
    longer[5] = 0x7F;
    EXPECT_EQ(stamp_after(longer), 1);
    // A length that cuts the text short of its end: no longer XML.
    auto shorter = state_block(good);
    shorter[4] = 20;
    shorter[5] = 0;
    EXPECT_EQ(stamp_after(shorter), 0);
    auto zero = state_block(good);
    zero[4] = zero[5] = zero[6] = zero[7] = 0;
    EXPECT_EQ(stamp_after(zero), 0);
    auto negative = state_block(good);
    negative[7] = 0x80;
    EXPECT_EQ(stamp_after(negative), 0);
    auto magic = state_block(good);
    magic[0] = 'W';
    EXPECT_EQ(stamp_after(magic), 0);
    EXPECT_EQ(stamp_after(std::vector<std::uint8_t>(good.begin(), good.begin() + 8)), 0);
    EXPECT_EQ(stamp_after({'V', 'C', '2', '!', 1, 0, 0, 0}), 0);
    // Text that is not UTF-8: a sequence cut short by the length, or a stray byte.
    const std::string accented = state_xml("qzp=\"" + qzp_of(4) + "\" ui=\"{&quot;n&quot;: &quot;\xC3\xA9&quot;}\"");
    EXPECT_EQ(stamp_after(state_block(accented)), 1);
    auto cut = state_block(accented);
    const std::size_t at = static_cast<std::size_t>(std::string(cut.begin(), cut.end()).find('\xC3'));
    cut.resize(at + 1);
    cut[4] = 0x7F;
    cut[5] = 0x7F;
    EXPECT_EQ(stamp_after(cut), 0);
    auto stray = state_block(accented);
    stray[at + 1] = 0x41;
    EXPECT_EQ(stamp_after(stray), 0);
    // A wrong checksum in the image ignores the whole block.
    auto image = fernhollow_test::qzp_image(factory_patch(4));
    image.back() ^= 0x40;
    const auto bad = juce::Base64::toBase64(image.data(), image.size()).toStdString();
    EXPECT_EQ(stamp_after(state_block(state_xml("qzp=\"" + bad + "\" program=\"4\" mode=\"gyre\""))), 0);
}

TEST(State, OutsideReaders) {
    GorseboxProcessor p;
    p.receivePanelUi(juce::String::fromUTF8(R"({"kind": "U", "name": "Smörgås \" <&> é", "dirty": true})"));
    const auto block = state_of(p);
    const auto xmlPath = fernhollow_test::scratch_file("state.xml", xml_text(block));
    if (const auto xmllint = ortle::base::testing::find_program("xmllint")) {
        EXPECT_EQ(ortle::base::testing::run_program(*xmllint, {"--noout", xmlPath}), 0);
    } else {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    const auto base64 = ortle::base::testing::find_program("base64");
    ASSERT_TRUE(base64.has_value());
    const auto qzpText = fernhollow_test::scratch_file("qzp.b64", attribute(xml_text(block), "qzp"));
    const auto decoded = ortle::base::testing::program_output(*base64, {"-d", qzpText});
    ASSERT_TRUE(decoded.has_value());
    const auto imagePath = fernhollow_test::scratch_file("image.qzp", *decoded);
    const auto answer = fernhollow_test::python(R"(
import struct, sys, zlib, xml.dom.minidom
data = open(sys.argv[1], 'rb').read()
magic, version, size = struct.unpack_from('<4sHH', data, 0)
name = struct.unpack_from('<24s', data, 8)[0].split(b'\0')[0].decode()
crc, = struct.unpack_from('<I', data, 504)
doc = xml.dom.minidom.parse(sys.argv[2]).documentElement
print(len(data), magic.decode(), version, size, crc == zlib.crc32(data[:504]), name)
print(doc.tagName, ','.join(doc.attributes.keys()))
print(doc.getAttribute('ui'))
)", {imagePath, xmlPath});
    if (!answer) GTEST_SKIP() << "python3 did not run";
    EXPECT_EQ(*answer,
              "508 QZP1 5 496 True Walnut Bass\n"
              "GORSEBOX version,qzp,ui,program,mode,gyreProgram\n"
              "{\"kind\": \"U\", \"name\": \"Smörgås \\\" <&> é\", \"dirty\": true}\n");
}

}  // namespace

namespace {

// The last value the recorder heard for each of the processor's parameters (NaN: none).
std::vector<float> last_reports(const fernhollow_test::HostRecorder& recorder, int count) {
    std::vector<float> last(static_cast<std::size_t>(count), std::nanf(""));
    for (const auto& change : recorder.changes) {
        if (change.index >= 0 && change.index < count) last[static_cast<std::size_t>(change.index)] = change.value;
    }
    return last;
}

// Hears the processor as the framework's VST3 wrapper passes it on: nothing reported during a
// restore reaches the host.
struct WrapperEars : fernhollow_test::HostRecorder {
    const GorseboxProcessor* processor = nullptr;
    void audioProcessorParameterChanged(juce::AudioProcessor* source, int index, float value) override {
        if (processor->restoring.load() == 0) HostRecorder::audioProcessorParameterChanged(source, index, value);
    }
};

void play_block(GorseboxProcessor& p) {
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

}  // namespace

// A host reopening a session chooses the saved program and then restores the saved state (Ardour
// does): the state's patch stays, and the last values the host hears are the restored ones, also
// when the program's own values were reported to it on the way and the restore's were not.
TEST(State, ARestoreAfterAProgramChoiceIsWhatTheHostHearsLast) {
    for (const int program : {9, 21}) {
        SCOPED_TRACE(program);
        GorseboxProcessor edited;
        edited.assetWaitLimit = std::chrono::milliseconds(10);
        edited.setCurrentProgram(program);
        const int first = program < 16 ? 8 : 22;
        for (int k = 0; k < 3; ++k) {
            edited.getParameters()[first + k]->setValueNotifyingHost(0.15f + 0.3f * static_cast<float>(k));
        }
        const auto block = state_of(edited);

        GorseboxProcessor p;
        p.assetWaitLimit = std::chrono::milliseconds(10);
        p.prepareToPlay(48000.0, 512);
        WrapperEars recorder;
        recorder.processor = &p;
        p.addListener(&recorder);
        p.setCurrentProgram(program);
        restore(p, block);
        play_block(p);
        p.removeListener(&recorder);
        const int count = p.getParameters().size();
        const auto heard = last_reports(recorder, count);
        for (int i = 0; i < count; ++i) {
            const float value = p.getParameters()[i]->getValue();
            EXPECT_NEAR(value, edited.getParameters()[i]->getValue(), 1e-4) << i;  // CINDERA values in 1/32767 steps
            EXPECT_FLOAT_EQ(heard[static_cast<std::size_t>(i)], value) << i;
        }
        EXPECT_EQ(state_of(p), block);
        EXPECT_EQ(p.getCurrentProgram(), program);
    }
}

// The reverse order: a program chosen after a restore is the program, and a program chosen
// while a restore is under way (on another of the host's threads) is dropped.
TEST(State, AProgramAfterARestoreReplacesItAndOneDuringItIsDropped) {
    GorseboxProcessor source;
    source.setCurrentProgram(3);
    source.cinderaParams[9]->setValueNotifyingHost(0.125f);
    const auto block = state_of(source);

    GorseboxProcessor p;
    restore(p, block);
    p.setCurrentProgram(9);
    const qze_patch_t keys = factory_patch(9);
    EXPECT_EQ(std::memcmp(&p.currentPatch, &keys, sizeof keys), 0);
    EXPECT_EQ(fernhollow::patchValueFromHost(fernhollow::cinderaHostParams[9], p.cinderaParams[9]->get()), keys.filt[0].cutoff);

    GorseboxProcessor q;
    restore(q, block);
    q.restoring.fetch_add(1);  // as while another thread restores
    q.setCurrentProgram(9);
    q.restoring.fetch_sub(1);
    EXPECT_EQ(q.getCurrentProgram(), 3);
    EXPECT_EQ(state_of(q), block);
}

}  // namespace state_test
