#pragma once
// The view that shows the panel page inside the editor. Two back ends: the panel helper (a
// WebKitGTK program of the plug-in's own, started beside the host and embedded through XEmbed),
// and the tests' fake. Everything runs on the message thread; the helper is polled on the
// editor's timer, so the message thread never waits for it.

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace fernhollow {

class PanelView {
public:
    // The start's answer: ok, or the failing step's text and its code (an errno value, or 0).
    using StartCallback = std::function<void(bool ok, const juce::String& text, int code)>;
    virtual ~PanelView() = default;

    // Starts the view with its data folder; `done` is called once, from start itself (early
    // failures) or from a later poll.
    virtual void start(const juce::File& dataFolder, StartCallback done) = 0;
    // The script run first in every document from now on ("window.QZHostInit = …;").
    virtual void setInitScript(const juce::String& script) = 0;
    // Navigates to a page file ("" for index.html, "gyre.html").
    virtual void load(const juce::String& page) = 0;
    // Evaluates a script in the current page; no answer comes back.
    virtual void evaluate(const juce::String& script) = 0;
    // Reads what the view has to say; `nowMs` is the editor's millisecond clock.
    virtual void poll(std::uint32_t nowMs) = 0;
    // The component that shows the page, once started; null before.
    virtual juce::Component* component() = 0;
    // "WebKitGTK 2.50.6", or empty when the view's runtime is not installed.
    virtual juce::String runtimeVersion() const = 0;

    // A page event's payload ("qzm1" events only).
    std::function<void(const juce::var& payload)> onPageEvent;
    // The view ended after it had started (the helper process ended).
    std::function<void(const juce::String& text, int code)> onEnded;
};

using PanelViewFactory = std::function<std::unique_ptr<PanelView>()>;

// One line from the helper, decoded.
struct HelperLine {
    enum class Kind { ready, fail, event, refused };
    Kind kind;
    juce::String text;        // fail: step and text; refused: what
    int code = 0;             // fail: code
    std::uint64_t plug = 0;   // ready: the plug window
    juce::String webkit;      // ready: WebKitGTK's version
    juce::var payload;        // event: {op, a} (only payloads of that form are kept)
};

// Decodes one helper line; none for lines that are not the helper's, events of other ids, and
// event payloads other than an object {op: text, a: array} (`a` may be missing).
std::optional<HelperLine> decodeHelperLine(const juce::String& line);
// A helper line as its bytes arrive (without the newline): none when it holds a 0 byte or is not
// UTF-8 (the framework's text would end at the 0 or misread the sequence), else decodeHelperLine.
std::optional<HelperLine> decodeHelperBytes(std::string_view line);

// The panel helper back end: `helperPath` is the program (beside the plug-in's module).
std::unique_ptr<PanelView> makeHelperPanelView(const juce::File& helperPath, std::uint32_t startTimeoutMs = 20000);

// The helper beside the plug-in's module (found through the module's own address).
juce::File panelHelperFile();
// The host program's name from /proc/self/exe: after the last "/", cut at the last ".",
// made a legal file name and trimmed; "host" when nothing is left.
juce::String hostExecutableName();
juce::String hostNameFromPath(const juce::String& executablePath);
// <data home>/Fernhollow/WebKit/<host name>.
juce::File panelDataFolder();
// The code line's text for an errno value: "errno 2 (No such file or directory)".
juce::String describeCode(int code);

}  // namespace fernhollow
