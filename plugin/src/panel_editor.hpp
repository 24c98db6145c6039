#pragma once
// GorseboxEditor: the plug-in's editor. It starts the panel view (the helper), shows the page of
// the current mode, keeps page and processor in step on a 33 ms timer, runs the page's
// operations, and shows a failure text with a Retry button when the panel cannot open. The
// sound is never touched by any of it. Everything runs on the message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gyre_panel_port.hpp"
#include "panel_view.hpp"
#include "processor.hpp"

namespace fernhollow {

class GorseboxEditor : public juce::AudioProcessorEditor, private juce::Timer {
public:
    enum PageState { Probing = 0, Loading = 1, Answered = 2, Failed = 3 };

    static constexpr std::uint32_t page_timeout_ms = 20000;
    static constexpr size_t drop_limit_bytes = 268435456;
    static constexpr std::int64_t pick_limit_bytes = 4194304;

    // `views` makes each attempt's view (the helper by default); `gyre` is the processor's GYRE
    // side, or null; `clock` is the millisecond clock (the framework's by default).
    GorseboxEditor(GorseboxProcessor& processor, PanelViewFactory views, GyrePanelPort* gyre = nullptr,
                   std::function<std::uint32_t()> clock = {});
    explicit GorseboxEditor(GorseboxProcessor& processor);
    ~GorseboxEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void startPanel();
    void onProbeResult(bool ok, const juce::String& text, int code);
    void showFailure(const juce::String& message, int code);
    void testStatus(const juce::String& line);

    // The init script: "window.QZHostInit = " + {"state","presets","status"} + ";\n".
    juce::String initScript();
    void loadPage();
    void runScript(const juce::String& script);
    static juce::String jsonQuote(const juce::String& text);

    // The timer's work, callable by tests.
    void timerCallback() override;
    void pushRestore();
    void pushGyreState();
    void pushPresets();

    void handlePanelEvent(const juce::var& payload);
    void handleGyreOp(const juce::String& op, const juce::Array<juce::var>& a);
    void pickNmsv();
    void onNmsvChosen(const juce::File& file);
    void pickSample(int layer, bool impulse);
    void onSampleChosen(int layer, bool impulse, const juce::File& file);
    // The toasts of a loader's answer on the GYRE page.
    void showLoadAnswer(const juce::String& fileName, const juce::String& answer);

    // State, public for tests.
    int pageState = Probing;
    std::uint32_t pageStartMs = 0;
    int attempt = 0;
    juce::File webViewFolder;
    juce::Label messageLabel;
    juce::TextButton retryButton{"Retry"};
    std::unique_ptr<PanelView> view;
    std::int32_t seenPatchStamp = 0;
    int tick = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::int32_t seenModeStamp = -1;
    bool gyrePageLive = false;
    std::int32_t seenStateStamp = 0;
    std::int32_t seenBuildsDone = 0;
    std::vector<float> sentHostValues;
    juce::MemoryBlock dropData;
    juce::String dropName;
    int dropLayer = 0;
    bool dropImpulse = false;
    // Where test-status lines go: nowhere in the shipped plug-in; in builds with the test hook,
    // to the file FERNHOLLOW_TEST_STATUS names; tests may set their own.
    static std::function<void(const juce::String&)>& testStatusHook();

    bool hasBrowser() const { return view != nullptr && (pageState == Loading || pageState == Answered); }

private:
    void dropView();
    std::int32_t currentModeStamp() const;

    GorseboxProcessor& processor;
    PanelViewFactory viewFactory;
    GyrePanelPort* gyrePort;
    std::function<std::uint32_t()> clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GorseboxEditor)
};

// Appends line + CR LF to the file as UTF-8 (created when missing); failures are ignored.
void appendTestStatusLine(const juce::File& file, const juce::String& line);

}  // namespace fernhollow
