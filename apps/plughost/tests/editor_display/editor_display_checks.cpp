// Editor windows of the real host on a display (run under xvfb-run, which runs no window manager):
// what X clients see of them through xprop and xwininfo, and how they close.
#include "ortle/base/sanitizers.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "served_host.hpp"
#include "win/editor_window.hpp"

// Last: Xlib's macros (Bool, None, Status) would meet the names above.
#include <X11/Xlib.h>

#include "win/x_display.hpp"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"
#include "win/run_loop.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using testing::Served;
using namespace std::chrono_literals;

// Standard output of a shell command line (its status ignored).
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A window of the test's own standing in for the desktop program's window.
struct Owner {
    Owner() {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~Owner() {
        if (display != nullptr) XCloseDisplay(display);
    }
    // What a window manager sends for the close box.
    void send_delete(std::uint64_t target) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(target);
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, static_cast<Window>(target), False, NoEventMask, &event);
        XSync(display, False);
    }
    Display* display = nullptr;
    Window window = 0;
};

std::uint64_t window_of(Served& s) {
    const json::Value reply = s.host->request(R"({"op":"editorWindow"})");
    const json::Value* window = reply.get("window");
    return window != nullptr && window->as_u64() != nullptr ? *window->as_u64() : 0;
}

std::string open_line(std::uint64_t owner, std::string_view title, bool show) {
    return R"({"op":"openEditor","owner":)" + std::to_string(owner) + R"(,"title":")" + std::string(title) +
           R"(","show":)" + (show ? "true" : "false") + "}";
}

void shoot(std::uint64_t window, const std::string& name) {
    fs::create_directories(TUNVALE_EDITOR_SHOTS);
    run("import -window " + std::to_string(window) + " " + std::string(TUNVALE_EDITOR_SHOTS) + "/" + name + ".png");
}

// Waits until `ready` holds, for up to two seconds.
template <typename Ready>
bool settles(Ready ready) {
    for (int i = 0; i < 100; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

#define NEED_DISPLAY()                                              \
    Owner owner;                                                    \
    if (owner.display == nullptr) GTEST_SKIP() << "no X display"

std::string probe(std::string_view variant) { return std::string(TUNVALE_TEST_VST2) + "/probe-" + std::string(variant) + ".so"; }

std::string load_line(const std::string& path) { return R"({"op":"load","kind":"vst2","path":")" + path + R"("})"; }

TEST(EditorWindow, WhatXClientsSeeOfIt) {
    NEED_DISPLAY();
    Served s;
    ASSERT_NE(s.ask(load_line(probe("editor"))).find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(s.ask(open_line(owner.window, "Probe \u00e9dition", true)), R"({"ok":true})");
    const std::uint64_t window = window_of(s);
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    const std::string props = run("xprop -id " + id);
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"ortle-plughost\", \"OrtlePluginWindow\""), std::string::npos) << props;
    char owner_hex[32];
    std::snprintf(owner_hex, sizeof owner_hex, "0x%lx", owner.window);
    EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(owner_hex)), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Probe \u00e9dition\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(UTF8_STRING) = \"Probe \u00e9dition\""), std::string::npos) << props;
    // The probe's editor is 320 x 192 before it opens and 360 x 216 once open: the second size holds.
    EXPECT_NE(props.find("program specified minimum size: 360 by 216"), std::string::npos) << props;
    EXPECT_NE(props.find("program specified maximum size: 360 by 216"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW"), std::string::npos) << props;
    const std::string info = run("xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 360"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 216"), std::string::npos) << info;
    EXPECT_TRUE(settles([&] { return run("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
    shoot(window, "probe-editor");

    // Opening again leaves one window; closing leaves none.
    EXPECT_EQ(s.ask(open_line(owner.window, "Probe twice", true)), R"({"ok":true})");
    const std::uint64_t second = window_of(s);
    EXPECT_NE(second, window) << "every open makes a new window";
    const std::string tree = run("xwininfo -root -tree");
    EXPECT_EQ(count_of(tree, "\"Probe twice\""), 1u) << tree;
    EXPECT_EQ(count_of(tree, "\"Probe \u00e9dition\""), 0u) << tree;
    EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
    EXPECT_EQ(window_of(s), 0u);
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
    EXPECT_NE(run("xwininfo -id " + std::to_string(second)).find("No such window"), std::string::npos);
}

TEST(EditorWindow, TheCloseBoxClosesTheEditor) {
    NEED_DISPLAY();
    Served s;
    ASSERT_NE(s.ask(load_line(probe("editor"))).find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(s.ask(open_line(owner.window, "Closing", true)), R"({"ok":true})");
    const std::uint64_t window = window_of(s);
    owner.send_delete(window);
    EXPECT_TRUE(settles([&] { return s.ask(R"({"op":"editorOpen"})") == R"({"ok":true,"open":false})"; }));
    EXPECT_EQ(window_of(s), 0u);
    EXPECT_NE(run("xwininfo -id " + std::to_string(window)).find("No such window"), std::string::npos);

    // A window destroyed by someone else (xdotool's windowclose destroys it): the slot does not
    // notice, so "editorOpen" is false while "editorWindow" still answers it until the next close.
    ASSERT_EQ(s.ask(open_line(owner.window, "Destroyed", true)), R"({"ok":true})");
    const std::uint64_t destroyed = window_of(s);
    run("xdotool windowclose " + std::to_string(destroyed));
    EXPECT_TRUE(settles([&] { return s.ask(R"({"op":"editorOpen"})") == R"({"ok":true,"open":false})"; }));
    EXPECT_EQ(window_of(s), destroyed);
    EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
    EXPECT_EQ(window_of(s), 0u);
}

TEST(EditorWindow, HiddenSmallAndWithoutOwner) {
    NEED_DISPLAY();
    Served s;
    ASSERT_NE(s.ask(load_line(probe("plain"))).find(R"("ok":true)"), std::string::npos);
    // The probe's editor rectangle is 0 x 0; 999999 is no window.
    ASSERT_EQ(s.ask(open_line(999999, "Hidden", false)), R"({"ok":true})");
    const std::string id = std::to_string(window_of(s));
    const std::string info = run("xwininfo -id " + id);
    EXPECT_NE(info.find("Width: 100"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 60"), std::string::npos) << info;
    EXPECT_NE(info.find("IsUnMapped"), std::string::npos) << info;
    EXPECT_EQ(run("xprop -id " + id + " WM_TRANSIENT_FOR").find("window id"), std::string::npos);
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
}

// An effect that flags no editor is refused at once: no window is made for it.
TEST(EditorWindow, AnEffectWithoutTheEditorFlagHasNoWindow) {
    NEED_DISPLAY();
    Served s;
    ASSERT_NE(s.ask(load_line(probe("noeditor"))).find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(s.ask(open_line(owner.window, "None", true)), R"({"error":"This plugin has no window.","ok":false})");
    EXPECT_EQ(window_of(s), 0u);
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
}

// Debian's own effects draw their editors into our window.
TEST(EditorWindow, DistrhoAndLspEditorsOpenInIt) {
    NEED_DISPLAY();
    const struct {
        std::string path;
        std::string shot;
    } editors[] = {{"/usr/lib/vst/PingPongPan-vst.so", "pingpongpan"},
                   {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "lsp-compressor"}};
    for (const auto& e : editors) {
        if (!fs::exists(e.path)) continue;
        Served s;
        ASSERT_NE(s.ask(load_line(e.path)).find(R"("ok":true)"), std::string::npos) << e.path;
        ASSERT_EQ(s.ask(open_line(owner.window, e.shot, true)), R"({"ok":true})") << e.path;
        const std::string id = std::to_string(window_of(s));
        EXPECT_TRUE(settles([&] { return run("xwininfo -children -id " + id).find(" child") != std::string::npos &&
                                         run("xwininfo -children -id " + id).find("0 children") == std::string::npos; }))
            << e.path << ": the plug-in's own window lives in ours";
        std::this_thread::sleep_for(300ms);  // let it draw
        shoot(window_of(s), e.shot);
        EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
        EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
    }
}

// ---- LV2 plug-ins' own X11 interfaces

std::string lv2_load_line(const std::string& bundle) {
    return R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/)" + bundle + R"("})";
}

// The number of pixels that differ between two screenshots within `area` (ImageMagick's compare).
long differing_pixels(const std::string& a, const std::string& b, const std::string& area) {
    const std::string shots = TUNVALE_EDITOR_SHOTS;
    const std::string out = run("compare -metric AE '" + shots + "/" + a + ".png" + area + "' '" + shots + "/" + b +
                                ".png" + area + "' null:");
    return std::atol(out.c_str());
}

// The "value" of the entry with this id in a "params" reply.
double param_value(const std::string& reply, int id) {
    const std::string key = "\"id\":" + std::to_string(id) + ",";
    const std::size_t at = reply.find(key);
    if (at == std::string::npos) return -1;
    const std::size_t value = reply.find("\"value\":", at);
    return value == std::string::npos ? -1 : std::atof(reply.c_str() + value + 8);
}

#define NEED_LV2(bundle)                                            \
    if (!fs::exists("/usr/lib/lv2/" bundle "/manifest.ttl")) GTEST_SKIP() << bundle " is not installed"

TEST(Lv2Editor, DistrhoInterfacesOpenInOurWindow) {
    NEED_DISPLAY();
    for (const std::string bundle : {"PingPongPan.lv2", "3BandEQ.lv2"}) {
        if (!fs::exists("/usr/lib/lv2/" + bundle)) continue;
        Served s;
        ASSERT_NE(s.ask(lv2_load_line(bundle)).find(R"("ok":true)"), std::string::npos) << bundle;
        ASSERT_EQ(s.ask(open_line(owner.window, bundle, true)), R"({"ok":true})") << bundle;
        const std::uint64_t window = window_of(s);
        const std::string id = std::to_string(window);
        EXPECT_TRUE(settles([&] { return run("xwininfo -children -id " + id).find("1 child") != std::string::npos; }))
            << bundle << ": the interface's window lives in ours";
        char owner_hex[32];
        std::snprintf(owner_hex, sizeof owner_hex, "0x%lx", owner.window);
        EXPECT_NE(run("xprop -id " + id + " WM_TRANSIENT_FOR").find(owner_hex), std::string::npos);
        // The window takes the interface's own size, not the first 400 x 300.
        const std::string info = run("xwininfo -id " + id);
        EXPECT_EQ(info.find("Width: 400"), std::string::npos) << info;
        EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
        std::this_thread::sleep_for(300ms);
        shoot(window, "lv2-" + bundle.substr(0, bundle.size() - 4));
        EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
        EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
        EXPECT_NE(run("xwininfo -id " + id).find("No such window"), std::string::npos);
    }
}

// A "set" reaches the interface at the next idle; a drag in the interface reaches the plug-in.
constexpr const char* knob = "215 100";            // the width knob's centre, in the window
constexpr const char* knob_area = "[90x90+170+55]";  // around it
TEST(Lv2Editor, TheInterfaceFollowsThePluginAndBack) {
    NEED_DISPLAY();
    NEED_LV2("PingPongPan.lv2");
    Served s;
    ASSERT_NE(s.ask(lv2_load_line("PingPongPan.lv2")).find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(s.ask(open_line(owner.window, "Ping Pong Pan", true)), R"({"ok":true})");
    const std::uint64_t window = window_of(s);
    std::this_thread::sleep_for(300ms);
    shoot(window, "lv2-pingpongpan-before");
    ASSERT_NE(s.ask(R"({"op":"set","param":"width","value":0.0})").find(R"("ok":true)"), std::string::npos);
    std::this_thread::sleep_for(300ms);
    shoot(window, "lv2-pingpongpan-set");
    EXPECT_GT(differing_pixels("lv2-pingpongpan-before", "lv2-pingpongpan-set", knob_area), 100);
    EXPECT_EQ(differing_pixels("lv2-pingpongpan-before", "lv2-pingpongpan-set", "[60x60+0+100]"), 0);

    const std::string before = s.ask(R"({"op":"params"})");
    const double width_before = param_value(before, 5);
    EXPECT_EQ(width_before, 0.0) << before;
    const std::string id = std::to_string(window);
    run("xdotool mousemove --window " + id + " " + std::string(knob) +
        " mousedown 1 sleep 0.1 mousemove_relative -- 0 -20 sleep 0.1 mousemove_relative -- 0 -20 sleep 0.1 mouseup 1");
    // The interface's writes reach the plug-in before the next block.
    std::vector<std::vector<float>> out;
    EXPECT_TRUE(settles([&] {
        s.block(out, 64, 0.0f, BlockWait::up_to(std::chrono::seconds(5)));
        return param_value(s.ask(R"({"op":"params"})"), 5) > 0.05;
    })) << s.ask(R"({"op":"params"})");
    owner.send_delete(window);
    EXPECT_TRUE(settles([&] { return s.ask(R"({"op":"editorOpen"})") == R"({"ok":true,"open":false})"; }));
    EXPECT_EQ(window_of(s), 0u);
}

// The plain value of a control in a "getState" reply.
double state_control(const std::string& reply, const std::string& symbol) {
    const std::size_t at = reply.find("\"" + symbol + "\":");
    return at == std::string::npos ? -1 : std::atof(reply.c_str() + at + symbol.size() + 3);
}

// The worker probe's interface reports into its "size" control: distinct ports heard x 1000 +
// events of "requests"; it closes itself once "reschedule" is on.
TEST(Lv2Editor, PortEventsOnlyForChangesAndTheInterfaceClosesItself) {
    NEED_DISPLAY();
    Served s;
    ASSERT_NE(s.ask(R"({"op":"load","kind":"lv2","path":")" + std::string(TUNVALE_TEST_LV2_WORKER) + R"("})")
                  .find(R"("ok":true)"),
              std::string::npos);
    ASSERT_EQ(s.ask(open_line(owner.window, "Probe", false)), R"({"ok":true})");
    // The interface asked for 320 x 240 through ui:resize.
    const std::string info = run("xwininfo -id " + std::to_string(window_of(s)));
    EXPECT_NE(info.find("Width: 320"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 240"), std::string::npos) << info;
    std::vector<std::vector<float>> out;
    const auto reported = [&](double expected) {
        return settles([&] {
            s.block(out, 64, 0.0f, BlockWait::up_to(std::chrono::seconds(5)));
            return state_control(s.ask(R"({"op":"getState"})"), "size") == expected;
        });
    };
    // Every control port once on opening, the one of value 0 too.
    EXPECT_TRUE(reported(12001)) << s.ask(R"({"op":"getState"})");
    ASSERT_NE(s.ask(R"({"op":"set","param":"requests","value":0.005})").find(R"("ok":true)"), std::string::npos);
    EXPECT_TRUE(reported(12002)) << s.ask(R"({"op":"getState"})");
    ASSERT_NE(s.ask(R"({"op":"set","param":"requests","value":0.005})").find(R"("ok":true)"), std::string::npos);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(reported(12002)) << "an unchanged value is not sent again";
    // Opening again replaces window and interface: the fresh one hears every port once.
    const std::uint64_t first = window_of(s);
    ASSERT_EQ(s.ask(open_line(owner.window, "Probe again", false)), R"({"ok":true})");
    EXPECT_NE(window_of(s), first);
    EXPECT_NE(run("xwininfo -id " + std::to_string(first)).find("No such window"), std::string::npos);
    EXPECT_TRUE(reported(12001)) << s.ask(R"({"op":"getState"})");
    ASSERT_NE(s.ask(R"({"op":"set","param":"reschedule","value":1})").find(R"("ok":true)"), std::string::npos);
    EXPECT_TRUE(settles([&] { return s.ask(R"({"op":"editorOpen"})") == R"({"ok":true,"open":false})"; }));
    EXPECT_EQ(window_of(s), 0u);
}

TEST(Lv2Editor, AnOpenGLInterfaceOpensUnderMesa) {
    NEED_DISPLAY();
    NEED_LV2("fil4.lv2");
    Served s;
    ASSERT_NE(s.ask(R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/fil4.lv2","class":"http://gareus.org/oss/lv2/fil4#stereo"})")
                  .find(R"("ok":true)"),
              std::string::npos);
    ASSERT_EQ(s.ask(open_line(owner.window, "fil4", true)), R"({"ok":true})");
    const std::uint64_t window = window_of(s);
    EXPECT_TRUE(settles([&] { return run("xwininfo -children -id " + std::to_string(window)).find("1 child") != std::string::npos; }));
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
    std::this_thread::sleep_for(500ms);
    shoot(window, "lv2-fil4");
    EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
}

// x42's interfaces (OpenGL, robtk) opened, closed and opened again, three times over: each
// opening is a fresh instance in a fresh window, and the host lives through it all.
TEST(Lv2Editor, X42InterfacesOpenAgainAfterTheyClosed) {
    NEED_DISPLAY();
    struct Case {
        const char* bundle;
        const char* uri;
    };
    for (const Case c : {Case{"fil4.lv2", "http://gareus.org/oss/lv2/fil4#stereo"},
                         Case{"dpl.lv2", "http://gareus.org/oss/lv2/dpl#stereo"}}) {
        if (!fs::exists(std::string("/usr/lib/lv2/") + c.bundle)) continue;
        SCOPED_TRACE(c.bundle);
        Served s;
        ASSERT_NE(s.ask(std::string(R"({"op":"load","kind":"lv2","path":"/usr/lib/lv2/)") + c.bundle + R"(","class":")" +
                        c.uri + R"("})")
                      .find(R"("ok":true)"),
                  std::string::npos);
        std::uint64_t last = 0;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(s.ask(open_line(owner.window, c.bundle, true)), R"({"ok":true})");
            const std::uint64_t window = window_of(s);
            EXPECT_NE(window, last);
            last = window;
            EXPECT_TRUE(settles([&] {
                return run("xwininfo -children -id " + std::to_string(window)).find("1 child") != std::string::npos;
            }));
            std::this_thread::sleep_for(300ms);  // the interface draws and idles a while
            EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":true})");
            if (round == 1 && std::string(c.bundle) == "fil4.lv2") shoot(window, "lv2-fil4-reopened");
            EXPECT_EQ(s.ask(R"({"op":"closeEditor"})"), R"({"ok":true})");
            EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
        }
        EXPECT_NE(s.ask(R"({"op":"params"})").find(R"("ok":true)"), std::string::npos) << "the host lives";
    }
}

TEST(Lv2Editor, APluginWithoutAnInterface) {
    NEED_DISPLAY();
    NEED_LV2("eg-amp.lv2");
    NEED_LV2("PingPongPan.lv2");
    Served s;
    // Replacing a plug-in closes its interface and window.
    ASSERT_NE(s.ask(lv2_load_line("PingPongPan.lv2")).find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(s.ask(open_line(owner.window, "Replaced", true)), R"({"ok":true})");
    const std::uint64_t replaced = window_of(s);
    ASSERT_NE(s.ask(lv2_load_line("eg-amp.lv2")).find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(window_of(s), 0u);
    EXPECT_NE(run("xwininfo -id " + std::to_string(replaced)).find("No such window"), std::string::npos);
    EXPECT_EQ(s.ask(open_line(owner.window, "Amp", true)), R"({"error":"This plugin has no window.","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"editorOpen"})"), R"({"ok":true,"open":false})");
}

}  // namespace
}  // namespace ortle::plughost

namespace ortle::plughost {
namespace {

// The view form in this process: the window procedure tells the view its new size.
struct SizeView : EditorView {
    void on_size(int w, int h) override { sizes.emplace_back(w, h); }
    void removed() override { ++removals; }
    std::vector<std::pair<int, int>> sizes;
    int removals = 0;
};

TEST(EditorWindow, AResizedViewWindowTellsItsView) {
    NEED_DISPLAY();
    auto view = std::make_shared<SizeView>();
    std::uint64_t attached_to = 0;
    ASSERT_TRUE(open_view_editor_window(owner.window, "View", 300, 200, true, true, view, [&](std::uint64_t w) {
        attached_to = w;
        return true;
    }));
    const auto window = static_cast<std::uint64_t>(editor_window_handle());
    EXPECT_EQ(attached_to, window);
    EXPECT_EQ(run("xprop -id " + std::to_string(window) + " WM_NORMAL_HINTS").find("minimum size"), std::string::npos)
        << "a resizable window gives no fixed size";
    XResizeWindow(owner.display, static_cast<Window>(window), 420, 260);
    XSync(owner.display, False);
    EXPECT_TRUE(settles([&] {
        serve_editor_events();
        return !view->sizes.empty() && view->sizes.back() == std::pair{420, 260};
    }));
    resize_editor_window(330, 210);
    EXPECT_TRUE(settles([&] {
        serve_editor_events();
        return !view->sizes.empty() && view->sizes.back() == std::pair{330, 210};
    }));
    // The view asks for a size of its own: the window follows and the view is told at once.
    const ViewRect wanted{10, 20, 510, 320};
    EXPECT_EQ(resize_view(view.get(), &wanted), ViewResize::done);
    EXPECT_EQ(view->sizes.back(), (std::pair{500, 300}));
    EXPECT_TRUE(settles([&] {
        return run("xwininfo -id " + std::to_string(window)).find("Width: 500") != std::string::npos;
    }));
    close_editor_window();
    EXPECT_EQ(view->removals, 1);
    EXPECT_FALSE(x_window_exists(owner.display, window));
}

TEST(EditorWindow, APluginThatRefusesTheWindowLeavesNone) {
    NEED_DISPLAY();
    int closed = 0;
    const auto refused = open_vst2_editor_window(
        owner.window, "Refused", 200, 100, true, [](std::uint64_t) { return false; }, [&] { ++closed; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The plugin's window failed to open.");
    EXPECT_EQ(closed, 1) << "the close action ran when the window was closed";
    EXPECT_EQ(editor_window_handle(), 0);
    EXPECT_EQ(count_of(run("xwininfo -root -tree"), "\"Refused\""), 0u);
}

}  // namespace
}  // namespace ortle::plughost

#ifdef TUNVALE_TEST_VST3
#include <dlfcn.h>

#include "vst3_probe.hpp"

namespace ortle::plughost {
namespace {

const std::string vst3_probe_bundle = std::string(TUNVALE_TEST_VST3) + "/Probe.vst3";

// The probe module held open by the test, so that its record outlives the host's loads.
struct Vst3ProbeModule {
    Vst3ProbeModule() {
        handle = ::dlopen((vst3_probe_bundle + "/Contents/x86_64-linux/Probe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(::dlerror());
        probe = reinterpret_cast<Vst3ProbeFunction>(::dlsym(handle, "tunvale_vst3_probe"))();
        *probe = Vst3Probe{};
    }
    ~Vst3ProbeModule() { ::dlclose(handle); }
    Vst3ProbeModule(const Vst3ProbeModule&) = delete;
    Vst3ProbeModule& operator=(const Vst3ProbeModule&) = delete;
    // The logged calls of the view, in order.
    std::vector<std::string> view_calls() const {
        std::vector<std::string> kept;
        for (const std::string& call : probe->log.calls) {
            if (call.starts_with("view.") || call.starts_with("createView")) kept.push_back(call);
        }
        return kept;
    }
    void* handle = nullptr;
    Vst3Probe* probe = nullptr;
};

// Serves the main loop's run loop (descriptors and timers) and the X events for `span`.
void serve_loop_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        main_run_loop().append_poll_fds(fds);
        ::poll(fds.data(), fds.size(), main_run_loop().wait_limit_ms(std::chrono::steady_clock::now(), 5));
        serve_editor_events();
        main_run_loop().serve(fds, std::chrono::steady_clock::now());
    }
}

std::string geometry(std::uint64_t window) {
    const std::string info = run("xwininfo -id " + std::to_string(window));
    const auto value = [&](const std::string& key) {
        const std::size_t at = info.find(key);
        return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + at + key.size()));
    };
    return value("Width: ") + "x" + value("Height: ");
}

TEST(Vst3Editor, TheViewGetsItsWindowSizeStyleScaleAndFrame) {
    NEED_DISPLAY();
    const struct {
        const char* name;
        bool can_resize;
        bool size_fails;
        int width, height;
        const char* window;  // its client size
        bool fixed;
    } cases[] = {
        {"fixed", false, false, 320, 200, "320x200", true},
        {"no size", false, true, 320, 200, "600x400", true},
        {"tiny", false, false, 10, 10, "100x60", true},
        {"resizable", true, false, 300, 240, "300x240", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3ProbeModule probe;
        auto& config = probe.probe->config;
        config.has_view = true;
        config.view_can_resize = c.can_resize;
        config.view_size_fails = c.size_fails;
        config.view_width = c.width;
        config.view_height = c.height;
        config.view_timer = true;
        auto loaded = load_vst3(vst3_probe_bundle, "", 2, 48000.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        Vst3Plugin& plugin = **loaded;
        ASSERT_TRUE(plugin.open_editor(static_cast<std::int64_t>(owner.window), "Probe", true));
        const auto window = static_cast<std::uint64_t>(editor_window_handle());
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(plugin.editor_open());
        EXPECT_EQ(probe.probe->log.view_parent, window);
        EXPECT_EQ(geometry(window), c.window);
        EXPECT_EQ(run("xprop -id " + std::to_string(window) + " WM_NORMAL_HINTS").find("minimum size") != std::string::npos,
                  c.fixed);
        Display* ours = editor_display();
        EXPECT_EQ(probe.probe->log.content_scale,
                  vst3_content_scale(XResourceManagerString(ours), std::getenv("GDK_SCALE")));
        // The view's timer fires from the main loop.
        EXPECT_EQ(main_run_loop().timer_count(), 1u);
        const auto ticks = [&] { return probe.probe->log.timer_ticks; };
        EXPECT_TRUE(settles([&] {
            serve_loop_for(20ms);
            return ticks() >= 3;
        }));
        if (c.can_resize) {
            XResizeWindow(owner.display, static_cast<Window>(window), 420, 260);
            XSync(owner.display, False);
            EXPECT_TRUE(settles([&] {
                serve_loop_for(20ms);
                const auto calls = probe.view_calls();
                return std::find(calls.begin(), calls.end(), "view.onSize 420x260") != calls.end();
            }));
        }
        probe.probe->log.calls.clear();
        owner.send_delete(window);
        EXPECT_TRUE(settles([&] {
            serve_loop_for(20ms);
            return !plugin.editor_open();
        }));
        EXPECT_EQ(probe.view_calls(), (std::vector<std::string>{"view.removed", "view.setFrame null"}));
        EXPECT_EQ(probe.probe->log.views_alive, 0);
        EXPECT_EQ(main_run_loop().timer_count(), 0u);
        EXPECT_EQ(editor_window_handle(), 0);
        EXPECT_FALSE(x_window_exists(owner.display, window));
    }
}

TEST(Vst3Editor, AViewsResizeRequestMovesItsWindow) {
    NEED_DISPLAY();
    Vst3ProbeModule probe;
    probe.probe->config.has_view = true;
    probe.probe->config.view_asks_width = 480;
    probe.probe->config.view_asks_height = 270;
    auto loaded = load_vst3(vst3_probe_bundle, "", 2, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE((*loaded)->open_editor(static_cast<std::int64_t>(owner.window), "Growing Probe", true));
    EXPECT_EQ(probe.probe->log.resize_answer, 0);                 // kResultOk
    EXPECT_EQ(probe.probe->log.resize_answer_null, 2);            // kInvalidArgument
    const auto window = static_cast<std::uint64_t>(editor_window_handle());
    const auto calls = probe.view_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "view.onSize 480x270"), calls.end());
    EXPECT_TRUE(settles([&] { return geometry(window) == "480x270"; })) << geometry(window);
    (*loaded)->close_editor();
    EXPECT_FALSE((*loaded)->editor_open());
}

TEST(Vst3Editor, RefusalsAndForgottenTimersLeaveNothingBehind) {
    NEED_DISPLAY();
    {
        Vst3ProbeModule probe;
        probe.probe->config.has_view = true;
        probe.probe->config.view_refuses_window = true;
        auto loaded = load_vst3(vst3_probe_bundle, "", 2, 48000.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        const auto opened = (*loaded)->open_editor(static_cast<std::int64_t>(owner.window), "Refusing Probe", true);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), "The plugin's window failed to open.");
        EXPECT_EQ(editor_window_handle(), 0);
        EXPECT_EQ(count_of(run("xwininfo -root -tree"), "\"Refusing Probe\""), 0u);
        EXPECT_EQ(probe.probe->log.views_alive, 0);
        EXPECT_EQ(probe.view_calls(), (std::vector<std::string>{"createView editor",
                                                                "view.isPlatformTypeSupported X11EmbedWindowID",
                                                                "view.getSize", "view.setFrame",
                                                                "view.attached X11EmbedWindowID", "view.setFrame null"}));
    }
    {
        // A view that leaves its timer registered: the frame takes it out when it goes.
        Vst3ProbeModule probe;
        probe.probe->config.has_view = true;
        probe.probe->config.view_timer = true;
        probe.probe->config.view_forgets_timer = true;
        auto loaded = load_vst3(vst3_probe_bundle, "", 2, 48000.0, 256);
        ASSERT_TRUE(loaded) << loaded.error();
        ASSERT_TRUE((*loaded)->open_editor(0, "Forgetful Probe", false));
        EXPECT_EQ(main_run_loop().timer_count(), 1u);
        EXPECT_TRUE((*loaded)->editor_open()) << "a hidden editor is open";
        // Dropping the plug-in closes its editor first.
        loaded->reset();
        EXPECT_EQ(editor_window_handle(), 0);
        EXPECT_EQ(main_run_loop().timer_count(), 0u);
        EXPECT_EQ(probe.probe->log.views_alive, 0);
    }
}

}  // namespace
}  // namespace ortle::plughost
#endif

#ifdef TUNVALE_FERNHOLLOW_VST3
namespace ortle::plughost {
namespace {

// One turn after another of what the host's main loop serves, for `span`: X events, the run
// loop's descriptors and timers.
void pump_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        const int x = editor_connection_fd();
        if (x >= 0) fds.push_back(pollfd{x, POLLIN, 0});
        const std::size_t first = fds.size();
        main_run_loop().append_poll_fds(fds);
        ::poll(fds.data(), fds.size(), main_run_loop().wait_limit_ms(std::chrono::steady_clock::now(), 5));
        serve_editor_events();
        main_run_loop().serve(std::span(fds).subspan(first), std::chrono::steady_clock::now());
    }
}

// Pumps until `ready` holds, for up to `limit`.
template <typename Ready>
bool pumped_until(Ready ready, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        pump_for(200ms);
    }
    return ready();
}

std::vector<float> render_notes(Vst3Plugin& plugin) {
    constexpr std::size_t frames = 512;
    std::vector<float> silence(frames, 0.0f), left(frames), right(frames), heard;
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    for (int block = 0; block < 30; ++block) {
        MidiEvent note;
        note.frame = 10;
        note.status = block == 0 ? 0x90 : 0x80;
        note.data1 = 45;
        note.data2 = block == 0 ? 100 : (block == 20 ? 64 : 0);
        const bool sends = block == 0 || block == 20;
        plugin.process(inputs, outputs, frames, sends ? std::span(&note, 1) : std::span<const MidiEvent>());
        heard.insert(heard.end(), left.begin(), left.end());
    }
    return heard;
}

double param_of(const json::Value& params, std::string_view title) {
    for (const json::Value& entry : *params.as_array()) {
        double value = -1.0;
        if (*entry.get("title")->as_string() == title && entry.get("value")->number_as_f64(value)) return value;
    }
    return -1.0;
}

// Fernhollow's own editor (its panel helper, a web page) embedded in the host's window.
TEST(Vst3Editor, FernhollowsPanelOpensTurnsResizesAndCloses) {
    NEED_DISPLAY();
    if (run("command -v import").empty() || run("command -v xdotool").empty()) GTEST_SKIP() << "needs ImageMagick and xdotool";
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    auto loaded = load_vst3(TUNVALE_FERNHOLLOW_VST3, "", 2, 48000.0, 512);
    ASSERT_TRUE(loaded) << loaded.error();
    Vst3Plugin& plugin = **loaded;
    auto reference = load_vst3(TUNVALE_FERNHOLLOW_VST3, "", 2, 48000.0, 512);
    ASSERT_TRUE(reference) << reference.error();
    const double cutoff_before = param_of(plugin.param_list(), "Filter 1 Cutoff");

    const auto opened = plugin.open_editor(static_cast<std::int64_t>(owner.window), "Fernhollow", true);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(plugin.editor_open());
    EXPECT_GT(main_run_loop().fd_count() + main_run_loop().timer_count(), 0u) << "the editor runs through IRunLoop";
    const auto window = static_cast<std::uint64_t>(editor_window_handle());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(run("xprop -id " + std::to_string(window) + " WM_NORMAL_HINTS").find("minimum size"), std::string::npos)
        << "the view can resize: no fixed size";
    // The page has drawn once the window, and its top third (the oscillators and filters, drawn
    // last), show thousands of colours rather than the loading view's few.
    const std::string shot = std::string(TUNVALE_EDITOR_SHOTS) + "/fernhollow-cindera.png";
    EXPECT_TRUE(pumped_until(
        [&] {
            shoot(window, "fernhollow-cindera");
            return std::atoi(run("convert '" + shot + "' -format %k info:").c_str()) > 2000 &&
                   std::atoi(run("convert '" + shot + "' -crop 1200x250+100+20 -format %k info:").c_str()) > 1000;
        },
        std::chrono::seconds(60)))
        << "the CINDERA page did not draw (see " << shot << ")";

    // A drag up on filter 1's CUTOFF knob, as a user makes it.
    run("xdotool mousemove --window " + std::to_string(window) +
        " 970 73 mousedown 1 sleep 0.2 mousemove_relative -- 0 -20 sleep 0.2 mousemove_relative -- 0 -40 sleep 0.2 mouseup 1");
    EXPECT_TRUE(pumped_until([&] { return param_of(plugin.param_list(), "Filter 1 Cutoff") > cutoff_before + 0.01; },
                             std::chrono::seconds(20)))
        << "the knob did not reach the controller";
    // The edits (performEdit) reach the processor in the next block's parameter changes.
    {
        constexpr std::size_t frames = 64;
        std::vector<float> silence(frames, 0.0f), left(frames), right(frames);
        const float* inputs[] = {silence.data(), silence.data()};
        float* outputs[] = {left.data(), right.data()};
        plugin.process(inputs, outputs, frames, {});
        const std::uint32_t cutoff = find_vst3_param(plugin.param_records, "Filter 1 Cutoff")->id;
        const auto points = vst3_changes_points(plugin.input_changes, cutoff);
        ASSERT_FALSE(points.empty()) << "the knob's edits did not reach the processor";
        EXPECT_NEAR(points.back().value, param_of(plugin.param_list(), "Filter 1 Cutoff"), 1e-6);
    }
    const std::vector<float> edited = render_notes(plugin);
    const std::vector<float> plain = render_notes(**reference);
    double difference = 0.0;
    for (std::size_t i = 0; i < edited.size(); ++i) difference = std::max(difference, std::fabs(double(edited[i]) - plain[i]));
    EXPECT_GT(difference, 1e-3) << "the edit in the plug-in's own window is not heard";

    // A resized window reaches the view: the plug-in's own window inside follows.
    XResizeWindow(owner.display, static_cast<Window>(window), 1200, 760);
    XSync(owner.display, False);
    EXPECT_TRUE(pumped_until(
        [&] { return run("xwininfo -children -id " + std::to_string(window)).find("1200x760+0+0") != std::string::npos; },
        std::chrono::seconds(20)))
        << run("xwininfo -children -id " + std::to_string(window));

    // The close box closes the editor, and the plug-in's descriptors and timers are gone.
    owner.send_delete(window);
    EXPECT_TRUE(pumped_until([&] { return !plugin.editor_open(); }, std::chrono::seconds(10)));
    EXPECT_EQ(editor_window_handle(), 0);
    EXPECT_EQ(main_run_loop().fd_count(), 0u);
    EXPECT_EQ(main_run_loop().timer_count(), 0u);
}

// The same editor opened by the desktop program's requests: the served host's own main loop
// serves the plug-in's run loop, so the page's messages reach the plug-in and the next "params".
TEST(Vst3Editor, FernhollowsPanelThroughAServedHost) {
    NEED_DISPLAY();
    if (run("command -v import").empty() || run("command -v xdotool").empty()) GTEST_SKIP() << "needs ImageMagick and xdotool";
    Served s(2, 512,
             {"LIBGL_ALWAYS_SOFTWARE=1", "NO_AT_BRIDGE=1", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"});
    ASSERT_NE(s.ask(R"({"op":"load","kind":"vst3","path":")" + std::string(TUNVALE_FERNHOLLOW_VST3) + R"("})")
                  .find(R"("ok":true)"),
              std::string::npos);
    const auto cutoff = [&] {
        const auto reply = json::parse_text(s.ask(R"({"op":"params"})"));
        return reply ? param_of(*reply->get("params"), "Filter 1 Cutoff") : -1.0;
    };
    const double before = cutoff();
    ASSERT_EQ(s.ask(open_line(owner.window, "Fernhollow", true)), R"({"ok":true})");
    const std::uint64_t window = window_of(s);
    ASSERT_NE(window, 0u);
    const std::string shot = std::string(TUNVALE_EDITOR_SHOTS) + "/fernhollow-served.png";
    const auto drawn = [&] {
        shoot(window, "fernhollow-served");
        return std::atoi(run("convert '" + shot + "' -format %k info:").c_str()) > 2000 &&
               std::atoi(run("convert '" + shot + "' -crop 1200x250+100+20 -format %k info:").c_str()) > 1000;
    };
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
        shown = drawn();
        if (!shown) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(shown) << "the CINDERA page did not draw (see " << shot << ")";
    run("xdotool mousemove --window " + std::to_string(window) +
        " 970 73 mousedown 1 sleep 0.2 mousemove_relative -- 0 -20 sleep 0.2 mousemove_relative -- 0 -40 sleep 0.2 mouseup 1");
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
        moved = cutoff() > before + 0.01;
        if (!moved) std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(moved) << "the knob did not reach the served plug-in";
    owner.send_delete(window);
    EXPECT_TRUE(settles([&] { return s.ask(R"({"op":"editorOpen"})") == R"({"ok":true,"open":false})"; }));
    EXPECT_EQ(window_of(s), 0u);
    EXPECT_EQ(s.ask(R"({"op":"quit"})"), R"({"ok":true})");
}

}  // namespace
}  // namespace ortle::plughost
#endif

#if defined(TUNVALE_TEST_CLAP) && defined(TUNVALE_TEST_VST3)
#include "clap_host/clap_plugin.hpp"

namespace ortle::plughost {
namespace {

const std::string clap_dgl_synth = std::string(TUNVALE_TEST_CLAP) + "/DpfSynthUI.clap";

// The colour ImageMagick reads at one pixel of a kept screenshot, as "srgb(r,g,b)".
std::string pixel_of(const std::string& shot, int x, int y) {
    return run("convert '" + std::string(TUNVALE_EDITOR_SHOTS) + "/" + shot + ".png' -format '%[pixel:p{" +
               std::to_string(x) + "," + std::to_string(y) + "}]' info:");
}

const std::string clap_probe = std::string(TUNVALE_TEST_CLAP) + "/probe.clap";

// The probe's controls through a handle of the test's, which keeps its record while the host
// opens and closes the file.
struct ClapProbeModule {
    ClapProbeModule() {
        module = ::dlopen(clap_probe.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) throw std::runtime_error(::dlerror());
        set = reinterpret_cast<void (*)(const char*, std::int64_t)>(::dlsym(module, "probe_set"));
        record_text = reinterpret_cast<const char* (*)()>(::dlsym(module, "probe_record"));
        clear = reinterpret_cast<void (*)()>(::dlsym(module, "probe_clear"));
        clear();
    }
    ~ClapProbeModule() {
        clear();
        ::dlclose(module);
    }
    ClapProbeModule(const ClapProbeModule&) = delete;
    ClapProbeModule& operator=(const ClapProbeModule&) = delete;
    std::string record() const { return record_text(); }
    void* module = nullptr;
    void (*set)(const char*, std::int64_t) = nullptr;
    const char* (*record_text)() = nullptr;
    void (*clear)() = nullptr;
};

TEST(ClapEditor, TheProbesGuiIsCreatedOnceSizedAndAnswered) {
    NEED_DISPLAY();
    ClapProbeModule probe;
    probe.set("gui_width", 0);
    probe.set("gui_height", 0);
    auto plugin = *load_clap(clap_probe, std::nullopt, 48000.0, 256);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->open_editor(0, "Probe", false));
    EXPECT_TRUE(plugin->editor_open());
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        ASSERT_TRUE(XGetGeometry(editor_display(), static_cast<Window>(editor_window_handle()), &root, &x, &y, &width,
                                 &height, &border, &depth));
        EXPECT_EQ(width, 600u) << "a 0 x 0 size opens at 600 x 400";
        EXPECT_EQ(height, 400u);
    }
    EXPECT_NE(probe.record().find("gui create x11\ngui parent x11 window\ngui show\n"), std::string::npos) << probe.record();
    // The plug-in's own requests: a new size, and its window closed.
    const clap_host_t* host = clap_host_of(*plugin);
    const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, "clap.gui"));
    EXPECT_TRUE(gui->request_resize(host, 500, 300));
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        ASSERT_TRUE(XGetGeometry(editor_display(), static_cast<Window>(editor_window_handle()), &root, &x, &y, &width,
                                 &height, &border, &depth));
        EXPECT_EQ(width, 500u);
        EXPECT_EQ(height, 300u);
    }
    // From another thread the request waits for the main thread's idle.
    std::thread([&] { EXPECT_TRUE(gui->request_resize(host, 420, 260)); }).join();
    EXPECT_EQ(geometry(static_cast<std::uint64_t>(editor_window_handle())), "500x300");
    plugin->idle();
    EXPECT_EQ(geometry(static_cast<std::uint64_t>(editor_window_handle())), "420x260");
    EXPECT_TRUE(gui->request_show(host));
    gui->resize_hints_changed(host);
    gui->closed(host, false);
    EXPECT_TRUE(plugin->gui_created);
    plugin->idle();
    EXPECT_FALSE(plugin->gui_created);
    EXPECT_EQ(count_of(probe.record(), "gui destroy"), 1u);
    ASSERT_TRUE(plugin->open_editor(0, "Probe", false));
    ASSERT_TRUE(plugin->open_editor(0, "Probe", false));
    EXPECT_NE(probe.record().find("gui show\ngui destroy\ngui create x11\n"), std::string::npos) << probe.record();
    plugin->close_editor();
    EXPECT_FALSE(plugin->editor_open());
    EXPECT_EQ(count_of(probe.record(), "gui destroy"), 3u);
    plugin.reset();
    probe.set("gui", 0);
    auto windowless = *load_clap(clap_probe, std::nullopt, 48000.0, 256);
    EXPECT_EQ(windowless->open_editor(0, "Probe", false).error(), "This plugin has no window.");
}

// DPF's CLAP window paints from the host's timers, and the close box destroys its GUI at the next idle.
TEST(ClapEditor, ADglWindowPaintsThroughHostTimersAndClosesAtIdle) {
    NEED_DISPLAY();
    if (!fs::exists(clap_dgl_synth)) GTEST_SKIP() << "DGL is not built";
#if defined(ORTLE_ADDRESS_SANITIZER)
    // Mesa's software driver, loaded into this process for the window's GL context, keeps
    // memory the leak check at exit reports; the other presets run the check.
    GTEST_SKIP() << "GL in the test process under the leak check";
#endif
    auto loaded = load_clap(clap_dgl_synth, std::nullopt, 48000.0, 256);
    ASSERT_TRUE(loaded) << loaded.error();
    ClapPlugin& plugin = **loaded;
    const std::size_t timers = main_run_loop().timer_count();
    ASSERT_TRUE(plugin.open_editor(static_cast<std::int64_t>(owner.window), "DPF Synth", true));
    EXPECT_TRUE(plugin.gui_created);
    EXPECT_GT(main_run_loop().timer_count(), timers) << "DPF's window idles on a host timer";
    const auto window = static_cast<std::uint64_t>(editor_window_handle());
    EXPECT_EQ(geometry(window), "300x150");
    serve_loop_for(700ms);
    EXPECT_NE(run("xwininfo -children -id " + std::to_string(window)).find("1 child"), std::string::npos);
    EXPECT_TRUE(plugin.editor_open());
    shoot(window, "clap-dpf-synth");
    EXPECT_EQ(pixel_of("clap-dpf-synth", 150, 75), "srgb(40,160,90)");

    owner.send_delete(window);
    for (int i = 0; i < 100 && editor_window_handle() != 0; ++i) serve_loop_for(20ms);
    EXPECT_EQ(editor_window_handle(), 0);
    EXPECT_TRUE(plugin.gui_created) << "until the next idle";
    plugin.idle();
    EXPECT_FALSE(plugin.gui_created);
    EXPECT_FALSE(plugin.editor_open());
    EXPECT_EQ(main_run_loop().timer_count(), timers) << "the GUI took its timer with it";

    // Open again, and teardown takes it all down.
    ASSERT_TRUE(plugin.open_editor(static_cast<std::int64_t>(owner.window), "DPF Synth", false));
    serve_loop_for(100ms);
    loaded->reset();
    EXPECT_EQ(editor_window_handle(), 0);
    EXPECT_EQ(main_run_loop().timer_count(), timers);
}

}  // namespace
}  // namespace ortle::plughost
#endif
