// The DPF probe effect's few lines: a gain parameter in dB, a read-only level, two programs and
// one state key. The wrapper around it is Debian's DPF (DistrhoPluginMain.cpp).
#include <algorithm>
#include <cmath>

#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class DpfProbe : public Plugin {
public:
    DpfProbe() : Plugin(2, 2, 1) {}

protected:
    const char* getLabel() const override { return "DpfProbe"; }
    const char* getMaker() const override { return "Tunvale Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('D', 'p', 'P', 'r'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        if (input && index >= 2) {
            port.hints = kAudioPortIsSidechain;
            port.name = index == 2 ? "Sidechain Left" : "Sidechain Right";
            port.symbol = index == 2 ? "sc_left" : "sc_right";
            return;
        }
        port.groupId = kPortGroupStereo;
        Plugin::initAudioPort(input, index, port);
    }

    void initParameter(uint32_t index, Parameter& parameter) override {
        if (index == 0) {
            parameter.hints = kParameterIsAutomatable;
            parameter.name = "Gain";
            parameter.symbol = "gain";
            parameter.unit = "dB";
            parameter.ranges.min = -24.0f;
            parameter.ranges.max = 24.0f;
            parameter.ranges.def = 0.0f;
        } else {
            parameter.hints = kParameterIsOutput;
            parameter.name = "Level";
            parameter.symbol = "level";
            parameter.ranges.min = 0.0f;
            parameter.ranges.max = 1.0f;
            parameter.ranges.def = 0.0f;
        }
    }

    void initProgramName(uint32_t index, String& name) override { name = index == 0 ? "Unity" : "Boost"; }
    void loadProgram(uint32_t index) override { gain_ = index == 0 ? 0.0f : 6.0f; }

    void initState(uint32_t, State& state) override {
        state.key = "note";
        state.defaultValue = "";
        state.label = "Note";
    }
    String getState(const char*) const override { return note_; }
    void setState(const char*, const char* value) override { note_ = value; }

    float getParameterValue(uint32_t index) const override { return index == 0 ? gain_ : level_; }
    void setParameterValue(uint32_t index, float value) override {
        if (index == 0) gain_ = value;
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override {
        const float factor = std::pow(10.0f, gain_ / 20.0f);
        float peak = 0.0f;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            for (uint32_t i = 0; i < frames; ++i) {
                outputs[channel][i] = inputs[channel][i] * factor;
                peak = std::max(peak, std::fabs(outputs[channel][i]));
            }
        }
        level_ = peak;
    }

private:
    float gain_ = 0.0f;
    float level_ = 0.0f;
    String note_;
};

Plugin* createPlugin() { return new DpfProbe(); }

END_NAMESPACE_DISTRHO
