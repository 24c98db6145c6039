// Loads the built Fernhollow.vst3 through JUCE 7's VST3 hosting, as any VST3 host would, and
// checks its identity, buses, parameters, programs, latency, tail, state and sound.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "editor_window.hpp"
#include "programs.hpp"
#include "qze.h"
#include "qze_support.hpp"

namespace {

// Xvfb runs no window manager, so the server does not know the window manager's atoms that the
// framework looks up (once, when it starts) and then uses, fatally for a program that is not an
// application. Make them known before the framework starts, as a window manager would, and keep
// the connection: an X server forgets its atoms when its last client leaves.
::Display* const window_manager_atoms = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return static_cast<::Display*>(nullptr);
    ::Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return x;
    for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(x, name, False);
    return x;
}();

// The plug-in's factory programs, read here as the host would know them from the plug-in's data.
struct FactoryImage {
    const char* name;
    unsigned char image[QZE_PRESET_SIZE];
};
const FactoryImage factory_images[16] = {
#include "factory_programs.inc"
};

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Runs the message loop for a while: the plug-in tells the host of latency and parameter changes
// asynchronously.
void pump(int milliseconds = 200) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

juce::String bundle() {
    const char* path = std::getenv("FERNHOLLOW_VST3");
    return path != nullptr ? juce::File(path).getFullPathName() : juce::String();
}

struct Loaded {
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDescription> description;
    Loaded() { formats.addFormat(new juce::VST3PluginFormat()); }

    std::unique_ptr<juce::AudioPluginInstance> load(double rate = 44100.0) {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile(types, bundle());
        if (types.size() != 1) {
            ADD_FAILURE() << "types found: " << types.size();
            return nullptr;
        }
        description = std::make_unique<juce::PluginDescription>(*types[0]);
        juce::String error;
        auto instance = formats.createPluginInstance(*description, rate, 512, error);
        EXPECT_TRUE(instance != nullptr) << error;
        return instance;
    }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bundle().isEmpty() || !juce::File(bundle()).isDirectory()) GTEST_SKIP() << "FERNHOLLOW_VST3 names no bundle";
    }
};

TEST_F(HostTest, ExportsTheThreeEntryPoints) {
    const auto nm = ortle::base::testing::find_program("nm");
    if (!nm) GTEST_SKIP() << "nm is not installed";
    const juce::File so = juce::File(bundle()).getChildFile("Contents/x86_64-linux/Fernhollow.so");
    ASSERT_TRUE(so.existsAsFile());
    const auto symbols = ortle::base::testing::program_output(*nm, {"-D", "--defined-only", so.getFullPathName().toStdString()});
    ASSERT_TRUE(symbols.has_value());
    for (const char* entry : {" T GetPluginFactory\n", " T ModuleEntry\n", " T ModuleExit\n"}) {
        EXPECT_NE(symbols->find(entry), std::string::npos) << entry;
    }
    EXPECT_EQ(symbols->find("qze_"), std::string::npos) << "the engine's symbols stay inside the module";
}

juce::String text(const Steinberg::Vst::String128 name) {
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)));
}

TEST_F(HostTest, Identity) {
    Loaded host;
    auto instance = host.load();
    ASSERT_NE(instance, nullptr);
    const auto& d = *host.description;
    EXPECT_EQ(d.name, "Fernhollow");
    EXPECT_EQ(d.manufacturerName, "Fernhollow");
    EXPECT_EQ(d.category, "Instrument|Synth");
    EXPECT_EQ(d.version, "1.2.1");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(instance->getName(), "Fernhollow");
    EXPECT_TRUE(instance->acceptsMidi());

    // The side-chain is an auxiliary input bus, the output the main bus.
    struct ComponentOf : juce::ExtensionsVisitor {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override {
            component = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
        }
    } visitor;
    instance->getExtensions(visitor);
    auto* component = visitor.component;
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kInput), 1);
    Steinberg::Vst::BusInfo info{};
    ASSERT_EQ(component->getBusInfo(Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ(info.busType, Steinberg::Vst::kAux);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(text(info.name), "Sidechain");
    ASSERT_EQ(component->getBusInfo(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ(info.busType, Steinberg::Vst::kMain);
    EXPECT_EQ(text(info.name), "Output");
}

TEST_F(HostTest, ParametersAndPrograms) {
    Loaded host;
    auto instance = host.load();
    ASSERT_NE(instance, nullptr);
    const char* ids[] = {"macro1", "macro2",  "macro3",  "macro4",      "macro5", "macro6",    "macro7",    "macro8",
                         "master", "f1_cutoff", "f1_res", "f2_cutoff", "mo_rm",  "mo_pm",     "mo_pos",    "fx_fuzz",
                         "fx_tape", "fx_ensemble", "fx_bbd", "fx_oilcan", "fx_reverb", "glide"};
    const auto& parameters = instance->getParameters();
    ASSERT_GE(parameters.size(), 22);
    for (int i = 0; i < 22; ++i) {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        const auto hash = static_cast<juce::uint32>(juce::String(ids[i]).hashCode()) & 0x7fffffffu;
        EXPECT_EQ(parameter->getParameterID(), juce::String(hash)) << ids[i];
        EXPECT_TRUE(parameter->isAutomatable());
    }
    EXPECT_EQ(parameters[8]->getName(100), "Master Volume");
    EXPECT_EQ(parameters[8]->getText(0.5f, 100), "0.0 dB");
    EXPECT_EQ(parameters[8]->getText(0.0f, 100), "-inf dB");
    EXPECT_EQ(parameters[9]->getText(1.0f, 100), "21.10 kHz");
    EXPECT_EQ(parameters[21]->getText(0.0f, 100), "off");
    EXPECT_EQ(parameters[21]->getText(1.0f, 100), "30.00 s");
    EXPECT_EQ(parameters[10]->getText(0.28f, 100), "28 %");
    EXPECT_NEAR(parameters[10]->getValue(), 0.280007f, 1e-6);  // "Walnut Bass"

    // The 54 GYRE parameters follow the 22.
    ASSERT_GE(parameters.size(), 76);
    const std::pair<int, const char*> gyre[] = {{22, "gyre_puck_x"}, {29, "gyre_output"}, {54, "gyre_fx_fuzz"},
                                                {75, "gyre_l3_input_gate"}};
    for (const auto& [index, id] : gyre) {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        const auto hash = static_cast<juce::uint32>(juce::String(id).hashCode()) & 0x7fffffffu;
        EXPECT_EQ(parameter->getParameterID(), juce::String(hash)) << id;
    }
    EXPECT_EQ(parameters[22]->getName(100), "GYRE Puck X");

    ASSERT_EQ(instance->getNumPrograms(), 27);
    EXPECT_EQ(instance->getProgramName(0), "Walnut Bass");
    EXPECT_EQ(instance->getProgramName(7), "Wobble Engine");
    EXPECT_EQ(instance->getProgramName(15), "Hollow Stab");
    EXPECT_EQ(instance->getProgramName(16), "GYRE - RUSTED SATELLITE");
    EXPECT_EQ(instance->getProgramName(26), "GYRE - PARKED - TWIN FIELD");
}

TEST_F(HostTest, LatencyAndTail) {
    Loaded host;
    auto instance = host.load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(44100.0, 512);
    EXPECT_EQ(instance->getLatencySamples(), 64);
    instance->releaseResources();
    instance->prepareToPlay(48000.0, 512);
    pump();
    EXPECT_EQ(instance->getLatencySamples(), 104);
    EXPECT_DOUBLE_EQ(instance->getTailLengthSeconds(), 4.0);
    // A GYRE program switches the mode: its latency and tail.
    instance->releaseResources();
    instance->prepareToPlay(44100.0, 512);
    instance->setCurrentProgram(16);
    pump();
    EXPECT_EQ(instance->getLatencySamples(), 272);
    EXPECT_DOUBLE_EQ(instance->getTailLengthSeconds(), 8.0);
}

TEST_F(HostTest, GyreStateRoundTripIntoASecondInstance) {
    Loaded host;
    auto first = host.load();
    auto second = host.load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setCurrentProgram(20);
    pump();
    juce::MemoryBlock state;
    first->getStateInformation(state);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pump();
    EXPECT_EQ(second->getCurrentProgram(), 20);
    EXPECT_DOUBLE_EQ(second->getTailLengthSeconds(), 8.0);
    juce::MemoryBlock again;
    second->getStateInformation(again);
    const auto a = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    const auto b = juce::AudioProcessor::getXmlFromBinary(again.getData(), static_cast<int>(again.getSize()));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->getChildByName("IComponent")->getAllSubText(), b->getChildByName("IComponent")->getAllSubText());
}

TEST_F(HostTest, Program16PlaysAFiniteSoundingNote) {
    Loaded host;
    auto instance = host.load(48000.0);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    instance->setCurrentProgram(16);
    pump();
    // The layers are built in the background: give the worker time before the note.
    const int channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    double peak = 0.0;
    for (int b = 0; b < 400; ++b) {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 200) midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(110)), 0);
        instance->processBlock(buffer, midi);
        if (b < 200) {
            if (b % 20 == 0) juce::Thread::sleep(50);
            continue;
        }
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
            peak = std::max(peak, static_cast<double>(std::fabs(buffer.getSample(0, i))));
        }
    }
    instance->releaseResources();
    EXPECT_GT(peak, 0.001);
}

TEST_F(HostTest, StateRoundTripIntoASecondInstance) {
    Loaded host;
    auto first = host.load();
    auto second = host.load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setCurrentProgram(3);
    first->getParameters()[4]->setValueNotifyingHost(0.625f);
    pump();
    juce::MemoryBlock state;
    first->getStateInformation(state);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pump();
    EXPECT_EQ(second->getCurrentProgram(), 3);
    // The second instance's parameters stand for program 3's patch with macro 5 moved.
    qze_patch_t velvet;
    ASSERT_EQ(qze_preset_read(&velvet, factory_images[3].image, QZE_PRESET_SIZE), 0);
    velvet.macro[4] = static_cast<std::int16_t>(std::lround(0.625 * 32767));
    const std::int16_t fields[22] = {velvet.macro[0], velvet.macro[1], velvet.macro[2], velvet.macro[3], velvet.macro[4],
                                     velvet.macro[5], velvet.macro[6], velvet.macro[7], velvet.master,
                                     velvet.filt[0].cutoff, velvet.filt[0].res, velvet.filt[1].cutoff, velvet.modosc.rm,
                                     velvet.modosc.pm, velvet.modosc.pos, velvet.fx.fuzz_amount, velvet.fx.tape_drive,
                                     velvet.fx.ens_mix, velvet.fx.bbd_mix, velvet.fx.oil_mix, velvet.fx.rev_amount,
                                     velvet.glide};
    for (int i = 0; i < 22; ++i) {
        double expected = std::max<std::int16_t>(fields[i], 0) / 32767.0;
        if (i == 8) expected = std::sqrt(expected);
        EXPECT_NEAR(second->getParameters()[i]->getValue(), expected, 1e-6) << i;
    }
    juce::MemoryBlock again;
    second->getStateInformation(again);
    const auto a = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    const auto b = juce::AudioProcessor::getXmlFromBinary(again.getData(), static_cast<int>(again.getSize()));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->getChildByName("IComponent")->getAllSubText(), b->getChildByName("IComponent")->getAllSubText());
}

// Renders `blocks` blocks of 512 frames at 48 kHz offline (the host's non-real-time processing),
// both channels: two notes at the start, released half way.
std::vector<float> render_offline(juce::AudioPluginInstance& instance, int blocks = 80) {
    instance.setNonRealtime(true);
    instance.prepareToPlay(48000.0, 512);
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0) {
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(100)), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)), 130);
        } else if (b == blocks / 2) {
            midi.addEvent(juce::MidiMessage::noteOff(1, 57), 0);
            midi.addEvent(juce::MidiMessage::noteOff(1, 64), 0);
        }
        instance.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
        out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 512);
    }
    instance.releaseResources();
    instance.setNonRealtime(false);
    return out;
}

// Real-time blocks with no notes and no transport, as a host runs an instance between renders;
// the host's parameter reports settle in the message loop.
void idle_blocks(juce::AudioPluginInstance& instance, int blocks) {
    instance.prepareToPlay(48000.0, 512);
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    for (int b = 0; b < blocks; ++b) {
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
        if (b % 10 == 0) pump(20);
    }
    instance.releaseResources();
    pump();
}

std::vector<float> host_values(juce::AudioPluginInstance& instance) {
    std::vector<float> values;
    for (auto* parameter : instance.getParameters()) values.push_back(parameter->getValue());
    return values;
}

juce::String component_state(juce::AudioPluginInstance& instance) {
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    return xml != nullptr && xml->getChildByName("IComponent") != nullptr ? xml->getChildByName("IComponent")->getAllSubText()
                                                                          : juce::String();
}

// A session reopened the way Ardour reopens it: the saved program chosen, then the saved state
// restored. The state holds the sound: the host sees the state's values (also after its blocks
// and its message loop have passed on what the plug-in reported from the host's thread while it
// chose the program), they are saved again, and the sound is the sound of the state alone. The
// reverse order gives the program. Both modes.
TEST_F(HostTest, ProgramAndStateInEitherOrder) {
    struct Case {
        int program;
        int other;  // a program of the same mode, chosen after the restore
        int firstParameter;
    };
    for (const Case c : {Case{9, 3, 8}, Case{21, 17, 22}}) {
        SCOPED_TRACE(c.program);
        Loaded host;
        auto edited = host.load(48000.0);
        ASSERT_NE(edited, nullptr);
        // The plug-in reports what a program moves from the host's threads with the next block.
        edited->setCurrentProgram(c.program);
        idle_blocks(*edited, 10);
        for (int k = 0; k < 3; ++k) {
            edited->getParameters()[c.firstParameter + k]->setValueNotifyingHost(0.15f + 0.3f * static_cast<float>(k));
        }
        idle_blocks(*edited, 10);
        juce::MemoryBlock state;
        edited->getStateInformation(state);
        const juce::String savedComponent = component_state(*edited);

        // An edit the host makes right after choosing the program, before its next block, stays
        // (what the program moved reaches the host with that block, after the edit).
        auto quick = host.load(48000.0);
        quick->setCurrentProgram(c.program);
        for (int k = 0; k < 3; ++k) {
            quick->getParameters()[c.firstParameter + k]->setValueNotifyingHost(0.15f + 0.3f * static_cast<float>(k));
        }
        idle_blocks(*quick, 40);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(quick->getParameters()[c.firstParameter + k]->getValue(), 0.15f + 0.3f * static_cast<float>(k), 1e-4) << k;
        }
        EXPECT_TRUE(component_state(*quick) == savedComponent) << "an edit right after the program did not stay";

        auto alone = host.load(48000.0);  // the state alone
        alone->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        pump();
        const auto stateSound = render_offline(*alone);

        auto reopened = host.load(48000.0);
        reopened->setCurrentProgram(c.program);
        reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        idle_blocks(*reopened, 40);
        const auto values = host_values(*reopened);
        const auto wanted = host_values(*alone);
        ASSERT_EQ(values.size(), wanted.size());
        // CINDERA values move in steps of 1/32767.
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], wanted[i], 1e-4) << i;
        EXPECT_TRUE(component_state(*reopened) == savedComponent) << "the reopened session saves another state";
        const auto reopenedSound = render_offline(*reopened);
        EXPECT_TRUE(reopenedSound == stateSound) << "the reopened session does not sound as its state";

        // The state, then another program: the program's values and sound.
        auto chosen = host.load(48000.0);
        chosen->setCurrentProgram(c.other);
        idle_blocks(*chosen, 10);
        auto later = host.load(48000.0);
        later->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        pump();
        later->setCurrentProgram(c.other);
        idle_blocks(*later, 40);
        EXPECT_TRUE(component_state(*later) == component_state(*chosen)) << "the program chosen after a restore saves another state";
        // JUCE's hosting takes in only the edits a plug-in reports from its message thread; what a
        // program moves from the host's thread it sees when it reads the values again, as after a
        // restore.
        for (auto* instance : {later.get(), chosen.get()}) {
            juce::MemoryBlock again;
            instance->getStateInformation(again);
            instance->setStateInformation(again.getData(), static_cast<int>(again.getSize()));
        }
        pump();
        const auto programValues = host_values(*chosen);
        const auto laterValues = host_values(*later);
        for (std::size_t i = 0; i < laterValues.size(); ++i) {
            if (juce::String(later->getParameters()[static_cast<int>(i)]->getName(100)) == "Program") continue;
            EXPECT_NEAR(laterValues[i], programValues[i], 1e-4) << i;
        }
        EXPECT_EQ(later->getCurrentProgram(), c.other);
        EXPECT_TRUE(render_offline(*later) == render_offline(*chosen)) << "the program chosen after a restore does not sound as itself";
    }
}

// Two offline renders of one GYRE session give the same samples: one started before the worker
// has built the restored layers, one after real-time blocks, and one of a second instance.
TEST_F(HostTest, OfflineRendersOfAGyreSessionAreAlike) {
    Loaded host;
    auto source = host.load(48000.0);
    ASSERT_NE(source, nullptr);
    source->setCurrentProgram(22);
    pump();
    source->getParameters()[22]->setValueNotifyingHost(0.7f);
    pump();
    juce::MemoryBlock state;
    source->getStateInformation(state);

    auto first = host.load(48000.0);
    first->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto one = render_offline(*first);
    idle_blocks(*first, 120);
    const auto two = render_offline(*first);
    auto second = host.load(48000.0);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto three = render_offline(*second);

    double peak = 0.0;
    for (const float x : one) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    }
    EXPECT_GT(peak, 0.001);
    EXPECT_TRUE(one == two) << "a render after real-time blocks differs";
    EXPECT_TRUE(one == three) << "a render of a second instance differs";
}

// The plug-in's own state block holding the INIT patch, as the host's state for the component.
juce::MemoryBlock init_state() {
    qze_patch_t patch;
    qze_patch_init(&patch);
    std::uint8_t image[2048];
    const size_t size = qze_preset_write(&patch, image, sizeof image);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <GORSEBOX version=\"1\" qzp=\"" +
                            juce::Base64::toBase64(image, size).toStdString() + "\" ui=\"{}\" program=\"0\"/>";
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    juce::XmlElement root("VST3PluginState");
    root.createNewChildElement("IComponent")->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(root, hostState);
    return hostState;
}

TEST_F(HostTest, RendersA4AfterRestoringInit) {
    Loaded host;
    auto instance = host.load(48000.0);
    ASSERT_NE(instance, nullptr);
    const auto state = init_state();
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    instance->prepareToPlay(48000.0, 512);
    const int channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    std::vector<double> left;
    for (int b = 0; b < 120; ++b) {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
        instance->processBlock(buffer, midi);
        for (int i = 0; i < 512; ++i) left.push_back(buffer.getSample(0, i));
    }
    instance->releaseResources();
    double peak = 0.0;
    for (const double v : left) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01);
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy: the pitch is not measured";
    const auto result = qze_test::numpy(R"(
x = loadf('left')[12000:]
x = x - x.mean()
w = np.hanning(len(x))
n = 1 << 20
s = np.abs(np.fft.rfft(x * w, n))
f = np.fft.rfftfreq(n, 1.0 / 48000.0)
band = (f > 100) & (f < 2000)
k = np.argmax(np.where(band, s, 0))
a, b, c = np.log(s[k - 1]), np.log(s[k]), np.log(s[k + 1])
print('f0', f[k] + 0.5 * (a - c) / (a - 2 * b + c) * (f[1] - f[0]))
)", {}, {{"left", left}});
    ASSERT_TRUE(result.ran) << result.error;
    EXPECT_NEAR(result.at("f0"), 440.0, 2.2);
}

}  // namespace

namespace {

// The fraction of the screen's pixels of one colour (within `fuzz`, an ImageMagick distance
// such as "10%"), by ImageMagick; none without it.
std::optional<double> colour_share(const juce::File& shot, const char* colour, const char* fuzz = "0%") {
    const auto convert = ortle::base::testing::find_program("convert");
    if (!convert) return std::nullopt;
    const auto out = ortle::base::testing::program_output(
        *convert, {shot.getFullPathName().toStdString(), "-fuzz", fuzz, "-fill", "black", "+opaque", colour, "-fill",
                   "white", "-opaque", colour, "-format", "%[fx:mean]", "info:"});
    if (!out) return std::nullopt;
    return std::strtod(out->c_str(), nullptr);
}

// The screen, or its top left width x height pixels.
bool screenshot(const juce::File& out, int width = 0, int height = 0) {
    const auto import = ortle::base::testing::find_program("import");
    std::vector<std::filesystem::path> args{"-window", "root"};
    if (width > 0 && height > 0) {
        args.insert(args.end(), {"-crop", std::to_string(width) + "x" + std::to_string(height) + "+0+0", "+repage"});
    }
    args.push_back(out.getFullPathName().toStdString());
    return import && ortle::base::testing::program_output(*import, args);
}

// Takes screenshots until the share of `colour` reaches `least` (a hang guard of 30 shots a
// second apart, not a timing); answers the last share, or none without ImageMagick's convert.
std::optional<double> wait_for_colour(const juce::File& shot, const char* colour, double least, const char* fuzz = "0%") {
    std::optional<double> share = 0.0;
    for (int i = 0; i < 30 && share && *share < least; ++i) {
        pump(1000);
        if (!screenshot(shot)) return std::nullopt;
        share = colour_share(shot, colour, fuzz);
    }
    return share;
}

juce::File shots_folder() {
    const juce::File shots(std::getenv("FERNHOLLOW_SHOTS") ? std::getenv("FERNHOLLOW_SHOTS") : "/tmp");
    (void)shots.createDirectory();
    return shots;
}

juce::File bundle_helper(const juce::File& copy) { return copy.getChildFile("Contents/x86_64-linux/fernhollow-panelhost"); }

// A fresh copy of the bundle under the temporary folder; the copy keeps no execute permissions,
// so the helper's are set again.
juce::File copied_bundle(const juce::String& folder) {
    const juce::File copy =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(folder).getChildFile("Fernhollow.vst3");
    (void)copy.getParentDirectory().deleteRecursively();
    if (!copy.createDirectory() || !juce::File(bundle()).copyDirectoryTo(copy)) return {};
    (void)bundle_helper(copy).setExecutePermission(true);
    return copy;
}

// Headless settings for the web view, set by these fixtures only.
void headless_web_view() {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

// The plug-in's editor in a window at the screen's top left, as a host shows it.
struct EditorOnScreen {
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<fernhollow_test::EditorWindow> window;

    explicit EditorOnScreen(juce::AudioPluginInstance& plugin) : instance(plugin), editor(plugin.createEditorIfNeeded()) {
        if (editor != nullptr) window = std::make_unique<fernhollow_test::EditorWindow>(editor.get());
    }
    ~EditorOnScreen() {
        if (window != nullptr) window->clearContentComponent();
        if (editor != nullptr) instance.editorBeingDeleted(editor.get());
    }
};

}  // namespace

// The editor of the loaded bundle, on a display (CTest runs this one under xvfb-run): it starts
// the helper beside the plug-in's module and embeds it; the page's "hello" brings the
// plug-in's restore push back into the page, which turns it green. A GYRE program switches the
// mode: the editor loads the GYRE page, which the plug-in's full state turns teal; a CINDERA
// program brings the green page back. Without its helper the editor shows the failure view.
TEST_F(HostTest, EditorShowsThePanelPage) {
    const char* display = std::getenv("DISPLAY");
    const char* testHelper = std::getenv("FERNHOLLOW_TEST_HELPER");
    if (display == nullptr || *display == '\0' || testHelper == nullptr) GTEST_SKIP() << "needs a display and the test pages' helper";
    if (!ortle::base::testing::find_program("import")) GTEST_SKIP() << "ImageMagick is not installed";
    if (!ortle::base::testing::find_program("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
    // A copy of the bundle whose helper carries the tests' small pages.
    const juce::File copy = copied_bundle("fernhollow-editor-bundle");
    ASSERT_TRUE(copy.isDirectory());
    const juce::File helper = bundle_helper(copy);
    ASSERT_TRUE(juce::File(testHelper).copyFileTo(helper));
    ASSERT_TRUE(helper.setExecutePermission(true));
    ::setenv("FERNHOLLOW_VST3", copy.getFullPathName().toRawUTF8(), 1);
    headless_web_view();

    Loaded loaded;
    auto instance = loaded.load();
    ASSERT_TRUE(instance != nullptr);
    ASSERT_TRUE(instance->hasEditor());
    const juce::File shots = shots_folder();
    {
        EditorOnScreen shown(*instance);
        ASSERT_TRUE(shown.editor != nullptr);

        const juce::File shot = shots.getChildFile("host-editor.png");
        const auto green = wait_for_colour(shot, "#204a30", 0.3);
        ASSERT_TRUE(green);
        EXPECT_GE(*green, 0.3) << "the page did not receive the plug-in's answer to its greeting (see "
                               << shot.getFullPathName() << ")";

        instance->setCurrentProgram(16);
        const juce::File gyreShot = shots.getChildFile("host-editor-gyre.png");
        const auto teal = wait_for_colour(gyreShot, "#1c4a48", 0.3);
        ASSERT_TRUE(teal);
        EXPECT_GE(*teal, 0.3) << "the GYRE page did not receive the plug-in's state (see " << gyreShot.getFullPathName() << ")";

        instance->setCurrentProgram(3);
        const juce::File backShot = shots.getChildFile("host-editor-back.png");
        const auto back = wait_for_colour(backShot, "#204a30", 0.3);
        ASSERT_TRUE(back);
        EXPECT_GE(*back, 0.3) << "the CINDERA page did not come back (see " << backShot.getFullPathName() << ")";
    }
    {
        // Without its helper: the failure view with its orange Retry button.
        ASSERT_TRUE(helper.deleteFile());
        EditorOnScreen shown(*instance);
        ASSERT_TRUE(shown.editor != nullptr);
        const juce::File failShot = shots.getChildFile("host-editor-failure.png");
        const auto button = wait_for_colour(failShot, "#c8642a", 0.002, "12%");
        ASSERT_TRUE(button);
        EXPECT_GE(*button, 0.002) << "no failure view (see " << failShot.getFullPathName() << ")";
        const auto background = colour_share(failShot, "#141312");
        ASSERT_TRUE(background);
        EXPECT_GE(*background, 0.5);
    }
    instance.reset();
    (void)copy.getParentDirectory().deleteRecursively();
}

namespace {

// The test's end of the panel conversation: the tap that stands in for the helper connects here,
// copies the helper's lines to the test and passes the test's scripts to the helper.
struct PanelTap {
    int listener = -1;
    int fd = -1;
    std::string path;
    std::string buffer;

    PanelTap() {
        path = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("fernhollow-tap-" + juce::String(::getpid()) + ".sock")
                   .getFullPathName()
                   .toStdString();
        ::unlink(path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() < sizeof address.sun_path) std::strcpy(address.sun_path, path.c_str());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
            ::close(listener);
            listener = -1;
        }
    }
    ~PanelTap() {
        if (fd >= 0) ::close(fd);
        if (listener >= 0) ::close(listener);
        ::unlink(path.c_str());
    }
    bool readable(int f) {
        pollfd p{f, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // Run between turns of the message loop while the test waits (a test that plays audio
    // renders its blocks here).
    std::function<void()> beside;
    // Runs the message loop (the editor's timer) while waiting for the tap and its lines.
    void service() {
        pump(20);
        if (beside) beside();
        if (fd < 0 && listener >= 0 && readable(listener)) fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        while (fd >= 0 && readable(fd)) {
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(fd);
                fd = -1;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    bool connected(int guardMs = 60000) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(guardMs);
        while (fd < 0 && juce::Time::getMillisecondCounter() < end) service();
        return fd >= 0;
    }
    void eval(const juce::String& script) {
        auto* o = new juce::DynamicObject();
        o->setProperty("t", "eval");
        o->setProperty("script", script);
        const std::string line = juce::JSON::toString(juce::var(o), true).toStdString() + "\n";
        if (fd >= 0) (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
    // The next page event with this op (a hang guard of 60 s, not a timing).
    std::optional<juce::var> event(const juce::String& op, int guardMs = 60000) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(guardMs);
        for (;;) {
            for (auto newline = buffer.find('\n'); newline != std::string::npos; newline = buffer.find('\n')) {
                const std::string text = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                const juce::var line = juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
                if (line["t"].toString() == "event" && line["payload"]["op"].toString() == op) return line["payload"]["a"];
            }
            if (juce::Time::getMillisecondCounter() > end) return std::nullopt;
            service();
        }
    }
    // Evaluates `expression` in the page (a JSON value) and answers it; a page that does not
    // answer fails the test and answers void.
    juce::var ask(const juce::String& expression) {
        eval("window.__JUCE__.backend.emitEvent('qzm1', {op: 'probe', a: [" + expression + "]})");
        auto a = event("probe");
        if (!a) {
            ADD_FAILURE() << "the page did not answer " << expression;
            return {};
        }
        return (*a)[0];
    }
    // Asks until `done` holds for the answer (or the guard ends); the last answer.
    template <typename Done>
    juce::var askUntil(const juce::String& expression, Done done, int guardMs = 60000) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(guardMs);
        juce::var answer;
        do {
            answer = ask(expression);
            if (done(answer)) break;
            service();
        } while (juce::Time::getMillisecondCounter() < end);
        return answer;
    }
    // Runs `action` in the page and waits until the page has painted its result (two animation
    // frames after it), then lets the screen settle for a moment before a screenshot.
    void settle(const juce::String& action) {
        eval(action);
        eval("requestAnimationFrame(function () { requestAnimationFrame(function () {"
             " window.__JUCE__.backend.emitEvent('qzm1', {op: 'painted', a: []}); }); })");
        EXPECT_TRUE(event("painted")) << action;
        const auto until = juce::Time::getMillisecondCounter() + 700;
        while (juce::Time::getMillisecondCounter() < until) service();
    }
};

// A copy of the bundle whose panel helper runs behind the tap (the real helper beside it as
// "fernhollow-panelhost.real"), with the tap listening; the bundle comes back at the end.
struct TappedBundle {
    juce::String original = bundle();
    juce::File copy;
    PanelTap tap;

    ::testing::AssertionResult prepare(const juce::String& name, const char* tapProgram) {
        copy = copied_bundle(name + "-" + juce::String(::getpid()));
        if (!copy.isDirectory()) return ::testing::AssertionFailure() << "cannot copy the bundle";
        const juce::File helper = bundle_helper(copy);
        if (!helper.existsAsFile()) return ::testing::AssertionFailure() << "the bundle carries no panel helper";
        if (!helper.moveFileTo(helper.getSiblingFile("fernhollow-panelhost.real")) || !juce::File(tapProgram).copyFileTo(helper) ||
            !helper.setExecutePermission(true))
            return ::testing::AssertionFailure() << "cannot put the tap in the helper's place";
        if (tap.listener < 0) return ::testing::AssertionFailure() << "the tap's socket cannot listen";
        ::setenv("FERNHOLLOW_VST3", copy.getFullPathName().toRawUTF8(), 1);
        ::setenv("FERNHOLLOW_TAP", tap.path.c_str(), 1);
        headless_web_view();
        return ::testing::AssertionSuccess();
    }
    ~TappedBundle() {
        ::setenv("FERNHOLLOW_VST3", original.toRawUTF8(), 1);
        ::unsetenv("FERNHOLLOW_TAP");
        if (copy != juce::File()) (void)copy.getParentDirectory().deleteRecursively();
    }
};

// The processor's saved state as the host stores it: the document inside the VST3 component state.
std::unique_ptr<juce::XmlElement> stored_state(juce::AudioPluginInstance& instance) {
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr) return nullptr;
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText())) return nullptr;
    juce::MemoryInputStream in(block, false);
    if (in.readInt() != 0x21324356) return nullptr;
    const int size = in.readInt();
    if (size <= 0 || size > static_cast<int>(block.getSize())) return nullptr;
    juce::MemoryBlock text;
    in.readIntoMemoryBlock(text, size);
    return juce::parseXML(text.toString());
}

// The processor's CINDERA patch as the host would store it.
std::optional<qze_patch_t> stored_patch(juce::AudioPluginInstance& instance) {
    const auto inner = stored_state(instance);
    if (inner == nullptr) return std::nullopt;
    juce::MemoryOutputStream image;
    if (!juce::Base64::convertFromBase64(image, inner->getStringAttribute("qzp"))) return std::nullopt;
    qze_patch_t patch;
    if (qze_preset_read(&patch, static_cast<const std::uint8_t*>(image.getData()), image.getDataSize()) != 0) return std::nullopt;
    return patch;
}

// The processor's GYRE settings as the host would store them (the settings JSON of the state's
// GYRE document); void when there is none.
juce::var stored_gyre_settings(juce::AudioPluginInstance& instance) {
    const auto inner = stored_state(instance);
    const juce::XmlElement* gyre = inner != nullptr ? inner->getChildByName("GYRE") : nullptr;
    return gyre != nullptr ? juce::JSON::parse(gyre->getStringAttribute("settings")) : juce::var();
}

}  // namespace

// A test of a panel page in the real helper: on a display, with the tap program and ImageMagick,
// in a tapped copy of the bundle named after the test.
class HostPageTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (IsSkipped()) return;
        const char* display = std::getenv("DISPLAY");
        const char* tapProgram = std::getenv("FERNHOLLOW_TAP_PROGRAM");
        if (display == nullptr || *display == '\0' || tapProgram == nullptr) GTEST_SKIP() << "needs a display and the tap program";
        if (!ortle::base::testing::find_program("import")) GTEST_SKIP() << "ImageMagick is not installed";
        const juce::String name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(bundled.prepare("fernhollow-" + name, tapProgram));
    }
    TappedBundle bundled;
    PanelTap& tap = bundled.tap;
    const juce::File shots = shots_folder();
};

// The CINDERA page itself in the real helper, in the editor of the loaded bundle on a display: the
// page plays the processor and follows it. A knob turned by script events reaches the processor's
// host parameter and patch; a host parameter moved here turns the knob on the page.
TEST_F(HostPageTest, CinderaPagePlaysTheProcessor) {
    {
        Loaded loaded;
        auto instance = loaded.load();
        ASSERT_TRUE(instance != nullptr);
        auto shown = std::make_unique<EditorOnScreen>(*instance);
        ASSERT_TRUE(shown->editor != nullptr);
        const int width = shown->editor->getWidth();
        const int height = shown->editor->getHeight();

        ASSERT_TRUE(tap.connected()) << "the tap did not start";
        ASSERT_TRUE(tap.event("hello")) << "the page did not greet";
        // The plug-in's restore push reaches the page, which then reports its selection.
        const auto ui = tap.event("ui");
        ASSERT_TRUE(ui);
        EXPECT_EQ((*ui)[0].toString(), R"({"kind":"F","name":"Walnut Bass","dirty":false})");
        const juce::String display_text = "document.getElementById('display').textContent";
        EXPECT_EQ(tap.askUntil(display_text, [](const juce::var& a) { return a.toString() == "F01WALNUT BASSEDITED"; })
                      .toString(),
                  "F01WALNUT BASSEDITED");

        // Script events drag the CUTOFF knob of filter 1 upwards.
        auto& parameters = instance->getParameters();
        const float cutoffBefore = parameters[9]->getValue();
        tap.eval(R"((function () {
            var hit = document.querySelector('.knob[data-id="f1.cutoff"] .hit');
            var r = hit.getBoundingClientRect();
            var x = r.left + r.width / 2, y = r.top + r.height / 2;
            function send(type, dy) {
              hit.dispatchEvent(new PointerEvent(type, {bubbles: true, cancelable: true, pointerId: 7,
                pointerType: 'mouse', button: 0, clientX: x, clientY: y + dy}));
            }
            send('pointerdown', 0); send('pointermove', -20); send('pointermove', -60); send('pointerup', -60);
          })())");
        const juce::var cutoff = tap.askUntil("QZUI.patch.filt[0].cutoff", [](const juce::var& a) { return static_cast<int>(a) != 12896; });
        const int pageCutoff = static_cast<int>(cutoff);
        ASSERT_GT(pageCutoff, 12896) << "the knob did not turn";
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (std::fabs(parameters[9]->getValue() - pageCutoff / 32767.0f) > 1e-4f && juce::Time::getMillisecondCounter() < end)
            tap.service();
        EXPECT_NE(parameters[9]->getValue(), cutoffBefore);
        EXPECT_NEAR(parameters[9]->getValue(), pageCutoff / 32767.0f, 1e-4f) << "the host parameter follows the page";
        const auto stored = stored_patch(*instance);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->filt[0].cutoff, pageCutoff) << "the processor's patch carries the page's cutoff";
        EXPECT_EQ(tap.ask(display_text).toString(), "F01WALNUT BASSEDITED");
        EXPECT_FALSE(static_cast<bool>(tap.ask("document.querySelector('#display .p-edit').hidden"))) << "EDITED shows";

        // The host moves EMPHASIS of filter 1: the page's knob turns to it.
        parameters[10]->setValueNotifyingHost(0.75f);
        const juce::String readout =
            "[QZUI.patch.filt[0].res, document.querySelector('.knob[data-id=\"f1.res\"] .k-cap').style.transform]";
        const juce::var seen = tap.askUntil(readout, [](const juce::var& a) { return std::abs(static_cast<int>(a[0]) - 24575) <= 1; });
        const int res = static_cast<int>(seen[0]);
        EXPECT_NEAR(res, 24575, 1);
        const juce::String turn = seen[1].toString();
        ASSERT_TRUE(turn.startsWith("rotate(") && turn.endsWith("deg)")) << turn;
        EXPECT_NEAR(turn.fromFirstOccurrenceOf("(", false, false).getDoubleValue(), -150.0 + 300.0 * res / 32767.0, 0.01) << turn;

        // The panel and its two overlays, as the user sees them.
        const auto settled = [&](const juce::String& action) { tap.settle(action); };
        settled("1");
        EXPECT_TRUE(screenshot(shots.getChildFile("cindera-panel.png"), width, height));
        settled("QZUI.toggleOverlay('matrix')");
        EXPECT_EQ(tap.ask("document.getElementById('btn-matrix').textContent").toString(), "PANEL");
        EXPECT_TRUE(screenshot(shots.getChildFile("cindera-matrix.png"), width, height));
        settled("QZUI.toggleOverlay('fx')");
        EXPECT_EQ(juce::JSON::toString(
                      tap.ask("[document.getElementById('overlay-matrix').hidden, document.getElementById('overlay-fx').hidden]"),
                      true),
                  "[true, false]");
        EXPECT_TRUE(screenshot(shots.getChildFile("cindera-effects.png"), width, height));

        shown.reset();
        instance.reset();
    }
}

namespace {

// The index of the loaded plug-in's parameter with this name; -1 when there is none.
int parameter_named(juce::AudioPluginInstance& instance, const juce::String& name) {
    const auto& parameters = instance.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName(64) == name) return i;
    return -1;
}

// The page's script that drags a knob (a CSS selector of its dial) by `dy` screen pixels, as a
// mouse does.
juce::String drag_script(const juce::String& dial, int dy) {
    return "(function () {"
           " var dial = " + dial + ";"
           " var r = dial.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
           " function send(type, d) { dial.dispatchEvent(new PointerEvent(type, {bubbles: true, cancelable: true,"
           "   pointerId: 7, pointerType: 'mouse', button: 0, clientX: x, clientY: y + d})); }"
           " send('pointerdown', 0); send('pointermove', " + juce::String(dy / 2) + "); send('pointermove', " +
           juce::String(dy) + "); send('pointerup', " + juce::String(dy) + ");"
           "})()";
}

}  // namespace

// The GYRE page itself in the real helper, in the editor of the loaded bundle on a display, with
// the processor playing: the page is built from the processor's full state and reads its meters;
// a knob dragged by script events reaches the processor's host parameter, a host parameter moved
// here reaches the page's readout, and a loop drawn on the puck screen becomes the processor's
// drawn path. Screenshots: the page with a layer inspector open, and the puck screen with the
// drawn loop while a note plays.
TEST_F(HostPageTest, GyrePagePlaysTheProcessor) {
    Loaded loaded;
    auto instance = loaded.load(44100.0);
    ASSERT_TRUE(instance != nullptr);
    instance->prepareToPlay(44100.0, 512);
    instance->setCurrentProgram(16);
    pump();
    // The processor plays while the test waits: blocks rendered between turns of the message loop,
    // with a note held once the test asks for it.
    const int channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    int note = 0;  // 0 none, 1 to start, 2 held
    tap.beside = [&] {
        for (int b = 0; b < 2; ++b) {
            buffer.clear();
            juce::MidiBuffer midi;
            if (note == 1) {
                midi.addEvent(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)), 0);
                note = 2;
            }
            instance->processBlock(buffer, midi);
        }
    };
    {
        auto shown = std::make_unique<EditorOnScreen>(*instance);
        ASSERT_TRUE(shown->editor != nullptr);
        const int width = shown->editor->getWidth();
        const int height = shown->editor->getHeight();

        ASSERT_TRUE(tap.connected()) << "the tap did not start";
        ASSERT_TRUE(tap.event("o.hello")) << "the GYRE page did not greet";
        EXPECT_EQ(tap.askUntil("document.documentElement.getAttribute('data-ready')",
                               [](const juce::var& a) { return a.toString() == "1"; }).toString(),
                  "1")
            << "the page was not built from the processor's state";
        EXPECT_EQ(tap.ask("[document.querySelector('.preset-name').textContent,"
                          " document.querySelector('.preset-kind').textContent]").toString(),
                  juce::var(juce::Array<juce::var>{"RUSTED SATELLITE", "FACTORY"}).toString());
        EXPECT_EQ(tap.askUntil("document.querySelectorAll('.status-line')[2].textContent",
                               [](const juce::var& a) { return a.toString().startsWith("44.1 kHz"); }).toString().substring(0, 8),
                  "44.1 kHz")
            << "the page reads the processor's meter";
        EXPECT_EQ(static_cast<int>(tap.ask("document.querySelectorAll('.layer-card').length")), 3);

        // Script events drag the OUTPUT knob up: the processor's host parameter follows the page.
        const int output = parameter_named(*instance, "GYRE Output");
        ASSERT_GE(output, 0);
        auto& parameters = instance->getParameters();
        const float before = parameters[output]->getValue();
        const juce::String outputIndex = "GYR._debug().state.host.findIndex(function (r) { return r.id === 'gyre_output'; })";
        tap.eval(drag_script("document.querySelector('.output-knob .knob-svg')", -40));
        const juce::var paged = tap.askUntil("GYR._debug().hostValues[" + outputIndex + "]",
                                             [&](const juce::var& a) { return std::fabs(static_cast<double>(a) - before) > 0.01; });
        const double pageValue = static_cast<double>(paged);
        ASSERT_GT(pageValue, before + 0.01) << "the knob did not turn";
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (std::fabs(parameters[output]->getValue() - pageValue) > 1e-4 && juce::Time::getMillisecondCounter() < end)
            tap.service();
        EXPECT_NEAR(parameters[output]->getValue(), pageValue, 1e-4) << "the host parameter follows the page";
        EXPECT_EQ(tap.ask("document.querySelector('.preset-kind').textContent").toString(),
                  juce::String::fromUTF8("FACTORY \xC2\xB7 EDITED"));

        // The host moves layer 1's cutoff: the page's CUTOFF readout shows it.
        const int cutoff = parameter_named(*instance, "GYRE L1 Cutoff");
        ASSERT_GE(cutoff, 0);
        parameters[cutoff]->setValueNotifyingHost(0.5f);
        const juce::String cutoffText =
            "Array.prototype.filter.call(document.querySelectorAll('.layer-card')[0].querySelectorAll('.knob'),"
            " function (k) { return k.querySelector('.knob-label') && k.querySelector('.knob-label').textContent === 'CUTOFF'; })"
            "[0].querySelector('.knob-text').textContent";
        EXPECT_EQ(tap.askUntil(cutoffText, [](const juce::var& a) { return a.toString() == "632 Hz"; }).toString(), "632 Hz");

        // A layer inspector, as the user sees it.
        tap.settle("document.querySelectorAll('.layer-card')[1].querySelector('.src-win').dispatchEvent("
                   "new PointerEvent('pointerdown', {bubbles: true, button: 0, pointerId: 7}))");
        EXPECT_EQ(tap.ask("document.querySelector('#insp.open .overlay-title').textContent").toString(),
                  juce::String::fromUTF8("LAYER 2 \xC2\xB7 SOURCE"));
        EXPECT_TRUE(screenshot(shots.getChildFile("gyre-inspector.png"), width, height));
        tap.eval("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))");
        EXPECT_FALSE(static_cast<bool>(tap.ask("!!document.querySelector('.overlay.open')")));

        // A loop drawn on the puck screen in DRAWN mode becomes the processor's drawn path.
        tap.eval("document.querySelectorAll('.path-pill .pill-btn')[3].dispatchEvent("
                 "new PointerEvent('pointerdown', {bubbles: true, button: 0, pointerId: 7}))");
        tap.eval(R"((function () {
            var screen = document.querySelector('.screen-svg'), r = screen.getBoundingClientRect();
            function at(x, y) { return {clientX: r.left + (187 + 0.82 * 187 * x) * r.width / 374,
                                        clientY: r.top + (158 - 0.82 * 158 * y) * r.height / 316}; }
            function send(type, p) {
              screen.dispatchEvent(new PointerEvent(type, Object.assign({bubbles: true, cancelable: true, pointerId: 7,
                pointerType: 'mouse', button: 0}, p)));
            }
            var points = [];
            for (var i = 0; i <= 72; i++) {
              var t = 2 * Math.PI * i / 72, radius = 0.42 + 0.16 * Math.sin(3 * t);
              points.push(at(0.1 + radius * Math.cos(t), -0.05 + 0.85 * radius * Math.sin(t)));
            }
            send('pointerdown', points[0]);
            points.slice(1).forEach(function (p) { send('pointermove', p); });
            send('pointerup', points[points.length - 1]);
          })())");
        EXPECT_EQ(tap.askUntil("document.querySelector('.toast').textContent",
                               [](const juce::var& a) { return a.toString() == "GYRE PATH DRAWN"; }).toString(),
                  "GYRE PATH DRAWN");
        const juce::var drawn = tap.ask("GYR._debug().settings.drawn");
        ASSERT_TRUE(drawn.isArray());
        EXPECT_GE(drawn.size(), 8);
        EXPECT_LE(drawn.size(), 64);
        juce::var stored;
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        do {
            tap.service();
            stored = stored_gyre_settings(*instance);
        } while ((!stored["drawn"].isArray() || stored["drawn"].size() != drawn.size()) && juce::Time::getMillisecondCounter() < until);
        ASSERT_TRUE(stored["drawn"].isArray());
        ASSERT_EQ(stored["drawn"].size(), drawn.size()) << "the processor keeps the page's loop";
        EXPECT_EQ(static_cast<int>(stored["path"]), 3);
        for (int k = 0; k < drawn.size(); ++k) {
            EXPECT_NEAR(static_cast<double>(stored["drawn"][k][0]), static_cast<double>(drawn[k][0]), 1e-6) << k;
            EXPECT_NEAR(static_cast<double>(stored["drawn"][k][1]), static_cast<double>(drawn[k][1]), 1e-6) << k;
        }

        // A note plays: the meters count its voice, and the puck the processor moves runs on the
        // loop the page drew: its whole trail (40 meters of distinct positions) lies within two
        // drawing units of the dashed path. Then the screenshot.
        note = 1;
        const juce::var voices = tap.askUntil("document.querySelectorAll('.status-line')[0].textContent",
                                              [](const juce::var& a) { return a.toString() != "VOICES 00/48"; });
        EXPECT_NE(voices.toString(), "VOICES 00/48") << "the page shows no voice of the held note";
        const juce::String trailOnPath = R"((function () {
            function points(d) {
              return (d.match(/[ML][^ML]+/g) || []).map(function (s) { var v = s.slice(1).split(' '); return [+v[0], +v[1]]; });
            }
            var trail = points(document.querySelector('.trail').getAttribute('d'));
            var path = points(document.querySelector('.gyre-path').getAttribute('d'));
            function away(p, a, b) {
              var dx = b[0] - a[0], dy = b[1] - a[1], l = dx * dx + dy * dy;
              var t = l ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l)) : 0;
              return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
            }
            var distinct = {}, worst = 0;
            trail.forEach(function (p) {
              distinct[p.join(' ')] = 1;
              var best = 1e9;
              for (var i = 1; i < path.length; i++) best = Math.min(best, away(p, path[i - 1], path[i]));
              worst = Math.max(worst, best);
            });
            return Object.keys(distinct).length >= 20 ? worst : 1e9;
          })())";
        const double worst = static_cast<double>(tap.askUntil(trailOnPath, [](const juce::var& a) { return static_cast<double>(a) < 2.0; }));
        EXPECT_LT(worst, 2.0) << "the puck's trail leaves the drawn loop by " << worst << " drawing units";
        tap.settle("1");
        EXPECT_TRUE(screenshot(shots.getChildFile("gyre-puck-loop.png"), width, height));

        tap.beside = nullptr;
        shown.reset();
    }
    instance->releaseResources();
    instance.reset();
}
