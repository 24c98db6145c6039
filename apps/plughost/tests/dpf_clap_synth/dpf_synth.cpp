// The DPF probe instrument's few lines: while a note is held, both outputs carry its velocity / 127,
// from the note's frame on; a "Volume" parameter scales it.
#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class DpfSynth : public Plugin {
public:
    DpfSynth() : Plugin(1, 0, 0) {}

protected:
    const char* getLabel() const override { return "DpfSynth"; }
    const char* getMaker() const override { return "Tunvale Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('D', 'p', 'S', 'y'); }

    void initParameter(uint32_t, Parameter& parameter) override {
        parameter.hints = kParameterIsAutomatable;
        parameter.name = "Volume";
        parameter.symbol = "volume";
        parameter.ranges.min = 0.0f;
        parameter.ranges.max = 2.0f;
        parameter.ranges.def = 1.0f;
    }
    float getParameterValue(uint32_t) const override { return volume_; }
    void setParameterValue(uint32_t, float value) override { volume_ = value; }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t count) override {
        uint32_t at = 0;
        for (uint32_t e = 0; e <= count; ++e) {
            const uint32_t until = e < count ? (events[e].frame < frames ? events[e].frame : frames) : frames;
            for (; at < until; ++at) outputs[0][at] = outputs[1][at] = level_ * volume_;
            if (e == count || events[e].size > 3) continue;
            const uint8_t kind = events[e].data[0] & 0xF0;
            if (kind == 0x90 && events[e].data[2] > 0) {
                key_ = events[e].data[1];
                level_ = events[e].data[2] / 127.0f;
            } else if ((kind == 0x80 || kind == 0x90) && events[e].data[1] == key_) {
                level_ = 0.0f;
            }
        }
    }

private:
    float volume_ = 1.0f;
    float level_ = 0.0f;
    uint8_t key_ = 0;
};

Plugin* createPlugin() { return new DpfSynth(); }

END_NAMESPACE_DISTRHO
