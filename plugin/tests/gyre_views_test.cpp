// The GYRE page's documents: the whole state, the changed host values, the layer views and the
// meter, with their keys in order.
#include <gtest/gtest.h>

#include <cmath>

#include "gyre_params.hpp"
#include "json_writer.hpp"
#include "shell_support.hpp"

namespace gyre_views_test {

namespace {

using fernhollow::GorseboxProcessor;

// Returns the names in the order they were set, because JUCE keeps an object's properties in
// insertion order. A var that holds no object, such as a void one, gives an empty list.
juce::StringArray keys_of(const juce::var& object) {
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject()) {
        for (const auto& property : o->getProperties()) keys.add(property.name.toString());
    }
    return keys;
}

// The row serves twice: as an index into gyreParams and, written as text, as the key under which
// changedHostValues reports that parameter.
int row_of_special(int target) { return fernhollow::findHostParamBySpecial(target); }

TEST(GyreViews, StateDocumentKeysAndCountsSeenByPython) {
    GorseboxProcessor p;
    {
        // The inner scope releases the lock before the document is built. A std::mutex is not
        // recursive, so a thread that still holds it must not reach code that locks it again.
        std::lock_guard<std::mutex> guard(p.lock);
        p.problems.add("Sample not found: kick.wav");
    }
    const juce::var state = p.buildGyreState();
    const auto path = fernhollow_test::scratch_file("gyre_state.json", fernhollow::toJson(state).toStdString());
    // The hook runs for each object, nested ones included, and adds an entry "keys" with the names
    // in the order they stand in the text. Python therefore sees the written order itself, not
    // juce::var's idea of it. An object that had its own "keys" entry would make the dict call
    // fail.
    const auto answer = fernhollow_test::python(R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=lambda pairs: dict(keys=[k for k, _ in pairs], **dict(pairs)))
print(",".join(d["keys"]))
print(len(d["host"]), len(d["hostValues"]), len(d["core"]), len(d["factory"]), len(d["gens"]), len(d["views"]))
print(",".join(d["host"][0]["keys"]), ",".join(d["core"][0]["keys"]))
print(",".join(d["views"][0]["keys"]))
print(",".join(d["meter"]["keys"]))
print(d["problems"][0], d["factory"][0], d["gens"][7], d["host"][53]["map"])
)",
                                                {path});
    if (!answer) GTEST_SKIP() << "python3 did not run";
    // Where one print shows several values, a single space parts them: in the third line
    // "id,name,target,map" belongs to host and "name,min,max,def,int,log" to core. A count of 54
    // for hostValues also shows it is a list, since an object would count one more for the hook's
    // entry.
    EXPECT_EQ(*answer,
              "settings,host,hostValues,core,gorse,factory,user,gens,views,problems,meter\n"
              "54 54 150 11 8 3\n"
              "id,name,target,map name,min,max,def,int,log\n"
              "layer,srcName,srcSub,srcPeaks,srcTrace,srcError,impName,impSub,impError,impPeaks,impTrace\n"
              "cpu,voices,rate,latencyMs,puck,w,vu,pk,midi,mode,in,inCh,inLatencyMs\n"
              "Sample not found: kick.wav RUSTED SATELLITE GLASS special\n");
}

TEST(GyreViews, ChangedHostValues) {
    GorseboxProcessor p;
    std::vector<float> sent;
    // `sent` is the caller's memory of what was last reported. It starts empty, so its length
    // differs from the parameter count and the first call reports all 54 rows and fills it.
    const juce::var all = p.changedHostValues(sent);
    EXPECT_EQ(keys_of(all).size(), 54);
    EXPECT_EQ(keys_of(all)[0], "0");
    EXPECT_EQ(keys_of(all)[53], "53");
    // With nothing changed the result is void, not an empty object, so a caller can tell that
    // there is nothing to send.
    EXPECT_TRUE(p.changedHostValues(sent).isVoid());
    const int row = row_of_special(1017);  // layer 2's source input
    p.gyreParams[static_cast<std::size_t>(row)]->setValueNotifyingHost(1.0f);
    const juce::var one = p.changedHostValues(sent);
    EXPECT_EQ(keys_of(one), juce::StringArray(juce::String(row)));
    EXPECT_EQ(static_cast<double>(one[juce::Identifier(juce::String(row))]), 1.0);
    // A list of another length is filled anew: every value is sent again.
    sent.resize(10);
    EXPECT_EQ(keys_of(p.changedHostValues(sent)).size(), 54);
    // Here the length is right, but NaN is unequal to every number, itself included, so each row
    // still counts as changed.
    sent.assign(54, NAN);
    EXPECT_EQ(keys_of(p.changedHostValues(sent)).size(), 54);
}

TEST(GyreViews, RoundedNumberList) {
    // Values are rounded to three decimals with halves going away from zero: 0.0005 becomes 0.001
    // and -0.0005 becomes -0.001. The checks widen float constants because the list carries
    // floats; the double 0.123 would not equal the widened 0.123f.
    const juce::var list = GorseboxProcessor::roundedNumberList({0.12345f, 0.0005f, -0.0005f, 0.9996f});
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(static_cast<double>(list[0]), static_cast<double>(0.123f));
    EXPECT_EQ(static_cast<double>(list[1]), static_cast<double>(0.001f));
    EXPECT_EQ(static_cast<double>(list[2]), static_cast<double>(-0.001f));
    EXPECT_EQ(static_cast<double>(list[3]), 1.0);
    EXPECT_EQ(GorseboxProcessor::roundedNumberList({}).size(), 0);
}

TEST(GyreViews, LiveInputViews) {
    struct Case {
        float window;
        const char* sub;
    };
    // The window is set in seconds and shown in whole milliseconds, so 0.25 must read "250".
    const Case cases[] = {{0.1f, "100"}, {0.25f, "250"}, {0.5f, "500"}, {1.0f, "1000"}};
    const juce::String dot = juce::String::fromUTF8(" \xC2\xB7 ");
    for (const Case& c : cases) {
        // A new processor for each window keeps the switches thrown at the end of one case from
        // reaching the next.
        GorseboxProcessor p;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            p.gyreSettings.inputWindow[1] = c.window;
        }
        // Special 1017 switches the source half of the view to live input and 1020 the impulse
        // half. Both belong to the second layer, which is index 1 in inputWindow and
        // buildLayerView.
        p.gyreParams[static_cast<std::size_t>(row_of_special(1017))]->setValueNotifyingHost(1.0f);
        p.gyreParams[static_cast<std::size_t>(row_of_special(1020))]->setValueNotifyingHost(1.0f);
        const juce::var view = p.buildLayerView(1);
        EXPECT_EQ(view["srcName"].toString(), "LIVE INPUT");
        EXPECT_EQ(view["srcSub"].toString(), "SIDECHAIN" + dot + "THRU");
        EXPECT_EQ(view["impName"].toString(), "LIVE INPUT");
        EXPECT_EQ(view["impSub"].toString(), "SIDECHAIN" + dot + c.sub + " ms WINDOW");
        EXPECT_EQ(view["impPeaks"].size(), 0);
        EXPECT_EQ(keys_of(view).joinIntoString(","),
                  "layer,srcName,srcSub,srcPeaks,srcTrace,srcError,impName,impSub,impError,impPeaks,impTrace");
        p.gyreParams[static_cast<std::size_t>(row_of_special(1023))]->setValueNotifyingHost(1.0f);
        EXPECT_EQ(p.buildLayerView(1)["srcSub"].toString(), "SIDECHAIN" + dot + "NOTE GATE");
        p.gyreParams[static_cast<std::size_t>(row_of_special(1017))]->setValueNotifyingHost(0.0f);
        EXPECT_NE(p.buildLayerView(1)["srcName"].toString(), "LIVE INPUT");
    }
}

TEST(GyreViews, ALiveImpulseShowsTheLayerItFollows) {
    struct Case {
        int layer;
        int live;
        int followed;
    };
    // `live` names the layer to follow. When it names the impulse's own layer, the next one is
    // taken, wrapping round: layer 0 with live 0 follows 1, and layer 2 with live 2 follows 0.
    // Layer 0 with live 2 simply follows 2.
    for (const Case& c : {Case{0, 0, 1}, Case{2, 2, 0}, Case{0, 2, 2}}) {
        GorseboxProcessor p;
        // The runtime has to be idle before the statuses are written by hand, or its own work
        // could replace them.
        p.gyreRuntime.waitUntilIdle();
        {
            std::lock_guard<std::mutex> guard(p.lock);
            p.gyreSettings.impulse[static_cast<std::size_t>(c.layer)].kind = 3;
            p.gyreSettings.impulse[static_cast<std::size_t>(c.layer)].live = c.live;
        }
        {
            std::lock_guard<std::mutex> guard(p.gyreRuntime.mutex);
            // Each layer gets a different peak (0.25, 0.5, 0.75) and only the followed one has a
            // trace, so the view shows which layer it copied from. These values are exact in
            // binary, which lets the check use plain equality.
            for (int k = 0; k < 3; ++k) {
                p.gyreRuntime.layerStatus[k].srcPeaks = {0.25f * static_cast<float>(k + 1)};
                p.gyreRuntime.layerStatus[k].srcTrace = k == c.followed;
            }
        }
        const juce::var view = p.buildLayerView(c.layer);
        ASSERT_EQ(view["impPeaks"].size(), 1);
        EXPECT_EQ(static_cast<double>(view["impPeaks"][0]), 0.25 * (c.followed + 1));
        EXPECT_TRUE(static_cast<bool>(view["impTrace"]));
    }
}

TEST(GyreViews, Meter) {
    GorseboxProcessor p;
    p.prepareToPlay(44100.0, 512);
    juce::var meter = p.buildGyreMeter();
    EXPECT_EQ(meter["mode"].toString(), "gorse");
    // The latency is 272 samples at the prepared rate, about 6.17 ms at 44100 Hz.
    EXPECT_EQ(static_cast<double>(meter["latencyMs"]), 272.0 * 1000.0 / 44100.0);
    EXPECT_EQ(static_cast<double>(meter["inLatencyMs"]), static_cast<double>(meter["latencyMs"]));
    EXPECT_EQ(static_cast<int>(meter["inCh"]), 2);
    p.setMode(1);
    EXPECT_EQ(p.buildGyreMeter()["mode"].toString(), "gyre");
    auto layout = p.getBusesLayout();
    // getBusesLayout returns a copy, so the change takes effect only through setBusesLayout. With
    // the input bus disabled the meter must report no channels.
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE(p.setBusesLayout(layout));
    EXPECT_EQ(static_cast<int>(p.buildGyreMeter()["inCh"]), 0);
}

}  // namespace

}  // namespace gyre_views_test
