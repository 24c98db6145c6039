#pragma once
// A recording panel view for the editor's tests: it records the init scripts, page loads and
// evaluated scripts, answers its start when the test says so, and injects page events.

#include <memory>
#include <vector>

#include "gyre_panel_port.hpp"
#include "panel_view.hpp"

namespace fernhollow_test {

struct FakeViewLog {
    std::vector<juce::String> initScripts;
    std::vector<juce::String> loads;
    std::vector<juce::String> scripts;
    int starts = 0;
    // Scripts evaluated that begin with `prefix`.
    std::vector<juce::String> scriptsStartingWith(const juce::String& prefix) const;
};

class FakePanelView : public fernhollow::PanelView {
public:
    explicit FakePanelView(std::shared_ptr<FakeViewLog> log) : log(std::move(log)) {}
    void start(const juce::File& dataFolder, StartCallback done) override;
    void setInitScript(const juce::String& script) override { log->initScripts.push_back(script); }
    void load(const juce::String& page) override { log->loads.push_back(page); }
    void evaluate(const juce::String& script) override { log->scripts.push_back(script); }
    void poll(std::uint32_t) override {}
    juce::Component* component() override { return &area; }
    juce::String runtimeVersion() const override { return "WebKitGTK 9.9.9"; }
    // Sends the page event {op, a}.
    void inject(const juce::String& op, const juce::Array<juce::var>& a = {});

    std::shared_ptr<FakeViewLog> log;
    StartCallback pending;
    juce::Component area;
    // When set, start answers at once with these.
    bool answerAtOnce = true;
    bool answerOk = true;
};

// A factory that makes fake views sharing one log; `last` is the newest view.
struct FakeViews {
    std::shared_ptr<FakeViewLog> log = std::make_shared<FakeViewLog>();
    FakePanelView* last = nullptr;
    bool answerAtOnce = true;
    bool answerOk = true;
    fernhollow::PanelViewFactory factory();
};

// A recording GYRE side with settable stamps and documents.
struct FakeGyrePort : fernhollow::GyrePanelPort {
    std::int32_t mode = 0, stamp = 0, builds = 0, modeStampValue = 0;
    std::vector<float> hostValues{0.25f, 0.5f};
    std::vector<bool> modeCalls;
    std::vector<juce::String> ops;
    std::vector<juce::int64> loadedSizes;
    std::vector<juce::String> loadedNames;
    juce::String loadAnswer = "ok";
    juce::var opAnswer;
    std::vector<std::array<int, 3>> midi;

    std::int32_t modeStamp() const override { return modeStampValue; }
    void setMode(bool gyre) override { modeCalls.push_back(gyre); }
    std::int32_t stateStamp() const override { return stamp; }
    std::int32_t buildsDone() const override { return builds; }
    juce::var buildGyreState() override { return juce::var("STATE"); }
    juce::var changedHostValues(std::vector<float>& sent) override;
    juce::var buildLayerView(int layer) override { return juce::var(layer); }
    juce::var buildGyreMeter() override { return juce::var("METER"); }
    juce::var gyreOp(const juce::String& op, const juce::Array<juce::var>&) override {
        ops.push_back(op);
        return opAnswer;
    }
    juce::String loadLayerFile(int, bool, const juce::File& file) override {
        loadedSizes.push_back(file.getSize());
        loadedNames.push_back(file.getFileName());
        return loadAnswer;
    }
    void pushGyreMidi(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) override { midi.push_back({s, d1, d2}); }
};

}  // namespace fernhollow_test
