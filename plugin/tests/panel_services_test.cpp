// The CINDERA page's services: the serial merge of page edits and host automation, the panel
// state report, the restore state and the status document (their key order read by Python).

#include <gtest/gtest.h>

#include "json_writer.hpp"
#include "preset_store.hpp"
#include "shell_support.hpp"

namespace panel_services_test {

namespace {

using fernhollow::GorseboxProcessor;
using fernhollow::patchValueFromHost;
using fernhollow_test::factory_patch;
using fernhollow_test::HostRecorder;
using fernhollow_test::qzp_base64;

// These index the host parameter tables, and also the patch's macro array, where the two
// numberings coincide.
constexpr int macro1 = 0;
constexpr int macro2 = 1;

// Each test gets a fresh processor with a recorder listening to it. The recorder is declared after
// the processor and so is destroyed first, which is why TearDown has to take it off the listener
// list before then.
struct PanelFixture : ::testing::Test {
    GorseboxProcessor p;
    HostRecorder recorder;
    void SetUp() override { p.addListener(&recorder); }
    void TearDown() override { p.removeListener(&recorder); }
    // The engine's working patch after the next engine block.
    qze_patch_t engine_patch() {
        // The engine has its own copy of the patch, so a block is run before that copy is read.
        p.engineHost.process(nullptr, nullptr, 128, nullptr, 0);
        return p.engineHost.patch;
    }
};

// Text that holds no patch and an image with a single bit flipped get different error codes, and
// neither may reach the host as a parameter change.
TEST_F(PanelFixture, BadPatchText) {
    EXPECT_EQ(p.receivePanelPatch("abc", 0), "preset error -100");
    auto image = fernhollow_test::qzp_image(factory_patch(1));
    image[300] ^= 2;
    EXPECT_EQ(p.receivePanelPatch(juce::Base64::toBase64(image.data(), image.size()), 0), "preset error -4");
    EXPECT_TRUE(recorder.changes.empty());
}

// The table of the merge: which side wins for a host-mapped field.
TEST_F(PanelFixture, SerialMerge) {
    struct Case {
        const char* what;
        bool currentSerial;
        bool pageMoves;   // the page changed macro 1 from what it last knew
        bool hostMoves;   // the host automated macro 1 meanwhile
        bool pageWins;
    };
    // The page wins only when its serial is current and it moved the control itself. With an old
    // serial the host's value stands, even if the host moved nothing meanwhile.
    const Case cases[] = {
        {"page edit, current serial", true, true, false, true},
        {"page edit over automation, current serial", true, true, true, true},
        {"automation only", true, false, true, false},
        {"page edit, old serial", false, true, false, false},
        {"page edit over automation, old serial", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new processor for each case keeps one case's edits and automation out of the next
        // one's starting values.
        GorseboxProcessor proc;
        HostRecorder rec;
        proc.addListener(&rec);
        // This makes panelPatch equal to the current patch, which is the baseline that tells a
        // page edit from a value the page merely repeats.
        proc.panelRestoreState();
        const int serial = proc.patchSerial;
        qze_patch_t page = proc.panelPatch;
        if (c.pageMoves) page.macro[0] = 20000;
        page.osc[0].amp = 1234;  // not a host field: always from the page
        if (c.hostMoves) proc.cinderaParams[macro1]->setValueNotifyingHost(0.75f);
        // The host's value is read in patch units before the report arrives, since a winning page
        // edit moves the parameter itself.
        const std::int16_t host = patchValueFromHost(fernhollow::cinderaHostParams[macro1], proc.cinderaParams[macro1]->get());
        // The automation above is also recorded, so it is cleared to leave only what the merge
        // causes.
        rec.clear();
        EXPECT_EQ(proc.receivePanelPatch(qzp_base64(page), c.currentSerial ? serial : serial - 1), "ok");
        const std::int16_t expected = c.pageWins ? 20000 : host;
        EXPECT_EQ(proc.currentPatch.macro[0], expected);
        EXPECT_EQ(proc.currentPatch.osc[0].amp, 1234);
        // panelPatch takes the page's report exactly as sent, even where the host won. In the
        // automation-only case it therefore differs from currentPatch in macro 1, and the next
        // report is compared with what the page really showed.
        EXPECT_EQ(std::memcmp(&proc.panelPatch, &page, sizeof page), 0);
        proc.engineHost.process(nullptr, nullptr, 128, nullptr, 0);
        EXPECT_EQ(proc.engineHost.patch.macro[0], expected);
        EXPECT_EQ(proc.engineHost.patch.osc[0].amp, 1234);
        // A winning page edit reaches the host as one complete gesture on macro 1. When the host
        // wins there is no gesture at all, so its automation is not answered with an edit.
        EXPECT_EQ(rec.gestureBegins, c.pageWins ? std::vector<int>{macro1} : std::vector<int>{});
        EXPECT_EQ(rec.gestureBegins, rec.gestureEnds);
        // A page report does not advance the serial. If it did, the page's next report would count
        // as old and its edits would lose.
        EXPECT_EQ(proc.patchSerial, serial);
        EXPECT_EQ(proc.patchStamp.load(), 0);
        proc.removeListener(&rec);
    }
}

TEST_F(PanelFixture, PageAndAutomationOnDifferentControls) {
    p.panelRestoreState();
    qze_patch_t page = p.panelPatch;
    page.macro[macro1] = 30000;
    p.cinderaParams[macro2]->setValueNotifyingHost(0.5f);
    recorder.clear();
    EXPECT_EQ(p.receivePanelPatch(qzp_base64(page), p.patchSerial), "ok");
    const auto engine = engine_patch();
    EXPECT_EQ(engine.macro[macro1], 30000);
    // Half of 32767 is 16383.5, which arrives in the engine as 16384.
    EXPECT_EQ(engine.macro[macro2], 16384);
    EXPECT_EQ(recorder.gestureBegins, std::vector<int>{macro1});
    // The same report again moves nothing.
    recorder.clear();
    // The page still carries the macro 2 value from before the automation. It equals the baseline,
    // so it does not count as an edit and does not undo the host's value.
    EXPECT_EQ(p.receivePanelPatch(qzp_base64(page), p.patchSerial), "ok");
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(PanelFixture, OldSerialAfterAProgramChange) {
    // The serial is taken before the program change, so the report below arrives as an old one.
    const int before = p.patchSerial;
    p.setCurrentProgram(3);
    qze_patch_t page = factory_patch(0);  // the page still shows program 0
    page.macro[macro1] = 12345;
    page.filt[0].type = 2;
    recorder.clear();
    EXPECT_EQ(p.receivePanelPatch(qzp_base64(page), before), "ok");
    EXPECT_TRUE(recorder.changes.empty());
    const qze_patch_t velvet = factory_patch(3);
    // The report holds the whole of program 0 plus an edit, yet every host-mapped field must keep
    // program 3's value. The filter type is not host-mapped and still follows the page.
    for (const auto& row : fernhollow::cinderaHostParams) {
        EXPECT_EQ(fernhollow::fieldValue(row, p.currentPatch), fernhollow::fieldValue(row, velvet)) << row.id;
    }
    EXPECT_EQ(p.currentPatch.filt[0].type, 2);
}

TEST_F(PanelFixture, PanelUi) {
    const juce::String acid = R"({"kind": "F", "name": "Acid Line", "dirty": true})";
    p.receivePanelUi(acid);
    EXPECT_EQ(p.cinderaProgram.load(), 5);
    EXPECT_EQ(p.uiState, acid);
    // The host hears of the new program only when the pending notifications are delivered, and
    // then once.
    fernhollow_test::deliver_notifications(p);
    EXPECT_EQ(recorder.programChanges, 1);

    // Kind "U" stores the text but leaves the program number at 5.
    const juce::String user = R"({"kind": "U", "name": "Velvet Pad"})";
    p.receivePanelUi(user);
    EXPECT_EQ(p.cinderaProgram.load(), 5);
    EXPECT_EQ(p.uiState, user);
    // Factory names match by case: "acid line" selects no program, though its text is still
    // stored.
    const juce::String unknown = R"({"kind": "F", "name": "acid line"})";
    p.receivePanelUi(unknown);
    EXPECT_EQ(p.cinderaProgram.load(), 5);
    EXPECT_EQ(p.uiState, unknown);

    const juce::String padded = R"({"kind": "F", "name": "Iron Bell", "pad": ")" + juce::String::repeatedString("x", 4096) + "\"}";
    // Texts the framework's parser alone would overflow on (a 20-digit integer part) or descend
    // into 2000 levels for are refused like any other text that is not an object.
    const juce::String longInteger = R"({"kind": "F", "name": "Iron Bell", "n": 12345678901234567890})";
    const juce::String deep = "{\"a\": " + juce::String::repeatedString("[", 2000) + juce::String::repeatedString("]", 2000) + "}";
    for (const juce::String& ignored : {padded.substring(0, 4097), juce::String("[1, 2]"), juce::String("{oops"),
                                        juce::String("\"text\""), longInteger, deep}) {
        // A refused text must leave the previous state in place rather than clear it.
        p.receivePanelUi(ignored);
        EXPECT_EQ(p.uiState, unknown);
    }
    // 4096 characters are still read.
    juce::String exact = R"({"kind": "F", "name": "Iron Bell", "pad": ")";
    // The 2 leaves room for the closing quote and brace: 43 characters of opening, 4051 of filling
    // and 2 of closing make 4096.
    exact += juce::String::repeatedString("x", 4096 - exact.length() - 2) + "\"}";
    ASSERT_EQ(exact.length(), 4096);
    p.receivePanelUi(exact);
    EXPECT_EQ(p.cinderaProgram.load(), 10);
    recorder.clear();
    fernhollow_test::deliver_notifications(p);
    EXPECT_EQ(recorder.programChanges, 1);
}

TEST_F(PanelFixture, RestoreStateFoldsAutomation) {
    p.cinderaParams[8]->setValueNotifyingHost(1.0f);  // master
    // The automated value is folded into the patch before it is encoded, so a page opened now
    // shows what the host last set. Only master may differ from program 0.
    const juce::var state = p.panelRestoreState();
    qze_patch_t expected = factory_patch(0);
    expected.master = 32767;
    EXPECT_EQ(state["b64"].toString(), qzp_base64(expected));
    EXPECT_EQ(std::memcmp(&p.panelPatch, &p.currentPatch, sizeof expected), 0);
    EXPECT_EQ(p.currentPatch.master, 32767);
    // Neither automation nor a restore advances the serial.
    EXPECT_EQ(state["serial"], juce::var(0));
    EXPECT_EQ(state["ui"]["name"].toString(), "Walnut Bass");
    // A stored text that does not parse is reported as void, so broken JSON does not reach the
    // page.
    p.uiState = "{broken";
    EXPECT_TRUE(p.panelRestoreState()["ui"].isVoid());
}

TEST_F(PanelFixture, StatusAfterPreparingAt48k) {
    p.prepareToPlay(48000.0, 256);
    const juce::String text = fernhollow::toJson(p.panelStatus());
    // The latency is 104 samples: 104 / 48000 s is 2.1667 ms. The key order and the spacing are
    // part of the comparison.
    EXPECT_EQ(text, R"({"voices": 0, "midi": 0, "sampleRate": 48000.0, "latencyMs": 2.166666666666667, "underruns": 0, "dropped": 0, "midiDevices": ["HOST MIDI"]})");
}

// Python's json reads each document with its keys in the order they are written.
TEST_F(PanelFixture, DocumentsKeepTheirKeyOrder) {
    // The name holds an escaped control character and a two-byte UTF-8 letter, to show that both
    // survive being stored and written again.
    p.receivePanelUi(juce::String::fromUTF8(R"({"kind": "U", "name": "Bell \u0007 é", "dirty": true})"));
    // The expected list has exactly one entry, so the preset store must be empty before this save.
    fernhollow::PresetStore::savePreset("one", "AQID");
    // The script reads one document per line, so none of them may contain a line break, and their
    // order here is the order of the expected answer.
    const auto file = fernhollow_test::scratch_file(
        "documents.json", (fernhollow::toJson(p.panelRestoreState()) + "\n" + fernhollow::toJson(p.panelStatus()) + "\n" +
                           GorseboxProcessor::factoryPanelState(2) + "\n" +
                           fernhollow::toJson(fernhollow::PresetStore::listPresets()) + "\n")
                              .toStdString());
    // The hook records each object's keys as they were read. An object prints its own keys only,
    // not those of nested objects, and a list prints one key list per element. The last check
    // parses the first line again without the hook.
    const auto answer = fernhollow_test::python(R"(
import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    doc = json.loads(line, object_pairs_hook=lambda pairs: {'keys': [k for k, _ in pairs], **dict(pairs)})
    def keys(d):
        return d['keys'] if isinstance(d, dict) else [keys(x) for x in d]
    print(keys(doc))
state = json.loads(open(sys.argv[1], encoding='utf-8').readline())
print(state['ui']['name'] == 'Bell \u0007 \u00e9')
)", {file});
    if (!answer) GTEST_SKIP() << "python3 did not run";
    EXPECT_EQ(*answer,
              "['b64', 'ui', 'serial']\n"
              "['voices', 'midi', 'sampleRate', 'latencyMs', 'underruns', 'dropped', 'midiDevices']\n"
              "['kind', 'name', 'dirty']\n"
              "[['name', 'b64']]\n"
              "True\n");
}

}  // namespace

}  // namespace panel_services_test
