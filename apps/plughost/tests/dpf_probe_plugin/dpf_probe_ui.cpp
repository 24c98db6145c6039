// The split variant's interface: external, never shown; it only follows the parameters.
#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class DpfProbeUI : public UI {
public:
    DpfProbeUI() : UI(200, 100) {}

protected:
    void parameterChanged(uint32_t, float) override {}
    void programLoaded(uint32_t) override {}
    void stateChanged(const char*, const char*) override {}
};

UI* createUI() { return new DpfProbeUI(); }

END_NAMESPACE_DISTRHO
