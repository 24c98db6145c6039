// The editor with the fake panel view: start-up, failure view, timer pushes and the page's
// operations.
#include <gtest/gtest.h>

#include "dropped_files.hpp"
#include "fake_panel_view.hpp"
#include "gyre_params.hpp"
#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "panel_editor.hpp"
#include "preset_store.hpp"
#include "shell_support.hpp"

namespace panel_editor_test {

using namespace fernhollow;
using namespace fernhollow_test;

// The fixtures are in the file's own namespace rather than an unnamed one: each test's class
// derives from its fixture, and where test files are compiled together in one translation unit GCC
// refuses a class whose base has internal linkage.
struct EditorFixture : ::testing::Test {
    // The fixture's members, processor included, are built before this runs. The folder is emptied
    // so that no preset or sample from an earlier test shows up in the pages' lists.
    void SetUp() override {
        clear_data_folder();
        GorseboxEditor::testStatusHook() = [this](const juce::String& line) { status.push_back(line); };
    }
    // The hook is shared by the whole class and its lambda holds this fixture, so it must be
    // emptied before the fixture goes; an editor made later would otherwise write into a dead
    // vector.
    void TearDown() override { GorseboxEditor::testStatusHook() = nullptr; }
    // The editor keeps references into the fixture and reads its time through the lambda, so a
    // test moves time by changing now. Without a port the editor has no GYRE side to ask.
    std::unique_ptr<GorseboxEditor> make(GyrePanelPort* port = nullptr) {
        auto editor = std::make_unique<GorseboxEditor>(processor, views.factory(), port, [this] { return now; });
        return editor;
    }
    std::vector<juce::String> scripts(const juce::String& prefix) { return views.log->scriptsStartingWith(prefix); }
    // Empties the script list alone. The page loads and init scripts stay recorded, which is why
    // later checks look at loads.back() or at the total number of loads.
    void clearScripts() { views.log->scripts.clear(); }

    GorseboxProcessor processor;
    FakeViews views;
    // Milliseconds, moved only by the tests: adding 20000 stands for 20 s without waiting.
    std::uint32_t now = 1000;
    std::vector<juce::String> status;
};

namespace {

juce::File scratchFile(const char* name) { return juce::File(scratch_path(name).string()); }

// Each call is guarded by a test of its object, so a script that runs before the page has defined
// it does nothing instead of throwing. The prefixes must match the sent text letter for letter,
// spaces included.
const char* patch_prefix = "window.QZHost && QZHost.patch(";
const char* restore_prefix = "window.QZHost && QZHost.restore(";
const char* status_prefix = "window.QZHost && QZHost.status(";
const char* toast_prefix = "window.QZHost && QZHost.toast(";

}  // namespace

TEST_F(EditorFixture, StartsLoadsThePageAndAnswersHello) {
    auto editor = make();
    // The fake view answers its start at once unless a test says otherwise, so the constructor has
    // already gone through Probing when it returns.
    EXPECT_EQ(editor->pageState, GorseboxEditor::Loading);
    ASSERT_EQ(views.log->initScripts.size(), 1u);
    ASSERT_EQ(views.log->loads, std::vector<juce::String>{""});
    // The init script's keys in order.
    const juce::String init = views.log->initScripts[0];
    EXPECT_TRUE(init.startsWith("window.QZHostInit = {\"state\": {\"b64\": ")) << init;
    EXPECT_LT(init.indexOf("\"state\""), init.indexOf("\"presets\""));
    EXPECT_LT(init.indexOf("\"presets\""), init.indexOf("\"status\""));
    EXPECT_TRUE(init.endsWith(";\n"));
    // A page may greet more than once. Each greeting gets the presets and a restore, but only the
    // first one moves the state to Answered and writes the status lines.
    views.last->inject("hello");
    views.last->inject("hello");
    EXPECT_EQ(editor->pageState, GorseboxEditor::Answered);
    EXPECT_EQ(scripts("window.QZHost && QZHost.presets(").size(), 2u);
    EXPECT_EQ(scripts(restore_prefix).size(), 2u);
    // An ASSERT, because the lines below index the vector and must not run on a shorter one.
    ASSERT_EQ(status.size(), 3u) << "a second hello writes no status";
    EXPECT_TRUE(status[0].startsWith("folder ") && status[0].endsWith("/Fernhollow/WebKit/" + hostExecutableName()));
    EXPECT_EQ(status[1], "probe ok");
    EXPECT_EQ(status[2], "loaded cindera");
}

TEST_F(EditorFixture, AutomationPushesThePatchOnceWithTheNewSerial) {
    auto editor = make();
    views.last->inject("hello");
    // A row gives the index into cinderaHostParams, the host's value from 0 to 1, and the integer
    // expected in the patch field after that parameter's own curve and rounding.
    struct Row {
        int param;
        float value;
        std::int16_t field;
    };
    // master is squared: 0.25 * 32767 = 8191.75 -> 8192; macro1 linear: 16383.5 -> 16384.
    const Row rows[] = {{8, 0.5f, 8192}, {0, 0.5f, 16384}};
    for (const Row& row : rows) {
        // Away from the value first, so that the patch differs from it.
        processor.cinderaParams[static_cast<size_t>(row.param)]->setValueNotifyingHost(0.1f);
        // This tick uses up the push for 0.1, so the scripts and the serial checked below belong
        // to the row's value alone.
        editor->timerCallback();
        clearScripts();
        const auto& param = cinderaHostParams[static_cast<size_t>(row.param)];
        processor.cinderaParams[static_cast<size_t>(row.param)]->setValueNotifyingHost(row.value);
        // Read after the parameter has changed but before the tick: the serial must rise by
        // exactly one from here.
        const std::int32_t before = processor.patchSerial;
        editor->timerCallback();
        EXPECT_EQ(param.fieldOf(processor.currentPatch), row.field) << param.id;
        EXPECT_EQ(processor.patchSerial, before + 1);
        // Compares raw bytes, padding included, so the panel's copy has to be a copy of the whole
        // patch and not a field-by-field rebuild.
        EXPECT_EQ(std::memcmp(&processor.panelPatch, &processor.currentPatch, sizeof(qze_patch_t)), 0);
        const auto patches = scripts(patch_prefix);
        ASSERT_EQ(patches.size(), 1u);
        // The call carries two arguments, the quoted base64 of the patch and the serial after the
        // rise.
        EXPECT_EQ(patches[0], juce::String(patch_prefix) + GorseboxEditor::jsonQuote(qzp_base64(processor.currentPatch)) +
                                  "," + juce::String(before + 1) + ")");
        clearScripts();
        editor->timerCallback();
        EXPECT_TRUE(scripts(patch_prefix).empty()) << "no repeated send";
    }
}

TEST_F(EditorFixture, ProgramChangeGivesARestoreNotAPatch) {
    auto editor = make();
    views.last->inject("hello");
    clearScripts();
    // A program replaces the whole patch, so the page must get a restore and no additional patch
    // call for the same change; the second tick shows that it is sent once.
    processor.setCurrentProgram(5);
    editor->timerCallback();
    EXPECT_EQ(scripts(restore_prefix).size(), 1u);
    EXPECT_TRUE(scripts(patch_prefix).empty());
    clearScripts();
    editor->timerCallback();
    EXPECT_TRUE(scripts(restore_prefix).empty());
}

TEST_F(EditorFixture, StatusEveryThirdTick) {
    auto editor = make();
    // The list is emptied before each tick, so every check sees one tick only: ticks 3 and 6 send
    // a status, and tick 7, still in the list after the loop, does not.
    for (int i = 1; i <= 7; ++i) {
        clearScripts();
        editor->timerCallback();
        EXPECT_EQ(scripts(status_prefix).size(), i % 3 == 0 ? 1u : 0u) << "tick " << i;
    }
    EXPECT_EQ(scripts(status_prefix).size(), 0u);
}

TEST_F(EditorFixture, PageTimeOutOnTheInjectedClock) {
    auto editor = make();
    // The limit is exclusive. Loading began at 1000, so at 21000 exactly 20000 ms have passed and
    // the page may still answer; one more millisecond makes it a failure.
    now += 20000;
    editor->timerCallback();
    EXPECT_EQ(editor->pageState, GorseboxEditor::Loading);
    now += 1;
    editor->timerCallback();
    EXPECT_EQ(editor->pageState, GorseboxEditor::Failed);
    // The failed view is dropped before the message is shown, so code that runs after a failure
    // must expect a null view.
    EXPECT_EQ(editor->view, nullptr);
    EXPECT_TRUE(editor->messageLabel.isVisible());
    EXPECT_TRUE(editor->messageLabel.getText().contains(
        "\nThe panel page did not answer within 20 s (the panel helper started, but no page arrived).\n\nPanel helper: "));
    // The status line flattens the same text to one line and adds the error code as eight hex
    // digits; a timed-out page has no system error, hence zero.
    EXPECT_EQ(status.back(), "fallback The panel page did not answer within 20 s (the panel helper started, but no "
                             "page arrived). hr=0x00000000");
}

TEST_F(EditorFixture, FailureTextAndTheSmallestLayout) {
    // Must be set before make(), since the fake gives its answer while the editor is being
    // constructed.
    views.answerOk = false;
    auto editor = make();
    ASSERT_EQ(editor->pageState, GorseboxEditor::Failed);
    // The runtime line of the failed view comes from the view that failed.
    const juce::String expected = "The Fernhollow panel could not open.\n\nThe panel helper could not start (no display).\n"
                                  "\nPanel helper: WebKitGTK 9.9.9\nData folder: " +
                                  editor->webViewFolder.getFullPathName() +
                                  "\n\nThe sound keeps playing; parameters can still be automated from the host."
                                  "\nClose other programs that show this panel, or press Retry.";
    EXPECT_EQ(editor->messageLabel.getText(), expected);
    // A nonzero code adds an errno line to the message, whereas the zero code above left that line
    // out. The status line prints the same code in hex.
    editor->showFailure("x", 2);
    EXPECT_TRUE(editor->messageLabel.getText().contains("\nx\nError errno 2 (No such file or directory)\n\nPanel helper: "));
    EXPECT_EQ(status.back(), "fallback x hr=0x00000002");
    // The margins are an eighth of the width and a fifth of the height: 720 / 8 = 90 and 450 / 5 =
    // 90. The button is centred, (720 - 160) / 2 = 280, and starts 2 below the label, 90 + 226 + 2
    // = 318.
    editor->setSize(720, 450);
    EXPECT_EQ(editor->messageLabel.getBounds(), juce::Rectangle<int>(90, 90, 540, 226));
    EXPECT_EQ(editor->retryButton.getBounds(), juce::Rectangle<int>(280, 318, 160, 40));
    // The same rules at double size: margins of 180, a label 1440 - 360 = 1080 wide, and the
    // button at 180 + 496 + 2 = 678. The button itself keeps its 160 by 40.
    editor->setSize(1440, 900);
    EXPECT_EQ(editor->messageLabel.getBounds(), juce::Rectangle<int>(180, 180, 1080, 496));
    EXPECT_EQ(editor->retryButton.getBounds(), juce::Rectangle<int>(640, 678, 160, 40));
}

TEST_F(EditorFixture, StaleAndLateAnswersDoNothing) {
    views.answerAtOnce = false;
    auto editor = make();
    auto* first = views.last;
    // Copied out of the view, so that the answer can still be called after the retry has put
    // another view in its place.
    auto firstAnswer = first->pending;
    editor->startPanel();  // Retry: a newer attempt
    auto secondAnswer = views.last->pending;
    // A failure that belongs to the older attempt must not end the newer one, which is still
    // waiting for its own answer.
    firstAnswer(false, "old", 0);
    EXPECT_EQ(editor->pageState, GorseboxEditor::Probing);
    secondAnswer(true, {}, 0);
    EXPECT_EQ(editor->pageState, GorseboxEditor::Loading);
    // After the editor is gone, an answer finds nothing.
    editor->startPanel();
    auto late = views.last->pending;
    editor.reset();
    // The callback outlives the editor it was made for, so it has to notice that and return
    // without touching it. Nothing can be compared afterwards; the test passes by getting past
    // this call.
    late(true, {}, 0);
    SUCCEED();
}

TEST_F(EditorFixture, ModeChangeReloadsAndGyrePushesFollowTheStamps) {
    FakeGyrePort port;
    auto editor = make(&port);
    views.last->inject("hello");
    // The fake port does not follow the processor's mode, so the mode and the stamp that announces
    // it are changed by hand here.
    processor.mode.store(1);
    port.modeStampValue = 1;
    clearScripts();
    editor->timerCallback();
    EXPECT_EQ(views.log->loads.back(), "gyre.html");
    EXPECT_TRUE(views.log->scripts.empty()) << "the reload tick sends nothing";
    // Each greeting of the GYRE page gets a full state, as the page has nothing to keep from
    // before.
    views.last->inject("o.hello");
    views.last->inject("o.hello");
    EXPECT_TRUE(editor->gyrePageLive);
    EXPECT_EQ(scripts("window.GYR && GYR.state(").size(), 2u);
    clearScripts();
    editor->timerCallback();
    // Sending the state also marks the host values as known to the page; without that this tick
    // would send all of them a second time.
    EXPECT_TRUE(scripts("window.GYR && GYR.values(").empty()) << "no values right after the full state";
    EXPECT_EQ(views.log->scripts, std::vector<juce::String>{"window.GYR && GYR.meter(\"METER\")"});
    // A changed value, new builds: values, views, meter in that order.
    port.hostValues[1] = 0.75f;
    port.builds = 3;
    clearScripts();
    editor->timerCallback();
    ASSERT_EQ(views.log->scripts.size(), 3u);
    EXPECT_EQ(views.log->scripts[0], "window.GYR && GYR.values({\"1\": 0.75})");
    EXPECT_EQ(views.log->scripts[1], "window.GYR && GYR.views([0, 1, 2])");
    // A state change and new builds in one tick: only the full state (then the meter).
    port.stamp = 4;
    port.builds = 9;
    clearScripts();
    editor->timerCallback();
    ASSERT_EQ(views.log->scripts.size(), 2u);
    EXPECT_EQ(views.log->scripts[0], "window.GYR && GYR.state(\"STATE\")");
    clearScripts();
    editor->timerCallback();
    EXPECT_TRUE(scripts("window.GYR && GYR.views(").empty());
    // "mode" from the page: exactly "gyre" selects GYRE.
    views.last->inject("mode", {"gyre"});
    views.last->inject("mode", {"GYRE"});
    EXPECT_EQ(port.modeCalls, (std::vector<bool>{true, false}));
    // Other GYRE ops go to the processor; a text answer is toasted.
    port.opAnswer = "unknown op o.x";
    views.last->inject("o.x");
    EXPECT_EQ(port.ops.back(), "o.x");
    EXPECT_EQ(scripts("window.GYR && GYR.toast(").back(), "window.GYR && GYR.toast(\"unknown op o.x\")");
}

TEST_F(EditorFixture, MidiGoesToTheRingOfTheMode) {
    FakeGyrePort port;
    auto editor = make(&port);
    struct Row {
        int status, d1, d2;
        bool queued;
        int s, q1, q2;
    };
    // Only the low 8 bits of the status and the low 7 bits of each data value are kept: 0x190
    // becomes 0x90, 200 becomes 200 - 128 = 72 and 300 becomes 300 - 256 = 44. Note-on, controller
    // and pitch-bend statuses are queued; program change 0xC0 and the system message 0xF8 are
    // dropped.
    const Row rows[] = {{0x93, 60, 100, true, 0x93, 60, 100}, {0xC0, 5, 0, false, 0, 0, 0},
                        {0x190, 200, 300, true, 0x90, 72, 44},  {0xE0, 0, 64, true, 0xE0, 0, 64},
                        {0xF8, 0, 0, false, 0, 0, 0},           {0xB1, 7, 127, true, 0xB1, 7, 127}};
    for (const Row& row : rows) {
        // The write counter runs on and is reduced to a slot only when the ring is indexed, so the
        // unsigned difference counts the entries written and before % 1024 is the slot that was
        // filled.
        const std::uint32_t before = processor.engineHost.panelMidiWrite.load();
        views.last->inject("midi", {row.status, row.d1, row.d2});
        const std::uint32_t after = processor.engineHost.panelMidiWrite.load();
        ASSERT_EQ(after - before, row.queued ? 1u : 0u) << row.status;
        if (!row.queued) continue;
        const auto& e = processor.engineHost.panelMidi[before % 1024];
        EXPECT_EQ(e.data[0], row.s);
        EXPECT_EQ(e.data[1], row.q1);
        EXPECT_EQ(e.data[2], row.q2);
        EXPECT_EQ(e.length, 3);
    }
    // The mode is looked at for each note, with no tick or reload in between. That the port then
    // holds exactly one entry also shows that no row above reached it.
    processor.mode.store(1);
    views.last->inject("midi", {0x90, 61, 90});
    ASSERT_EQ(port.midi.size(), 1u);
    EXPECT_EQ(port.midi[0], (std::array<int, 3>{0x90, 61, 90}));
}

TEST_F(EditorFixture, PatchSaveAndDeleteAnswers) {
    auto editor = make();
    views.last->inject("hello");
    // An empty toast means that the patch is accepted in silence.
    struct Row {
        juce::Array<juce::var> a;
        juce::String toast;
    };
    // The two codes tell where a patch was refused. "!!!!" cannot be decoded and gives -100;
    // "QUJD" decodes to the three bytes ABC, which are no patch, and gives -1. The last row is a
    // real factory patch sent with the current serial.
    const Row rows[] = {{{juce::String::repeatedString("A", 8193), 0}, "Engine: preset error -100"},
                        {{juce::var("QUJD"), juce::var(0)}, "Engine: preset error -1"},
                        {{juce::var("!!!!"), juce::var(0)}, "Engine: preset error -100"},
                        {{juce::var(""), juce::var(0)}, "Engine: preset error -1"},
                        {{qzp_base64(factory_patch(2)), processor.patchSerial}, ""}};
    for (const Row& row : rows) {
        clearScripts();
        views.last->inject("patch", row.a);
        const auto toasts = scripts(toast_prefix);
        if (row.toast.isEmpty()) EXPECT_TRUE(toasts.empty());
        else ASSERT_EQ(toasts, std::vector<juce::String>{juce::String(toast_prefix) + GorseboxEditor::jsonQuote(row.toast) + ")"});
    }
    clearScripts();
    // A failed save still sends the preset list, so the page can drop a name it may already show.
    // The list is empty because SetUp cleared the folder.
    views.last->inject("save", {"New one", "not base64 !"});
    EXPECT_EQ(scripts(toast_prefix).back(), juce::String(toast_prefix) + "\"Not saved: save failed: bad data\")");
    ASSERT_EQ(scripts("window.QZHost && QZHost.presets(").size(), 1u);
    EXPECT_EQ(scripts("window.QZHost && QZHost.presets(")[0], "window.QZHost && QZHost.presets([])");
    clearScripts();
    views.last->inject("save", {juce::var("Kept"), juce::var(qzp_base64(factory_patch(1)))});
    EXPECT_TRUE(scripts(toast_prefix).empty());
    EXPECT_TRUE(scripts("window.QZHost && QZHost.presets(")[0].contains("\"name\": \"Kept\""));
    clearScripts();
    // Deleting a name that does not exist is no error: no toast, only the unchanged list again.
    views.last->inject("delete", {"Nothing here"});
    EXPECT_TRUE(scripts(toast_prefix).empty());
    EXPECT_EQ(scripts("window.QZHost && QZHost.presets(").size(), 1u);
    // Unknown ops, a capital O and payloads of another form are ignored.
    clearScripts();
    views.last->inject("O.hello");
    views.last->inject("nothing");
    // Called directly, because inject always builds a payload with an op and its arguments and
    // cannot express a bare text.
    editor->handlePanelEvent(juce::var("text"));
    EXPECT_TRUE(views.log->scripts.empty());
}

TEST_F(EditorFixture, JsonQuoteAndTheNmsvAnswers) {
    // Quotes, backslashes and line feeds are escaped, while the next check shows that characters
    // outside ASCII pass through unescaped.
    EXPECT_EQ(GorseboxEditor::jsonQuote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(GorseboxEditor::jsonQuote(juce::String::fromUTF8("caf\xc3\xa9")), juce::String::fromUTF8("\"caf\xc3\xa9\""));
    auto editor = make();
    clearScripts();
    // An empty File stands for a closed chooser and is answered too, with null and 'cancelled', so
    // that the page is not left waiting.
    editor->onNmsvChosen(juce::File());
    // The limit is inclusive: a file of exactly pick_limit_bytes is sent and one byte more is
    // refused, with the same wording as a file that cannot be found.
    const juce::File exact = scratchFile("exact.nmsv");
    exact.replaceWithData(std::string(static_cast<size_t>(GorseboxEditor::pick_limit_bytes), 'x').data(),
                          static_cast<size_t>(GorseboxEditor::pick_limit_bytes));
    const juce::File over = scratchFile("over.nmsv");
    over.replaceWithData(std::string(static_cast<size_t>(GorseboxEditor::pick_limit_bytes) + 1, 'x').data(),
                         static_cast<size_t>(GorseboxEditor::pick_limit_bytes) + 1);
    editor->onNmsvChosen(exact);
    editor->onNmsvChosen(over);
    editor->onNmsvChosen(scratchFile("missing.nmsv"));
    // Four choices must give four scripts in the order of the calls. For the accepted file the
    // data is base64, and three x bytes encode to "eHh4".
    const auto& s = views.log->scripts;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], "window.onNmsvPicked && onNmsvPicked(null, 'cancelled')");
    EXPECT_TRUE(s[1].startsWith("window.onNmsvPicked && onNmsvPicked(\"exact.nmsv\", \"eHh4")) << s[1].substring(0, 60);
    EXPECT_EQ(s[2], "window.onNmsvPicked && onNmsvPicked(null, \"Could not read over.nmsv\")");
    EXPECT_EQ(s[3], "window.onNmsvPicked && onNmsvPicked(null, \"Could not read missing.nmsv\")");
}

TEST_F(EditorFixture, DroppedFileArrivesWholeInPieces) {
    FakeGyrePort port;
    auto editor = make(&port);
    processor.mode.store(1);
    juce::MemoryBlock file(1000000);
    // A running pattern whose values wrap at the width of a char.
    for (size_t i = 0; i < file.getSize(); ++i) file[i] = static_cast<char>(i * 7);
    views.last->inject("o.dropBegin", {1, "imp", "kick.wav"});
    // Each chunk is encoded separately. 524288 leaves a remainder of 2 when divided by 3, so this
    // text ends in padding; the editor therefore has to decode chunk by chunk and append bytes,
    // not join the texts first. The second chunk is the rest, 1000000 - 524288 = 475712.
    views.last->inject("o.dropChunk", {juce::Base64::toBase64(file.getData(), 524288)});
    views.last->inject("o.dropChunk", {juce::Base64::toBase64(static_cast<const char*>(file.getData()) + 524288, 475712)});
    EXPECT_EQ(editor->dropLayer, 1);
    EXPECT_TRUE(editor->dropImpulse);
    // An answer that begins with ok but says more is a success with a remark: the ok is replaced
    // by the file's name in the toast.
    port.loadAnswer = "ok (too large to embed in the project: kept by path)";
    clearScripts();
    views.last->inject("o.dropEnd");
    ASSERT_EQ(port.loadedSizes, std::vector<juce::int64>{1000000});
    EXPECT_EQ(port.loadedNames, std::vector<juce::String>{"kick.wav"});
    // The buffer is emptied after the hand-over, so the next drop cannot start with this file's
    // bytes.
    EXPECT_EQ(editor->dropData.getSize(), 0u);
    EXPECT_EQ(scripts("window.GYR && GYR.toast(").back(),
              "window.GYR && GYR.toast(\"kick.wav (too large to embed in the project: kept by path)\")");
    port.loadAnswer = "not audio";
    // Neither a name nor a chunk is sent here; the end is still passed on and the refusal is shown
    // behind "Not loaded: ".
    views.last->inject("o.dropBegin", {0, "src"});
    views.last->inject("o.dropEnd");
    EXPECT_EQ(scripts("window.GYR && GYR.toast(").back(), "window.GYR && GYR.toast(\"Not loaded: not audio\")");
    port.loadAnswer = "ok";
    clearScripts();
    views.last->inject("o.dropEnd");
    EXPECT_TRUE(scripts("window.GYR && GYR.toast(").empty()) << "plain ok shows nothing";
}

TEST_F(EditorFixture, DropStopsAppendingAtTheCap) {
    FakeGyrePort port;
    auto editor = make(&port);
    // Sized directly to one byte under the cap, which saves sending that much through the page.
    editor->dropData.setSize(GorseboxEditor::drop_limit_bytes - 1);
    views.last->inject("o.dropChunk", {"QUJD"});
    // The cap is tested before a chunk is appended and the chunk is then taken whole: cap - 1 plus
    // the 3 bytes of "QUJD" gives cap + 2. The next chunk finds the cap passed and adds nothing,
    // so the excess is at most one chunk.
    EXPECT_EQ(editor->dropData.getSize(), GorseboxEditor::drop_limit_bytes + 2);
    views.last->inject("o.dropChunk", {"QUJD"});
    EXPECT_EQ(editor->dropData.getSize(), GorseboxEditor::drop_limit_bytes + 2);
    editor->dropData.reset();
    // Decoding stops at the first bad group; what was decoded stays.
    views.last->inject("o.dropChunk", {"QUJD!!!!QUJD"});
    EXPECT_EQ(editor->dropData.getSize(), 3u);
}

namespace {

// The JSON between the first "(" and the last ")" of a script call.
juce::var payloadOf(const juce::String& script) {
    // The guard before the call has no parentheses, so the first "(" opens the argument, and
    // taking the last ")" keeps those inside texts. GYR.values({"1": 0.75}) gives {"1": 0.75}.
    // This suits calls with one argument only, since two joined by a comma are not one JSON value.
    const juce::String inner = script.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
    juce::var parsed;
    // EXPECT and not ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(parseJsonText(inner, parsed)) << script;
    return parsed;
}

const char* state_prefix = "window.GYR && GYR.state(";

}  // namespace

// The editor on the processor's own GYRE side: the page switches the mode both ways, the
// processor's documents reach the GYRE page and its operations reach the processor.
TEST_F(EditorFixture, TheProcessorsGyreSideFollowsThePage) {
    auto editor = make(&processor.gyreSide);
    views.last->inject("hello");
    const std::int32_t modeStamp = processor.modeStamp.load();
    views.last->inject("mode", {"GYRE"});
    EXPECT_EQ(processor.mode.load(), 0) << "only the exact word selects GYRE";
    views.last->inject("mode", {"gyre"});
    EXPECT_EQ(processor.mode.load(), 1);
    // One rise over both requests: the first, which left the mode at 0, did not count as a change
    // and so causes no reload.
    EXPECT_EQ(processor.modeStamp.load(), modeStamp + 1);
    clearScripts();
    editor->timerCallback();
    EXPECT_EQ(views.log->loads.back(), "gyre.html");
    EXPECT_TRUE(views.log->scripts.empty()) << "the reload tick sends nothing";

    views.last->inject("o.hello");
    ASSERT_TRUE(editor->gyrePageLive);
    ASSERT_EQ(scripts(state_prefix).size(), 1u);
    const juce::var state = payloadOf(scripts(state_prefix)[0]);
    ASSERT_NE(state["hostValues"].getArray(), nullptr);
    EXPECT_EQ(static_cast<size_t>(state["hostValues"].getArray()->size()), gyreHostParams().size());
    EXPECT_EQ(state["meter"]["mode"].toString(), "gyre");
    clearScripts();
    editor->timerCallback();
    EXPECT_TRUE(scripts("window.GYR && GYR.values(").empty()) << "no values right after the full state";
    ASSERT_FALSE(views.log->scripts.empty());
    EXPECT_TRUE(views.log->scripts.back().startsWith("window.GYR && GYR.meter({\"cpu\": "));

    // A host value from the page comes back as the one changed value.
    const int row = findHostParamByCore(21);
    ASSERT_GE(row, 0);
    views.last->inject("o.host", {row, 0.9});
    EXPECT_NEAR(processor.gyreParams[static_cast<size_t>(row)]->get(), 0.9f, 1e-6f);
    EXPECT_TRUE(processor.gyreSettings.dirty);
    clearScripts();
    editor->timerCallback();
    const auto values = scripts("window.GYR && GYR.values(");
    ASSERT_EQ(values.size(), 1u);
    const juce::var delta = payloadOf(values[0]);
    ASSERT_NE(delta.getDynamicObject(), nullptr);
    // The number of properties matters as much as the value: a second one would mean that an
    // unchanged value was sent again.
    EXPECT_EQ(delta.getDynamicObject()->getProperties().size(), 1);
    EXPECT_NEAR(static_cast<double>(delta[juce::Identifier(juce::String(row))]), 0.9, 1e-6);

    // An assignment raises the state stamp: the next tick sends the whole state.
    const std::int32_t stateStamp = processor.stateStamp.load();
    // The page's first argument is one less than the stored source: 0 becomes source 1. The
    // destination is kept as 5, and an amount that was not given becomes 0.5.
    views.last->inject("o.assign", {0, 5});
    EXPECT_EQ(processor.stateStamp.load(), stateStamp + 1);
    const auto& mods = processor.gyreSettings.mods;
    EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [](const ModSlot& m) {
        return m.source == 1 && m.destination == 5 && m.amount == 0.5f;
    }));
    clearScripts();
    editor->timerCallback();
    EXPECT_EQ(scripts(state_prefix).size(), 1u);
    views.last->inject("o.x");
    EXPECT_EQ(scripts("window.GYR && GYR.toast(").back(), "window.GYR && GYR.toast(\"unknown op o.x\")");

    // A page note in GYRE mode goes into the GYRE runtime's ring, not the engine host's.
    const std::uint32_t gyreBefore = processor.gyreRuntime.uiMidiWrite.load();
    const std::uint32_t cinderaBefore = processor.engineHost.panelMidiWrite.load();
    // Masked as for the other ring: 0x191 becomes 0x91 and 228 becomes 228 - 128 = 100.
    views.last->inject("midi", {0x191, 64, 228});
    ASSERT_EQ(processor.gyreRuntime.uiMidiWrite.load(), gyreBefore + 1);
    EXPECT_EQ(processor.engineHost.panelMidiWrite.load(), cinderaBefore);
    const std::uint8_t* entry = processor.gyreRuntime.uiMidi[gyreBefore % GyreRuntime::ui_midi_capacity];
    EXPECT_EQ((std::array<int, 4>{entry[0], entry[1], entry[2], entry[3]}), (std::array<int, 4>{0x91, 64, 100, 3}));

    // Back to CINDERA from the GYRE page, then to GYRE again by a host program.
    views.last->inject("o.mode", {"gorse"});
    EXPECT_EQ(processor.mode.load(), 0);
    editor->timerCallback();
    EXPECT_EQ(views.log->loads.back(), "");
    views.last->inject("hello");
    EXPECT_FALSE(editor->gyrePageLive);
    // Programs from gyre_program_first on belong to GYRE, so choosing one from the host changes
    // the mode as well, and the next tick has to load the other page.
    processor.setCurrentProgram(GorseboxProcessor::gyre_program_first + 2);
    editor->timerCallback();
    EXPECT_EQ(views.log->loads.back(), "gyre.html");
    // The first page, GYRE, back again and GYRE once more: each change of mode has cost exactly
    // one load.
    EXPECT_EQ(views.log->loads.size(), 4u);
    ASSERT_EQ(status.size(), 3u) << "later greetings write no status";
}

TEST_F(EditorFixture, CreateEditorJoinsTheProcessorsGyreSide) {
    // createEditor hands over a raw pointer that the caller owns. It knows nothing of the
    // fixture's fake views, so the event below goes straight to handlePanelEvent.
    std::unique_ptr<juce::AudioProcessorEditor> made(processor.createEditor());
    auto* editor = dynamic_cast<GorseboxEditor*>(made.get());
    ASSERT_NE(editor, nullptr);
    // The object is reference counted; the var made from it below takes over its lifetime, so it
    // is not deleted here.
    auto* payload = new juce::DynamicObject();
    payload->setProperty("op", "mode");
    payload->setProperty("a", juce::Array<juce::var>{"gyre"});
    editor->handlePanelEvent(juce::var(payload));
    EXPECT_EQ(processor.mode.load(), 1);
}

// A sox-made file dropped on the GYRE page in two chunks is stored in the samples folder and
// becomes the processor's layer source.
TEST_F(EditorFixture, ADroppedFileBecomesTheProcessorsLayer) {
    const auto tone = scratch_path("drop-tone.wav");
    // 4 s at 48000 frames of 2 channels and 2 bytes make 768000 bytes of audio, more than one
    // chunk of 524288. The ASSERT on the size below keeps this true if the tone is ever changed.
    if (!run_sox({"-n", "-r", "48000", "-c", "2", "-b", "16", tone.string(), "synth", "4", "sine", "440"}))
        GTEST_SKIP() << "sox is needed";
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(tone.string()).loadFileAsData(bytes));
    ASSERT_GT(bytes.getSize(), 524288u);
    auto editor = make(&processor.gyreSide);
    processor.setMode(1);
    // The tick loads the GYRE page first; the greeting that follows is then that page's own.
    editor->timerCallback();
    views.last->inject("o.hello");
    const std::int32_t stateStamp = processor.stateStamp.load();
    views.last->inject("o.dropBegin", {1, "src", "a:tone.wav"});
    // Runs twice: a full chunk, then the rest, whose length std::min takes from the bytes still
    // left.
    for (size_t at = 0; at < bytes.getSize(); at += 524288) {
        const size_t n = std::min<size_t>(524288, bytes.getSize() - at);
        views.last->inject("o.dropChunk", {juce::Base64::toBase64(static_cast<const char*>(bytes.getData()) + at, n)});
    }
    clearScripts();
    views.last->inject("o.dropEnd");
    EXPECT_TRUE(scripts("window.GYR && GYR.toast(").empty()) << "a plain ok shows nothing";
    // The colon is dropped from "a:tone.wav", which leaves "atone.wav".
    const juce::File stored = PresetStore::dataFolder("samples").getChildFile("atone.wav");
    EXPECT_EQ(stored.getSize(), static_cast<juce::int64>(bytes.getSize()));
    {
        // The settings are read under the processor's lock. The inner scope releases it before the
        // next tick, as std::mutex is not recursive and the editor's calls into the processor may
        // need it.
        std::lock_guard<std::mutex> guard(processor.lock);
        const LayerSource& source = processor.gyreSettings.source[1];
        EXPECT_EQ(source.kind, 1);
        ASSERT_NE(source.sample, nullptr);
        // Frames and not single samples: 4 * 48000 = 192000, whatever the number of channels. The
        // 440 Hz tone is MIDI note 69, the root checked next.
        EXPECT_EQ(source.sample->frames(), 192000);
        EXPECT_EQ(source.root, 69.0f);
        EXPECT_TRUE(processor.gyreSettings.dirty);
    }
    // The whole drop counts as one change of state, and the next tick answers it with one full
    // state.
    EXPECT_EQ(processor.stateStamp.load(), stateStamp + 1);
    clearScripts();
    editor->timerCallback();
    EXPECT_EQ(scripts(state_prefix).size(), 1u);
}

// A real file whose encoded copy cannot be embedded: the layer takes it, the page is told it is
// kept by path, and the saved state brings it back from its folder.
TEST_F(EditorFixture, AFileTooLargeToEmbedIsKeptByPath) {
    const auto wide = scratch_path("wide-noise.wav");
    // 50 s of 24-bit stereo noise made at 96 kHz (not resampled to it, which would leave it easy
    // to compress, nor at a level that leaves the low bits zero): 27.5 MiB that neither FLAC
    // nor WAV can bring under the 24 MiB an embedded copy may take.
    if (!run_sox({"-r", "96000", "-c", "2", "-n", "-b", "24", wide.string(), "synth", "50", "whitenoise", "vol", "0.7"}))
        GTEST_SKIP() << "sox is needed";
    const juce::File file(wide.string());
    ASSERT_GT(file.getSize(), 25 * 1024 * 1024);
    auto editor = make(&processor.gyreSide);
    processor.setMode(1);
    editor->timerCallback();
    views.last->inject("o.hello");
    clearScripts();
    // Layer 7 does not exist, and the file ends up in source[2]: the index is brought into range
    // instead of the file being refused.
    editor->onSampleChosen(7, false, file);
    EXPECT_EQ(scripts("window.GYR && GYR.toast("),
              std::vector<juce::String>{"window.GYR && GYR.toast(\"wide-noise.wav (too large to embed in the project: kept by path)\")"});
    {
        std::lock_guard<std::mutex> guard(processor.lock);
        const LayerSource& source = processor.gyreSettings.source[2];
        ASSERT_NE(source.sample, nullptr);
        // 50 * 96000 = 4800000, so the sample keeps the rate of the file.
        EXPECT_EQ(source.sample->frames(), 4800000);
        EXPECT_TRUE(source.sample->embedded.isEmpty());
    }
    const auto block = state_of(processor);
    // Built from the iterators, so that zero bytes in the block do not cut the text short before
    // the search.
    const std::string text(block.begin(), block.end());
    EXPECT_EQ(text.find("embedded=\"1\""), std::string::npos);

    // A second processor shares only the saved block and the disk with the first. The noise file
    // must therefore stay in place until this one has loaded it, and is deleted as the last step.
    GorseboxProcessor second;
    second.assetWaitLimit = std::chrono::milliseconds(10);
    second.setStateInformation(block.data(), static_cast<int>(block.size()));
    EXPECT_TRUE(second.problems.isEmpty()) << second.problems.joinIntoString("; ");
    ASSERT_NE(second.gyreSettings.source[2].sample, nullptr) << "found again in the folder it was picked from";
    EXPECT_EQ(second.gyreSettings.source[2].sample->frames(), 4800000);
    EXPECT_TRUE(file.deleteFile());
}

TEST(DroppedAudio, NamesReuseAndSiblings) {
    // These tests have no fixture, so the folder is emptied here.
    clear_data_folder();
    const juce::File folder = PresetStore::dataFolder("samples");
    struct Row {
        const char* name;
        const char* stored;
    };
    // Slashes and colons are removed, not replaced: "../../x.wav" keeps its four dots and becomes
    // the plain name "....x.wav". Names that mean a folder, such as "..", fall back to
    // "dropped.wav".
    const Row rows[] = {{"", "dropped.wav"}, {".", "dropped.wav"}, {"..", "dropped.wav"}, {"a:b.wav", "ab.wav"},
                        {"../../x.wav", "....x.wav"}, {"kick.wav", "kick.wav"}};
    for (const Row& row : rows) {
        EXPECT_EQ(droppedFileName(row.name), row.stored) << row.name;
        juce::String error;
        // The closing zero is counted as well, so even the shortest name gives a block with
        // something to write.
        const juce::MemoryBlock bytes(row.name, std::strlen(row.name) + 1);
        const juce::File file = storeDroppedFile(folder, row.name, bytes, error);
        EXPECT_TRUE(error.isEmpty());
        // Only the folder is compared: several rows share the name "dropped.wav" with different
        // bytes, so the later ones are stored under a numbered name. What must hold is that no
        // name leads out of the folder.
        EXPECT_EQ(file.getParentDirectory(), folder) << row.name;
    }
    juce::String error;
    // Not created beforehand: storing the first file has to make the folder, and the numbering
    // starts without the files of the rows above.
    const juce::File fresh = folder.getChildFile("fresh");
    // All three have the same length, so whether a stored file can be reused has to be decided by
    // its content and not by its size.
    const juce::MemoryBlock one("one", 3), two("two", 3), three("333", 3);
    EXPECT_EQ(storeDroppedFile(fresh, "", one, error).getFileName(), "dropped.wav");
    EXPECT_EQ(storeDroppedFile(fresh, "", one, error).getFileName(), "dropped.wav") << "same bytes reused";
    EXPECT_EQ(storeDroppedFile(fresh, "", two, error).getFileName(), "dropped2.wav");
    EXPECT_EQ(storeDroppedFile(fresh, "", three, error).getFileName(), "dropped3.wav");
    // The first file was neither overwritten nor extended; the differing bytes went to the
    // sibling.
    EXPECT_EQ(fresh.getChildFile("dropped2.wav").loadFileAsString(), "two");
    // An empty block writes nothing; the loader then answers for a missing file.
    juce::File seen;
    // The loader is still called, with the path the file would have had, and its answer is
    // returned unchanged.
    const juce::String answer = loadDroppedAudio(folder, "empty.wav", {}, [&](const juce::File& f) {
        seen = f;
        return juce::String("not a WAV / AIFF / FLAC file: ") + f.getFileName();
    });
    EXPECT_EQ(answer, "not a WAV / AIFF / FLAC file: empty.wav");
    EXPECT_FALSE(seen.exists());
    // A folder that cannot be written.
    const juce::File blocked = folder.getChildFile("blocker");
    blocked.replaceWithText("file, not folder");
    const juce::String refused =
        loadDroppedAudio(blocked, "x.wav", one, [](const juce::File&) { return juce::String("ok"); });
    EXPECT_EQ(refused, "cannot write " + blocked.getChildFile("x.wav").getFullPathName());
}

TEST(PanelHelperNames, HostNamesAndLines) {
    struct Row {
        const char* path;
        const char* name;
    };
    // Only the last extension goes, so "a.b.c" gives "a.b", and a dot in a folder's name does not
    // count. When nothing usable is left, as with "***" or ".hidden", the name becomes "host".
    const Row rows[] = {{"/usr/bin/ardour7", "ardour7"},   {"/opt/Audio/Host.exe", "Host"},
                        {"/opt/My.Apps/host", "host"},     {"/x/a.b.c", "a.b"},
                        {"/x/***", "host"},                {"/x/  ", "host"},
                        {"", "host"},                      {"/x/.hidden", "host"}};
    for (const Row& row : rows) EXPECT_EQ(hostNameFromPath(row.path), row.name) << row.path;

    struct LineRow {
        const char* line;
        bool decoded;
    };
    // A ready line needs a nonzero number as plug, so 0 and the text "7" are refused. An event
    // needs the id qzm1, a text as op, and no other keys than op and a; a may be left out but must
    // otherwise be an array. 1e999999999999 is beyond the range of a double and is refused too.
    const LineRow lines[] = {
        {R"({"t":"ready","plug":4194311,"webkit":"2.50.6"})", true},
        {R"({"t":"ready","plug":0})", false},
        {R"({"t":"ready","plug":"7"})", false},
        {R"({"t":"fail","step":"display","code":0,"text":"cannot open the display"})", true},
        {R"({"t":"event","id":"qzm1","payload":{"op":"hello","a":[]}})", true},
        {R"({"t":"event","id":"qzm1","payload":{"op":"hello"}})", true},
        {R"({"t":"event","id":"other","payload":{"op":"hello","a":[]}})", false},
        {R"({"t":"event","id":"qzm1","payload":{"op":"hello","a":[],"x":1}})", false},
        {R"({"t":"event","id":"qzm1","payload":{"op":3,"a":[]}})", false},
        {R"({"t":"event","id":"qzm1","payload":{"op":"midi","a":{"0":1}}})", false},
        {R"({"t":"event","id":"qzm1","payload":[1]})", false},
        {R"({"t":"event","id":"qzm1","payload":{"op":"x","a":[1e999999999999]}})", false},
        {"not json", false},
        {R"({"t":"refused","what":"window","uri":"http://x/"})", true},
    };
    for (const LineRow& row : lines) EXPECT_EQ(decodeHelperLine(row.line).has_value(), row.decoded) << row.line;
    // The step is put before the text, so one string tells where the helper failed as well as why.
    const auto fail = decodeHelperLine(R"({"t":"fail","step":"display","code":5,"text":"no"})");
    EXPECT_EQ(fail->text, "display: no");
    EXPECT_EQ(fail->code, 5);
}

TEST(TestStatus, LinesEndInCrLf) {
    const juce::File file = scratchFile("status.txt");
    // Lines are appended, so what an earlier run left has to go first.
    file.deleteFile();
    appendTestStatusLine(file, "probe ok");
    appendTestStatusLine(file, juce::String::fromUTF8("loaded caf\xc3\xa9"));
    // Read as raw bytes, since a text reader could hide which line ends were written.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), juce::String::fromUTF8("probe ok\r\nloaded caf\xc3\xa9\r\n"));
}

namespace {

// A stand-in helper program written by the test (a shell script: only the plug-in never starts
// a shell).
juce::File helperScript(const char* name, const juce::String& body) {
    const juce::File file(scratch_path(name).string());
    // The last argument matters: JUCE writes "\r\n" by default, and the system would then look for
    // an interpreter named "/bin/sh\r". The two false arguments keep the file free of UTF-16 and
    // of a byte order mark, which would also spoil the first line.
    file.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission(true);
    return file;
}

// Sets DISPLAY for one scope, or removes it when given null. The variable belongs to the whole
// process, so these scopes must be nested, with the inner one ending first.
struct ScopedDisplay {
    explicit ScopedDisplay(const char* value) {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv. The optional tells a variable that was not set from one that was set but empty.
        if (const char* old = std::getenv("DISPLAY")) saved = old;
        if (value) setenv("DISPLAY", value, 1);
        else unsetenv("DISPLAY");
    }
    ~ScopedDisplay() {
        if (saved) setenv("DISPLAY", saved->c_str(), 1);
        else unsetenv("DISPLAY");
    }
    std::optional<std::string> saved;
};

}  // namespace

struct HelperStartFixture : EditorFixture {
    std::unique_ptr<GorseboxEditor> makeWith(const juce::File& helper) {
        // Uses the real helper view with the fixture's clock. The helper's path is captured by
        // value, since the editor keeps the factory for a later Retry.
        return std::make_unique<GorseboxEditor>(
            processor, [helper] { return makeHelperPanelView(helper); }, nullptr, [this] { return now; });
    }
    // Runs the timer until the editor leaves Probing (bounded: a hang guard, not a timing).
    void settle(GorseboxEditor& editor) {
        // The injected clock stands still here, so the editor's own time-out cannot end the wait;
        // only the helper's answer or its end can. After about 10 s the loop gives up and the
        // caller's next check fails.
        for (int i = 0; i < 2000 && editor.pageState == GorseboxEditor::Probing; ++i) {
            editor.timerCallback();
            juce::Thread::sleep(5);
        }
    }
};

TEST_F(HelperStartFixture, MissingHelperNoDisplaySilentAndEndedHelpers) {
    {
        // A file that does not exist is noticed during construction, so no tick is needed before
        // the state is checked.
        auto editor = makeWith(juce::File(scratch_path("no-such-helper").string()));
        EXPECT_EQ(editor->pageState, GorseboxEditor::Failed);
        EXPECT_TRUE(editor->messageLabel.getText().contains("(panel helper not found: "));
        EXPECT_TRUE(editor->messageLabel.getText().contains("\nError errno 2 (No such file or directory)\n"));
        EXPECT_TRUE(editor->messageLabel.getText().contains("\nPanel helper: not installed\n"));
    }
    // cat waits on its input and prints nothing, so this helper stays alive without ever
    // answering. exec puts it in the shell's place and leaves a single process.
    const juce::File silent = helperScript("silent-helper", "exec cat > /dev/null");
    {
        // With no display the start fails at once, before any waiting, even though the helper file
        // exists.
        ScopedDisplay display(nullptr);
        auto editor = makeWith(silent);
        EXPECT_EQ(editor->pageState, GorseboxEditor::Failed);
        EXPECT_EQ(status.back(), "fallback The panel helper could not start (no display). hr=0x00000000");
    }
    // The scripts never open a display, so the variable only has to be set. It is declared outside
    // the blocks and holds for all the cases that follow.
    ScopedDisplay display(":97");
    {
        auto editor = makeWith(silent);
        EXPECT_EQ(editor->pageState, GorseboxEditor::Probing);
        editor->timerCallback();  // the start's clock begins at the first poll
        // Again an exclusive limit: 20000 ms after the first poll the start is still pending, and
        // it fails at 20001.
        now += 20000;
        editor->timerCallback();
        EXPECT_EQ(editor->pageState, GorseboxEditor::Probing);
        now += 1;
        editor->timerCallback();
        EXPECT_EQ(editor->pageState, GorseboxEditor::Failed);
        // 110 is Linux's ETIMEDOUT and appears in the status line as 0x6E, since 6 * 16 + 14 =
        // 110.
        EXPECT_TRUE(editor->messageLabel.getText().contains(
            "The panel helper could not start (no answer from the panel helper (timed out)).\nError errno 110 "));
        EXPECT_EQ(status.back(), "fallback The panel helper could not start (no answer from the panel helper (timed "
                                 "out)). hr=0x0000006E");
    }
    {
        // The end of the process is found by polling, hence settle. Its exit status appears in the
        // text only; the code stays zero, as 3 is not an errno.
        auto editor = makeWith(helperScript("ending-helper", "exit 3"));
        settle(*editor);
        EXPECT_EQ(editor->pageState, GorseboxEditor::Failed);
        EXPECT_EQ(status.back(), "fallback The panel helper could not start (the panel helper ended (exit status: 3)). "
                                 "hr=0x00000000");
    }
    {
        // The script stays alive after its line, so the failure must come from the line that was
        // read and not from the helper ending.
        auto editor = makeWith(helperScript("failing-helper",
                                            "echo '{\"t\":\"fail\",\"step\":\"display\",\"code\":0,\"text\":\"cannot "
                                            "open the display\"}'; exec cat > /dev/null"));
        settle(*editor);
        EXPECT_EQ(status.back(),
                  "fallback The panel helper could not start (display: cannot open the display). hr=0x00000000");
    }
}

TEST_F(HelperStartFixture, HelperArgumentsAndProcessGroup) {
    ScopedDisplay display(":97");
    const juce::File out(scratch_path("helper-args.txt").string());
    // Removes the lines of an earlier run, which the loop below would otherwise accept at once.
    out.deleteFile();
    // Writes the four arguments, then field 5 of its stat entry, the process group, then its own
    // pid. cut counts spaces and field 2 is the program's name, so the script's name must not
    // contain one. exec keeps the pid, so the number written still names the running cat.
    const juce::File helper = helperScript(
        "recording-helper", "{ printf '%s\\n' \"$@\"; cut -d' ' -f5 /proc/$$/stat; echo $$; } > '" +
                                out.getFullPathName() + "'; exec cat > /dev/null");
    auto editor = makeWith(helper);
    // Until the script has written all six lines (a hang guard, not a timing).
    juce::StringArray lines;
    for (int i = 0; i < 2000 && lines.size() < 6; ++i) {
        juce::Thread::sleep(5);
        lines.clear();
        lines.addLines(out.loadFileAsString());
        lines.removeEmptyStrings();
    }
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "--data-dir");
    EXPECT_EQ(lines[1], editor->webViewFolder.getFullPathName());
    EXPECT_TRUE(editor->webViewFolder.isDirectory());
    EXPECT_EQ(lines[2], "--parent");
    // The parent is the process that holds the editor, here the test program itself.
    EXPECT_EQ(lines[3], juce::String(static_cast<int>(::getpid())));
    // A process whose group number equals its own pid is the leader of that group.
    EXPECT_EQ(lines[4], lines[5]) << "the helper leads a process group of its own";
    const int pid = lines[5].getIntValue();
    editor.reset();
    // Signal 0 sends nothing and only asks whether the pid exists. An ended child that nobody has
    // waited for still exists, so the editor's destructor must also have collected the helper
    // before it returned.
    EXPECT_NE(::kill(pid, 0), 0) << "the editor ended its helper";
}

}  // namespace panel_editor_test
