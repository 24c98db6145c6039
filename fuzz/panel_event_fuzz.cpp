// The editor's reader of the panel helper's lines and its routing of page events: each input is
// lines from the helper; decoded events go through the editor's handler (CINDERA operations, the
// GYRE operations on the processor's own GYRE side, dropped-file chunks and the stored drops)
// against a processor whose data folder is a temporary one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panel_editor.hpp"
#include "scratch_home.hpp"

namespace {

using namespace fernhollow;

class QuietView : public PanelView {
public:
    void start(const juce::File&, StartCallback done) override { done(true, {}, 0); }
    void setInitScript(const juce::String&) override {}
    void load(const juce::String&) override {}
    void evaluate(const juce::String& script) override { scripts += static_cast<size_t>(script.length()); }
    void poll(std::uint32_t) override {}
    juce::Component* component() override { return &area; }
    juce::String runtimeVersion() const override { return "test"; }
    juce::Component area;
    size_t scripts = 0;
};

struct World {
    World() {
        (void)ortle::fuzz::scratch_home("panel_event_fuzz");
        processor = std::make_unique<GorseboxProcessor>();
        editor = std::make_unique<GorseboxEditor>(*processor, [] { return std::make_unique<QuietView>(); },
                                                  &processor->gyreSide);
    }
    // The presets and dropped files of the run go with the scratch home when the run ends.
    ~World() {
        editor.reset();
        processor.reset();
    }
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<GorseboxProcessor> processor;
    std::unique_ptr<GorseboxEditor> editor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto decoded = decodeHelperBytes(line);
        if (!decoded || decoded->kind != HelperLine::Kind::event) continue;
        // The choosers open windows; everything else runs.
        const juce::String op = decoded->payload.getProperty("op", {}).toString();
        if (op == "pick" || op == "o.pick") continue;
        world.editor->handlePanelEvent(decoded->payload);
        world.editor->timerCallback();
    }
    return 0;
}
