/*
 * Carries out the page's operations by changing the settings under their lock and then passing the
 * change on through the target. gyreOp picks the operation by name, reads its arguments leniently
 * and ends most edits with Closing, which publishes the settings and sets the edited mark. Values
 * that have a host parameter go through that parameter, the others straight into the settings. The
 * settings mutex is not recursive, so each locked block must end before a call that takes the lock
 * again.
 */
#include "gyre_ops.hpp"

#include <algorithm>
#include <cmath>

#include "gyre_factory.hpp"
#include "gyre_params.hpp"
#include "gyre_presets.hpp"
#include "gyre_values.hpp"
#include "layer_samples.hpp"
#include "preset_store.hpp"
#include "qze.h"

namespace fernhollow {

namespace {

// The target number of the "gyre_motion" row in the host parameter table.
constexpr int motion_switch = 1013;

// A missing argument reads as a void value, so an operation called with too few arguments gets
// zero, false or an empty text instead of reading past the array.
juce::var arg(const juce::Array<juce::var>& a, int i) { return i < a.size() ? a[i] : juce::var(); }
// An integer argument: a number truncated toward zero (saturating beyond the 32-bit range), a
// text parsed, true 1, anything else 0.
int intArg(const juce::Array<juce::var>& a, int i) { return toInt(arg(a, i)); }
double numberArg(const juce::Array<juce::var>& a, int i) { return static_cast<double>(arg(a, i)); }
bool boolArg(const juce::Array<juce::var>& a, int i) { return static_cast<bool>(arg(a, i)); }
juce::String textArg(const juce::Array<juce::var>& a, int i) { return arg(a, i).toString(); }

// The order of the arguments to std::min matters: NaN fails both comparisons and comes out as 1.
float clampUnit(double v) { return v < -1.0 ? -1.0f : static_cast<float>(std::min(1.0, v)); }

// The closing steps.
struct Closing {
    GyreOpTarget& target;
    // Takes the lock itself, so it must not be called from a block that already holds it.
    void markEdited() {
        std::lock_guard<std::mutex> guard(target.settingsLock());
        target.settings().dirty = true;
    }
    void publishAndMark() {
        target.publishGyreSettings();
        markEdited();
    }
};

// Converts the plain value back to the host's 0..1 scale. A core parameter without a host row is
// ignored, so o.set checks for a row before it comes here.
void setHostForCore(GyreOpTarget& target, int coreIndex, double plain) {
    const int row = findHostParamByCore(coreIndex);
    if (row < 0) return;
    const auto& param = gyreHostParams()[static_cast<size_t>(row)];
    target.setGyreHostValue(row, normalisedFromPlain(param, static_cast<float>(plain)));
}

void setMotionSwitch(GyreOpTarget& target, bool on) {
    const int row = findHostParamBySpecial(motion_switch);
    if (row >= 0) target.setGyreHostValue(row, on ? 1.0f : 0.0f);
}

// "o.motion" and "o.park": stopping remembers the running path, starting resumes it.
void motion(GyreOpTarget& target, bool on) {
    {
        // The lock ends with this block, before setMotionSwitch calls the target without it.
        std::lock_guard<std::mutex> guard(target.settingsLock());
        GyreSettings& s = target.settings();
        // With path 2 running, a stop stores 2 in shape and sets path to 0; the next start brings
        // path 2 back.
        if (s.path != 0) s.shape = s.path;
        s.path = on ? s.shape : 0;
    }
    setMotionSwitch(target, on);
}

}  // namespace

float snapInputWindow(double s) {
    // The limits lie at or just below the midpoints between neighbouring windows: 0.17 gives 0.1
    // and 0.18 gives 0.25.
    if (s <= 0.17) return 0.1f;
    if (s <= 0.37) return 0.25f;
    if (s <= 0.75) return 0.5f;
    return 1.0f;  // also a value that is not a number
}

juce::var gyreOp(GyreOpTarget& target, const juce::String& op, const juce::Array<juce::var>& a) {
    Closing closing{target};
    // Read ahead for the layer operations; the others read argument 0 again with their own range.
    const int layer = std::clamp(intArg(a, 0), 0, 2);
    // Holds the lock just while the change runs. The change must not call anything that takes
    // settingsLock().
    auto locked = [&](auto&& change) {
        std::lock_guard<std::mutex> guard(target.settingsLock());
        change(target.settings());
    };

    if (op == "o.host") {
        target.setGyreHostValue(intArg(a, 0), static_cast<float>(numberArg(a, 1)));
        closing.markEdited();
    } else if (op == "o.set") {
        const int index = intArg(a, 0);
        // An index outside the core table ends the operation quietly, without setting the edited
        // mark.
        if (index < 0 || index >= gyre_core_count) return {};
        const double value = numberArg(a, 1);
        // A parameter with a host row is set through the host, which keeps the host's value and
        // the page in step.
        if (findHostParamByCore(index) >= 0) {
            setHostForCore(target, index, value);
        } else {
            const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<std::uint32_t>(index));
            float v = static_cast<float>(value);
            // Written so that NaN ends at max: it fails both comparisons, and std::min then
            // returns its first argument.
            if (info != nullptr) v = info->min > v ? info->min : std::min(info->max, v);
            locked([&](GyreSettings& s) { s.core[static_cast<size_t>(index)] = v; });
            target.setCoreValue(index, v);
        }
        closing.markEdited();
    } else if (op == "o.motion") {
        motion(target, boolArg(a, 0));
        closing.publishAndMark();
    } else if (op == "o.park") {
        // Core parameters 0 and 1 are the puck's X and Y. They are set first, then the motion
        // stops with its path remembered.
        setHostForCore(target, 0, numberArg(a, 0));
        setHostForCore(target, 1, numberArg(a, 1));
        motion(target, false);
        closing.publishAndMark();
    } else if (op == "o.window") {
        locked([&](GyreSettings& s) { s.inputWindow[static_cast<size_t>(layer)] = snapInputWindow(numberArg(a, 1)); });
        closing.publishAndMark();
    } else if (op == "o.path") {
        const int path = std::clamp(intArg(a, 0), 0, 3);
        locked([&](GyreSettings& s) {
            s.path = path;
            // Path 0 stops the motion but leaves shape alone, so a later start can resume the last
            // path.
            if (path != 0) s.shape = path;
        });
        setMotionSwitch(target, path != 0);
        closing.publishAndMark();
    } else if (op == "o.sync") {
        locked([&](GyreSettings& s) { s.sync = boolArg(a, 0); });
        closing.publishAndMark();
    } else if (op == "o.drawn") {
        const juce::var points = arg(a, 0);
        // Without an array the drawing and path stay as they were, though the settings are still
        // published and marked.
        if (const auto* list = points.getArray()) {
            locked([&](GyreSettings& s) {
                s.drawnCount = 0;
                for (const juce::var& point : *list) {
                    // Points past the capacity are dropped. Entries that are not pairs are skipped
                    // without using up a place, so the stored points stay contiguous.
                    if (s.drawnCount >= gyre_drawn_points) break;
                    const auto* xy = point.getArray();
                    if (xy == nullptr || xy->size() < 2) continue;
                    s.drawnX[static_cast<size_t>(s.drawnCount)] = clampUnit(static_cast<double>((*xy)[0]));
                    s.drawnY[static_cast<size_t>(s.drawnCount)] = clampUnit(static_cast<double>((*xy)[1]));
                    ++s.drawnCount;
                }
                s.path = 3;
                s.shape = 3;
            });
            setMotionSwitch(target, true);
        }
        closing.publishAndMark();
    } else if (op == "o.fx") {
        const int k = intArg(a, 0);
        if (k >= 0 && k < 6) locked([&](GyreSettings& s) { s.fxOn[static_cast<size_t>(k)] = boolArg(a, 1); });
        closing.publishAndMark();
    } else if (op == "o.fxopt") {
        const juce::var options = arg(a, 0);
        if (options.isObject()) {
            locked([&](GyreSettings& s) {
                // getDynamicObject can be used directly here because isObject was checked above.
                // Keys that are absent leave their setting unchanged.
                auto has = [&](const char* key) { return options.getDynamicObject()->hasProperty(key); };
                auto value = [&](const char* key) { return toInt(options.getProperty(key, {})); };
                if (has("ens")) s.ensembleMode = value("ens") < 1 ? 1 : std::min(value("ens"), 4);
                if (has("rev")) s.reverbMode = value("rev") < 0 ? 0 : std::min(value("rev"), 1);
                if (has("bbdSync")) s.bbdSync = std::clamp(value("bbdSync"), 0, 13);
                if (has("oilSync")) s.oilSync = std::clamp(value("oilSync"), 0, 13);
            });
        }
        closing.publishAndMark();
    } else if (op == "o.src" || op == "o.imp") {
        {
            std::lock_guard<std::mutex> guard(target.settingsLock());
            GyreSettings& s = target.settings();
            if (op == "o.src") {
                readLayerSource(arg(a, 1), s.source[static_cast<size_t>(layer)]);
                // The layer setters are called under the settings lock, in the order the interface
                // asks for: settings first, the runtime's mutex second.
                target.setLayerSource(layer, s.source[static_cast<size_t>(layer)]);
            } else {
                readLayerImpulse(arg(a, 1), s.impulse[static_cast<size_t>(layer)]);
            }
            // Runs for both operations, so a changed source also hands the layer's impulse on
            // again.
            target.setLayerImpulse(layer, s.impulse[static_cast<size_t>(layer)]);
        }
        // Comes after the block above because markEdited locks again.
        closing.markEdited();
        target.raiseStateStamp();
    } else if (op == "o.layerName") {
        locked([&](GyreSettings& s) { s.layerName[static_cast<size_t>(layer)] = textArg(a, 1).toUpperCase().substring(0, 20); });
        closing.markEdited();
    } else if (op == "o.macroName") {
        const int macro = std::clamp(intArg(a, 0), 0, 3);
        locked([&](GyreSettings& s) { s.macroName[static_cast<size_t>(macro)] = textArg(a, 1).toUpperCase().substring(0, 14); });
        closing.markEdited();
    } else if (op == "o.assign") {
        // Source 0 marks a free slot, so an assignment starts at 1.
        const int source = std::clamp(intArg(a, 0), 1, 20);
        const int destination = std::clamp(intArg(a, 1), 0, gyre_core_count - 1);
        bool assigned = false;
        {
            std::lock_guard<std::mutex> guard(target.settingsLock());
            auto& mods = target.settings().mods;
            int slot = -1;
            // Looks first for a slot with the same source and destination, so assigning a pair
            // again changes its amount and takes no second slot.
            for (int i = 0; i < gyre_mod_slots && slot < 0; ++i)
                if (mods[static_cast<size_t>(i)].source == source && mods[static_cast<size_t>(i)].destination == destination) slot = i;
            // Failing that, takes the first slot with no source or with amount zero. A slot set to
            // amount 0 can therefore be reused by a later assignment.
            for (int i = 0; i < gyre_mod_slots && slot < 0; ++i)
                if (mods[static_cast<size_t>(i)].source == 0 || mods[static_cast<size_t>(i)].amount == 0.0f) slot = i;
            if (slot >= 0) {
                auto& m = mods[static_cast<size_t>(slot)];
                m.source = source;
                m.destination = destination;
                m.amount = a.size() > 2 ? std::clamp(static_cast<float>(numberArg(a, 2)), -1.0f, 1.0f) : 0.5f;
                assigned = true;
            }
        }
        // Returns before the closing steps, since nothing was changed.
        if (!assigned) return "all 32 modulation slots are in use";
        closing.publishAndMark();
        target.raiseStateStamp();
    } else if (op == "o.mod") {
        const int slot = intArg(a, 0);
        if (slot < 0 || slot >= gyre_mod_slots) return {};
        locked([&](GyreSettings& s) {
            // Overwrites the slot as a whole. Unlike o.assign it accepts source 0, which frees the
            // slot.
            s.mods[static_cast<size_t>(slot)] = ModSlot{std::clamp(intArg(a, 1), 0, 20),
                                                         std::clamp(intArg(a, 2), 0, gyre_core_count - 1),
                                                         std::clamp(static_cast<float>(numberArg(a, 3)), -1.0f, 1.0f)};
        });
        closing.publishAndMark();
    } else if (op == "o.unassign") {
        const int slot = intArg(a, 0);
        if (slot >= 0 && slot < gyre_mod_slots) locked([&](GyreSettings& s) { s.mods[static_cast<size_t>(slot)] = ModSlot{}; });
        closing.publishAndMark();
        target.raiseStateStamp();
    } else if (op == "o.preset") {
        // The preset is read into a local record, so a failed load returns its message with the
        // current settings untouched.
        GyreSettings record;
        juce::String message;
        if (textArg(a, 0) == "F") {
            const int index = intArg(a, 1);
            if (index < 0 || index > 10) return "no such preset";
            record = buildGyreFactoryPreset(index);
            if (target.gyreProgram() != index) target.setGyreProgram(index);
        } else if (!loadGyrePreset(textArg(a, 1), record, message)) {
            return message;
        }
        target.applyGyreSettings(record);
        juce::StringArray problems;
        // A load can succeed and still leave a message, which is then shown as a problem; an empty
        // list clears earlier ones.
        if (message.isNotEmpty()) problems.add(message);
        target.setProblems(problems);
    } else if (op == "o.save") {
        // Works on a copy so that the lock is not held while the host values are folded in and the
        // preset is saved.
        GyreSettings copy;
        {
            std::lock_guard<std::mutex> guard(target.settingsLock());
            copy = target.settings();
        }
        target.foldGyreHostValues(copy);
        const juce::String reply = saveGyrePreset(textArg(a, 0), copy);
        if (reply != "ok") return "Not saved: " + reply;
        // The name and the cleared edited mark are set after a successful save; a failed one
        // leaves both as they were.
        locked([&](GyreSettings& s) {
            s.presetName = PresetStore::safeName(textArg(a, 0));
            s.presetKind = "U";
            s.dirty = false;
        });
        target.raiseStateStamp();
    } else if (op == "o.delete") {
        (void)deleteGyrePreset(textArg(a, 0));
        target.raiseStateStamp();
    } else if (op == "o.mode") {
        target.setMode(textArg(a, 0) == "gyre");
    } else {
        return "unknown op " + op;
    }
    return {};
}

// Decodes before taking the lock, so a slow file does not hold up other users of the settings and
// a failed one changes nothing.
juce::String loadLayerFile(GyreOpTarget& target, int layer, bool impulse, const juce::File& file) {
    juce::String error;
    const SamplePtr sample = loadSampleFile(file, error);
    if (!sample) return error;
    const int l = std::clamp(layer, 0, 2);
    // A negative detected pitch means none was found and gives note 60; a detected 56.7 is rounded
    // to 57.
    const float root = sample->detected >= 0.0f ? std::round(sample->detected) : 60.0f;
    {
        std::lock_guard<std::mutex> guard(target.settingsLock());
        GyreSettings& s = target.settings();
        if (impulse) {
            LayerImpulse& d = s.impulse[static_cast<size_t>(l)];
            d.kind = 1;
            d.from = 0;
            d.sample = sample;
            // The sample carries its own path, and describeSampleFile uses that one as long as a
            // sample is set.
            d.path = {};
            d.root = root;
            // The old start and length belonged to the previous file.
            d.start = 0.0f;
            d.length = 0.0f;
            target.setLayerImpulse(l, d);
        } else {
            LayerSource& d = s.source[static_cast<size_t>(l)];
            d.kind = 1;
            d.from = 0;
            d.sample = sample;
            d.path = {};
            d.root = root;
            target.setLayerSource(l, d);
        }
        // Set directly because the lock is already held here; taking it again would deadlock.
        s.dirty = true;
    }
    target.raiseStateStamp();
    return sample->embedded.getSize() > 0 ? juce::String("ok") : juce::String("ok (too large to embed in the project: kept by path)");
}

}  // namespace fernhollow
