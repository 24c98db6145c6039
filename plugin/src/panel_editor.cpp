/*
 * Drives one panel view through start, page load, answer or failure, and feeds the shown page by
 * script. startPanel() builds and starts a view, onProbeResult() puts it on screen and loads the
 * page, and the page's greeting, handled in handlePanelEvent(), marks it answered. timerCallback()
 * compares remembered stamps and values with the processor and the GYRE port and sends what
 * changed. Failures on this path end in showFailure(), which drops the view and leaves Retry to
 * call startPanel() again. Through hasBrowser(), pageState and the view pointer together decide
 * whether scripts may go out.
 */
#include "panel_editor.hpp"

#include "json_writer.hpp"
#include "preset_store.hpp"

namespace fernhollow {

namespace {

constexpr juce::uint32 background_colour = 0xFF141312;
constexpr juce::uint32 opening_colour = 0xFF8A8175;
constexpr juce::uint32 text_colour = 0xFFF3E9D2;
constexpr juce::uint32 button_colour = 0xFFC8642A;

// The cast to unsigned keeps a negative code at eight digits: 2 gives 00000002 and -1 gives
// FFFFFFFF.
juce::String hex8(int code) {
    return juce::String::toHexString(static_cast<juce::uint32>(code)).paddedLeft('0', 8).toUpperCase();
}

}  // namespace

void appendTestStatusLine(const juce::File& file, const juce::String& line) {
    juce::FileOutputStream out(file);
    if (!out.openedOk()) return;
    out.writeText(line + "\n", false, false, "\r\n");
}

GorseboxEditor::GorseboxEditor(GorseboxProcessor& p)
    : GorseboxEditor(p, [] { return makeHelperPanelView(panelHelperFile()); }, &p.gyreSide) {}

GorseboxEditor::GorseboxEditor(GorseboxProcessor& p, PanelViewFactory views, GyrePanelPort* gyre,
                               std::function<std::uint32_t()> clockFunction)
    : juce::AudioProcessorEditor(p),
      processor(p),
      viewFactory(std::move(views)),
      gyrePort(gyre),
      clock(clockFunction ? std::move(clockFunction) : [] { return juce::Time::getMillisecondCounter(); }) {
    seenPatchStamp = processor.patchStamp.load();
    messageLabel.setJustificationType(juce::Justification::centred);
    messageLabel.setColour(juce::Label::textColourId, juce::Colour(text_colour));
    messageLabel.setFont(juce::Font(17.0f));
    addChildComponent(messageLabel);
    retryButton.setColour(juce::TextButton::buttonColourId, juce::Colour(button_colour));
    retryButton.setColour(juce::TextButton::textColourOffId, juce::Colour(text_colour));
    retryButton.onClick = [this] { startPanel(); };
    addChildComponent(retryButton);

    setResizable(true, true);
    setResizeLimits(720, 450, 3840, 2400);
    // The three sizes around this line share the ratio 1.6 (720 by 450, 1440 by 900, 3840 by
    // 2400), so a change to one must keep it.
    if (auto* constrainer = getConstrainer()) constrainer->setFixedAspectRatio(1.6);
    // setSize() calls resized() at once, while view is still null; hasBrowser() keeps that call
    // off the view.
    setSize(1440, 900);

    webViewFolder = panelDataFolder();
    testStatus("folder " + webViewFolder.getFullPathName());
    startPanel();
    startTimer(33);
}

// The timer stops first, so no tick reaches an editor that is being taken apart. Clearing the weak
// reference turns a late start callback into a no-op.
GorseboxEditor::~GorseboxEditor() {
    stopTimer();
    masterReference.clear();
    fileChooser.reset();
    dropView();
}

std::int32_t GorseboxEditor::currentModeStamp() const { return gyrePort ? gyrePort->modeStamp() : 0; }

// The component belongs to the view, so it must leave the child list before the view is destroyed.
void GorseboxEditor::dropView() {
    if (view == nullptr) return;
    if (auto* c = view->component()) removeChildComponent(c);
    view.reset();
}

void GorseboxEditor::startPanel() {
    dropView();
    messageLabel.setVisible(false);
    retryButton.setVisible(false);
    pageState = Probing;
    ++attempt;
    repaint();
    view = viewFactory ? viewFactory() : nullptr;
    if (view == nullptr) {
        onProbeResult(false, "no panel view", 0);
        return;
    }
    view->onPageEvent = [this](const juce::var& payload) { handlePanelEvent(payload); };
    // A helper that ends before the page is loading is reported through the start callback, so
    // only the two later states react here.
    view->onEnded = [this](const juce::String& text, int code) {
        if (pageState == Loading || pageState == Answered) showFailure("The panel helper ended (" + text + ").", code);
    };
    // The answer may come many ticks later, or from inside start() when that fails at once. The
    // weak reference covers a destroyed editor and the number covers a newer attempt: an answer
    // for attempt 1 is ignored once Retry has made attempt 2.
    juce::WeakReference<GorseboxEditor> weak(this);
    const int thisAttempt = attempt;
    view->start(webViewFolder, [weak, thisAttempt](bool ok, const juce::String& text, int code) {
        GorseboxEditor* editor = weak.get();
        if (editor == nullptr || editor->attempt != thisAttempt) return;
        editor->onProbeResult(ok, text, code);
    });
}

void GorseboxEditor::onProbeResult(bool ok, const juce::String& text, int code) {
    if (!ok) {
        showFailure("The panel helper could not start (" + text + ").", code);
        return;
    }
    testStatus("probe ok");
    view->setInitScript(initScript());
    if (auto* c = view->component()) {
        addAndMakeVisible(c);
        c->toBack();
    }
    // The state must be Loading before the next calls, because resized() and loadPage() leave the
    // view alone unless hasBrowser() holds.
    pageState = Loading;
    pageStartMs = clock();
    resized();
    loadPage();
}

void GorseboxEditor::showFailure(const juce::String& message, int code) {
    // Asked before dropView(), since the version comes from the view that is about to go.
    const juce::String runtime = view != nullptr ? view->runtimeVersion() : juce::String();
    dropView();
    pageState = Failed;
    // Code 0 stands for no error number, so the line is then left out of the text.
    const juce::String codeLine = code != 0 ? "Error " + describeCode(code) + "\n" : juce::String();
    const juce::String text = "The Fernhollow panel could not open.\n\n" + message + "\n" + codeLine +
                              "\nPanel helper: " + (runtime.isEmpty() ? juce::String("not installed") : runtime) +
                              "\nData folder: " + webViewFolder.getFullPathName() +
                              "\n\nThe sound keeps playing; parameters can still be automated from the host." +
                              "\nClose other programs that show this panel, or press Retry.";
    messageLabel.setText(text, juce::dontSendNotification);
    messageLabel.setVisible(true);
    retryButton.setVisible(true);
    testStatus("fallback " + message + " hr=0x" + hex8(code));
    resized();
    repaint();
}

std::function<void(const juce::String&)>& GorseboxEditor::testStatusHook() {
#ifdef FERNHOLLOW_TEST_STATUS_HOOK
    // Test builds only: the environment names a file that receives the start-up events.
    static std::function<void(const juce::String&)> hook = [](const juce::String& line) {
        const juce::String path = juce::SystemStats::getEnvironmentVariable("FERNHOLLOW_TEST_STATUS", {});
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path)) appendTestStatusLine(juce::File(path), line);
    };
#else
    static std::function<void(const juce::String&)> hook;
#endif
    return hook;
}

void GorseboxEditor::testStatus(const juce::String& line) {
    if (auto& hook = testStatusHook()) hook(line);
}

void GorseboxEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(background_colour));
    if (pageState == Probing || (pageState == Loading && view == nullptr)) {
        g.setColour(juce::Colour(opening_colour));
        g.setFont(juce::Font(16.0f));
        g.drawText("FERNHOLLOW  -  opening the panel ...", 0, 0, getWidth(), getHeight(),
                   juce::Justification::centred, true);
    }
}

void GorseboxEditor::resized() {
    const int w = getWidth();
    const int h = getHeight();
    if (hasBrowser())
        if (auto* c = view->component()) c->setBounds(0, 0, w, h);
    // Label and button share a centred area with an eighth of the width and a fifth of the height
    // as margins. At 1440 by 900 the area is 1080 by 540 at (180, 180); its lowest 44 pixels hold
    // the button at (640, 678), and the label gets the 496 above.
    const int x0 = w / 8;
    const int y0 = h / 5;
    const int aw = std::max(0, w - 2 * (w / 8));
    const int ah = std::max(0, h - 2 * (h / 5));
    const int s = std::min(ah, 44);
    retryButton.setBounds(x0 + (aw - 160) / 2, y0 + (ah - s) + (s - 40) / 2, 160, 40);
    messageLabel.setBounds(x0, y0, aw, ah - s);
}

juce::String GorseboxEditor::jsonQuote(const juce::String& text) { return toJson(juce::var(text)); }

juce::String GorseboxEditor::initScript() {
    // The var built from this pointer takes over the reference-counted object, so there is no
    // delete.
    auto* object = new juce::DynamicObject();
    object->setProperty("state", processor.panelRestoreState());
    object->setProperty("presets", PresetStore::listPresets());
    object->setProperty("status", processor.panelStatus());
    return "window.QZHostInit = " + toJson(juce::var(object)) + ";\n";
}

void GorseboxEditor::loadPage() {
    // The stamp is read before the mode: if both change in between, the next tick sees a different
    // stamp and loads again.
    seenModeStamp = currentModeStamp();
    gyrePageLive = false;
    if (!hasBrowser()) return;
    view->load(processor.mode.load() == 1 ? "gyre.html" : "");
}

void GorseboxEditor::runScript(const juce::String& script) {
    if (hasBrowser()) view->evaluate(script);
}

void GorseboxEditor::timerCallback() {
    // poll() can run callbacks that drop the view, so hasBrowser() is asked again before the view
    // is used.
    if (view != nullptr) view->poll(clock());
    if (!hasBrowser()) return;
    // Unsigned subtraction stays right when the millisecond counter wraps: a start at 4294967290
    // and a clock of 10 give 16 ms.
    if (pageState == Loading && static_cast<std::uint32_t>(clock() - pageStartMs) > page_timeout_ms) {
        showFailure("The panel page did not answer within 20 s (the panel helper started, but no page arrived).", 0);
        return;
    }
    if (currentModeStamp() != seenModeStamp) {
        loadPage();
        return;
    }
    if (gyrePageLive) {
        if (gyrePort == nullptr) return;
        // A new state stamp sends the whole state and renews the remembered values and build
        // count, so the smaller updates are skipped on that tick.
        if (gyrePort->stateStamp() != seenStateStamp) {
            pushGyreState();
        } else {
            const juce::var delta = gyrePort->changedHostValues(sentHostValues);
            if (!delta.isVoid()) runScript("window.GYR && GYR.values(" + toJson(delta) + ")");
            const std::int32_t built = gyrePort->buildsDone();
            if (built != seenBuildsDone) {
                seenBuildsDone = built;
                juce::Array<juce::var> views;
                for (int layer = 0; layer < 3; ++layer) views.add(gyrePort->buildLayerView(layer));
                runScript("window.GYR && GYR.views(" + toJson(views) + ")");
            }
        }
        runScript("window.GYR && GYR.meter(" + toJson(gyrePort->buildGyreMeter()) + ")");
        return;
    }
    const std::int32_t stamp = processor.patchStamp.load();
    if (stamp != seenPatchStamp) {
        seenPatchStamp = stamp;
        pushRestore();
    } else {
        bool changed = false;
        std::int32_t serial = 0;
        juce::String base64;
        {
            std::lock_guard<std::mutex> guard(processor.lock);
            for (int row = 0; row < cindera_param_count; ++row) {
                const auto& param = cinderaHostParams[static_cast<size_t>(row)];
                // The comparison uses the patch's own 16-bit value, so a host movement that
                // converts to the same number sends nothing.
                const std::int16_t n = patchValueFromHost(param, processor.cinderaParams[static_cast<size_t>(row)]->get());
                std::int16_t& field = param.fieldOf(processor.currentPatch);
                if (field != n) {
                    field = n;
                    changed = true;
                }
            }
            // One pass raises the serial once, however many fields changed. panelPatch is set
            // under the same lock, so it matches the image made for the page.
            if (changed) {
                serial = ++processor.patchSerial;
                processor.panelPatch = processor.currentPatch;
                std::uint8_t image[2048];
                const size_t size = qze_preset_write(&processor.currentPatch, image, sizeof image);
                base64 = juce::Base64::toBase64(image, size);
            }
        }
        // Sent after the lock is released, so handing the script to the view does not lengthen the
        // time it is held. The window.QZHost test makes the script do nothing on a page without
        // that object.
        if (changed) runScript("window.QZHost && QZHost.patch(" + jsonQuote(base64) + "," + juce::String(serial) + ")");
    }
    if (++tick % 3 == 0) runScript("window.QZHost && QZHost.status(" + toJson(processor.panelStatus()) + ")");
}

void GorseboxEditor::pushRestore() {
    runScript("window.QZHost && QZHost.restore(" + toJson(processor.panelRestoreState()) + ")");
}

void GorseboxEditor::pushGyreState() {
    if (gyrePort == nullptr) return;
    // Both counters are read before the state is built, so a change during the build shows up as a
    // difference on the next tick.
    seenStateStamp = gyrePort->stateStamp();
    seenBuildsDone = gyrePort->buildsDone();
    sentHostValues.clear();
    (void)gyrePort->changedHostValues(sentHostValues);
    runScript("window.GYR && GYR.state(" + toJson(gyrePort->buildGyreState()) + ")");
}

void GorseboxEditor::pushPresets() {
    runScript("window.QZHost && QZHost.presets(" + toJson(PresetStore::listPresets()) + ")");
}

}  // namespace fernhollow
