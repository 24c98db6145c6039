// The panel helper and the real editor on a display (run under xvfb-run by CTest; skipped
// without a display). The helper here carries the tests' small pages.
//
// Headless settings for the web view (software rendering, no sandbox: containers lack the user
// namespaces it needs, no accessibility bus) are set here, by the fixture, never by the plug-in.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "fake_panel_view.hpp"
#include "panel_editor.hpp"
#include "shell_support.hpp"

extern char** environ;

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using namespace fernhollow;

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

const char* helper_path = FERNHOLLOW_TEST_HELPER;
const char* shots_dir = FERNHOLLOW_SHOTS_DIR;

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != '\0';
}

void headless_environment() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

// The helper driven directly through its line protocol.
struct HelperClient {
    pid_t pid = -1;
    int fd = -1;
    std::string buffer;

    explicit HelperClient(const std::string& dataDir, const char* parent = nullptr) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        std::string parentText = parent ? parent : "";
        std::vector<char*> argv{const_cast<char*>(helper_path), const_cast<char*>("--data-dir"),
                                const_cast<char*>(dataDir.c_str())};
        if (parent) {
            argv.push_back(const_cast<char*>("--parent"));
            argv.push_back(parentText.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid, helper_path, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        fd = pair[0];
    }
    ~HelperClient() {
        if (fd >= 0) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void send(const juce::String& kind, const juce::String& key, const juce::String& text) {
        auto* o = new juce::DynamicObject();
        o->setProperty("t", kind);
        o->setProperty(key, text);
        const std::string line = juce::JSON::toString(juce::var(o), true).toStdString() + "\n";
        ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    }
    void eval(const juce::String& script) { send("eval", "script", script); }
    // The next line (a hang guard of 30 s, not a timing).
    std::optional<juce::var> next(int guardMs = 30000) {
        for (;;) {
            const auto end = buffer.find('\n');
            if (end != std::string::npos) {
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return juce::JSON::parse(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())));
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, guardMs) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next event with this op (other lines are collected in `skipped`).
    std::optional<juce::var> event(const juce::String& op, std::vector<juce::var>* skipped = nullptr) {
        while (auto line = next()) {
            if ((*line)["t"].toString() == "event" && (*line)["payload"]["op"].toString() == op) return (*line)["payload"];
            if (skipped) skipped->push_back(*line);
        }
        return std::nullopt;
    }
};

std::string data_dir() { return (fernhollow_test::test_home() / "helper-data").string(); }

struct PanelDisplay : ::testing::Test {
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
        headless_environment();
    }
};

juce::String init_line() { return "window.QZHostInit = {\"marker\": \"M1\"};\n"; }

}  // namespace

TEST_F(PanelDisplay, InitScriptRunsFirstAndFilesAreServedWithTheirTypes) {
    HelperClient helper(data_dir());
    auto ready = helper.next();
    ASSERT_TRUE(ready);
    ASSERT_EQ((*ready)["t"].toString(), "ready");
    EXPECT_GT(static_cast<juce::int64>((*ready)["plug"]), 0);
    helper.send("init", "script", init_line());
    helper.send("load", "path", "");
    const auto probe = helper.event("probe");
    ASSERT_TRUE(probe);
    // QZHostInit, window.__JUCE__, AndroidSynth and QZHost exist before the page's first script.
    EXPECT_EQ(juce::JSON::toString((*probe)["a"], true), R"(["object", "M1", "object", "object", "object"])");
    ASSERT_TRUE(helper.event("hello"));
    helper.eval("checkFiles(['index.html', 'js/bridge.js', 'gyre.html', 'frames.html', '/css/x.css',"
                " 'desktop_shim.js', 'js/desktop_shim.js', 'Index.html', 'css/', '?a#b'])");
    const auto files = helper.event("files");
    ASSERT_TRUE(files);
    EXPECT_EQ(juce::JSON::toString((*files)["a"], true),
              R"([["index.html", 200, "text/html"], ["js/bridge.js", 200, "text/javascript"], )"
              R"(["gyre.html", 200, "text/html"], ["frames.html", 200, "text/html"], ["/css/x.css", 0, ""], )"
              R"(["desktop_shim.js", 0, ""], ["js/desktop_shim.js", 0, ""], ["Index.html", 0, ""], ["css/", 0, ""], )"
              R"(["?a#b", 200, "text/html"]])");
}

TEST_F(PanelDisplay, RoundTripAndRefusals) {
    HelperClient helper(data_dir());
    ASSERT_TRUE(helper.next());
    helper.send("init", "script", init_line());
    helper.send("load", "path", "");
    ASSERT_TRUE(helper.event("hello"));
    // page -> editor (hello) -> script -> page -> editor: the restore's serial comes back in "ui".
    helper.eval("window.QZHost && QZHost.restore({\"b64\": \"\", \"ui\": null, \"serial\": 7})");
    const auto ui = helper.event("ui");
    ASSERT_TRUE(ui);
    EXPECT_EQ((*ui)["a"][0].toString(), R"({"kind":"U","name":"restored 7","dirty":false})");

    std::vector<juce::var> skipped;
    // One at a time (a navigation cancels the one still pending): the helper's policy refuses
    // addresses outside its pages and new windows.
    for (const char* script : {"location.href = 'about:blank'", "location.href = 'fernhollow://elsewhere/index.html'",
                               "window.open('fernhollow://panel/gyre.html')"}) {
        helper.eval(script);
        while (auto line = helper.next()) {
            skipped.push_back(*line);
            if ((*line)["t"].toString() == "refused") break;
        }
    }
    // file: and http: addresses: WebKit itself keeps a page of the helper's scheme from them.
    helper.eval("location.href = 'file:///etc/passwd'");
    helper.eval("location.href = 'http://127.0.0.1:9/'");
    helper.eval("setTimeout(function () { window.__JUCE__.backend.emitEvent('qzm1', "
                "{op: 'where', a: [location.href]}); }, 300)");
    const auto where = helper.event("where", &skipped);
    ASSERT_TRUE(where);
    EXPECT_EQ((*where)["a"][0].toString(), "fernhollow://panel/") << "no navigation left the panel";
    juce::StringArray refused;
    for (const auto& line : skipped)
        if (line["t"].toString() == "refused") refused.add(line["what"].toString() + " " + line["uri"].toString());
    EXPECT_TRUE(refused.contains("navigation about:blank")) << refused.joinIntoString("; ");
    EXPECT_TRUE(refused.contains("navigation fernhollow://elsewhere/index.html")) << refused.joinIntoString("; ");
    EXPECT_TRUE(refused.contains("window fernhollow://panel/gyre.html")) << refused.joinIntoString("; ");
}

TEST_F(PanelDisplay, AFrameOfAnotherOriginIsIgnored) {
    HelperClient helper(data_dir());
    ASSERT_TRUE(helper.next());
    helper.send("init", "script", init_line());
    helper.send("load", "path", "frames.html");
    std::vector<juce::var> skipped;
    ASSERT_TRUE(helper.event("hello", &skipped));
    // The frame's own tries come before this late report of the top document.
    helper.eval("setTimeout(function () { window.__JUCE__.backend.emitEvent('qzm1', {op: 'done', a: []}); }, 1500)");
    ASSERT_TRUE(helper.event("done", &skipped));
    bool refusedMessage = false;
    for (const auto& line : skipped) {
        EXPECT_NE(line["payload"]["op"].toString(), "child");
        EXPECT_NE(line["payload"]["op"].toString(), "child-parent");
        if (line["t"].toString() == "refused" && line["what"].toString() == "message") refusedMessage = true;
    }
    EXPECT_TRUE(refusedMessage);
}

TEST_F(PanelDisplay, HelperEndsWithItsInputAndWithItsParent) {
    {
        HelperClient helper(data_dir());
        ASSERT_TRUE(helper.next());
        ::close(helper.fd);
        helper.fd = -1;
        int status = 0;
        ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        helper.pid = -1;
    }
    // A parent that dies: the helper's death signal ends it. This process adopts the orphan.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    // The helper's input stays open here, so only the parent's death can end it.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t middle = ::fork();
    if (middle == 0) {
        const std::string me = std::to_string(::getpid());
        const std::string dir = data_dir();
        char* argv[] = {const_cast<char*>(helper_path), const_cast<char*>("--data-dir"), const_cast<char*>(dir.c_str()),
                        const_cast<char*>("--parent"), const_cast<char*>(me.c_str()), nullptr};
        pid_t child = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        if (::posix_spawn(&child, helper_path, &actions, nullptr, argv, environ) != 0) _exit(1);
        (void)!::write(pids[1], &child, sizeof child);
        ::pause();
        _exit(0);
    }
    pid_t helperPid = -1;
    ASSERT_EQ(::read(pids[0], &helperPid, sizeof helperPid), static_cast<ssize_t>(sizeof helperPid));
    ::usleep(300000);
    ::kill(middle, SIGKILL);
    ::waitpid(middle, nullptr, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helperPid, &status, 0), helperPid);
    // Nothing but the parent's death can end it here (its input stays open); WebKit answers the
    // termination signal with an orderly exit.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    for (int f : {pids[0], pids[1], input[0], input[1]}) ::close(f);
}

namespace {

// Runs the framework's message loop until `done` or the guard ends.
template <typename Done>
bool pump(Done done, int guardMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(5);
    }
    return true;
}

void screenshot(const char* name) {
    const juce::File folder(shots_dir);
    (void)folder.createDirectory();
    const std::string out = folder.getChildFile(name).getFullPathName().toStdString();
    char* argv[] = {const_cast<char*>("import"), const_cast<char*>("-window"), const_cast<char*>("root"),
                    const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "import", nullptr, nullptr, argv, environ) != 0) {
        std::printf("no screenshot: ImageMagick's import is missing\n");
        return;
    }
    ::waitpid(pid, nullptr, 0);
}

struct EditorWindow : juce::DocumentWindow {
    explicit EditorWindow(juce::Component* content) : juce::DocumentWindow("Fernhollow", juce::Colours::black, 0) {
        setUsingNativeTitleBar(false);
        setTitleBarHeight(0);
        setContentNonOwned(content, true);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }
};

}  // namespace

namespace {

// The helper's view with the page's events seen by the test on their way to the editor.
class TappedView : public PanelView {
public:
    TappedView(std::unique_ptr<PanelView> helper, std::vector<juce::var>& seen) : inner(std::move(helper)), events(seen) {}
    void start(const juce::File& folder, StartCallback done) override {
        inner->onPageEvent = [this](const juce::var& payload) {
            events.push_back(payload);
            if (onPageEvent) onPageEvent(payload);
        };
        inner->onEnded = [this](const juce::String& text, int code) {
            if (onEnded) onEnded(text, code);
        };
        inner->start(folder, std::move(done));
    }
    void setInitScript(const juce::String& script) override { inner->setInitScript(script); }
    void load(const juce::String& page) override { inner->load(page); }
    void evaluate(const juce::String& script) override { inner->evaluate(script); }
    void poll(std::uint32_t nowMs) override { inner->poll(nowMs); }
    juce::Component* component() override { return inner->component(); }
    juce::String runtimeVersion() const override { return inner->runtimeVersion(); }

private:
    std::unique_ptr<PanelView> inner;
    std::vector<juce::var>& events;
};

size_t count_op(const std::vector<juce::var>& events, const char* op) {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [op](const juce::var& e) { return e["op"].toString() == op; }));
}

// The screen's colour at (x, y) as 0xRRGGBB (the test display is 24-bit true colour).
std::optional<unsigned long> screen_colour(int x, int y) {
    if (window_manager_atoms == nullptr) return std::nullopt;
    XImage* image = XGetImage(window_manager_atoms, DefaultRootWindow(window_manager_atoms), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

juce::String page_event(const char* op, const char* word) {
    return juce::String("window.__JUCE__.backend.emitEvent('qzm1', {op: '") + op + "', a: ['" + word + "']})";
}

}  // namespace

// The real editor on the processor's own GYRE side: it embeds the helper, the CINDERA page
// greets, the page switches the mode to GYRE and the processor's state reaches the GYRE page,
// whose switch back brings the CINDERA page again. A missing helper ends in the failure view.
TEST_F(PanelDisplay, TheRealEditorEmbedsThePanelAndFollowsAModeChange) {
    fernhollow_test::clear_data_folder();
    std::vector<juce::String> status;
    GorseboxEditor::testStatusHook() = [&](const juce::String& line) { status.push_back(line); };
    GorseboxProcessor processor;
    std::vector<juce::var> events;
    {
        GorseboxEditor editor(
            processor,
            [&events] { return std::make_unique<TappedView>(makeHelperPanelView(juce::File(helper_path)), events); },
            &processor.gyreSide);
        EditorWindow window(&editor);
        ASSERT_TRUE(pump([&] { return editor.pageState == GorseboxEditor::Answered; }))
            << "state " << editor.pageState << ": " << editor.messageLabel.getText();
        ASSERT_NE(editor.view->component(), nullptr);
        EXPECT_EQ(editor.view->component()->getBounds(), editor.getLocalBounds());
        // The restore push turns the page green and the page reports it in "ui".
        ASSERT_TRUE(pump([&] { return count_op(events, "ui") > 0; })) << "the page did not take the restore";
        // The embedded page shows on the editor's screen area.
        EXPECT_TRUE(pump([&] { return screen_colour(40, 40) == 0x204a30ul; })) << std::hex << screen_colour(40, 40).value_or(0);
        screenshot("panel-cindera.png");

        // The page asks for GYRE: the processor switches and the editor loads the GYRE page.
        editor.runScript(page_event("mode", "gyre"));
        ASSERT_TRUE(pump([&] { return processor.mode.load() == 1; })) << "the mode did not change";
        ASSERT_TRUE(pump([&] { return editor.gyrePageLive && count_op(events, "o.seen") > 0; }))
            << "the GYRE page did not greet or did not receive the state";
        juce::StringArray keys;
        for (const auto& e : events)
            if (e["op"].toString() == "o.seen")
                for (const auto& k : *e["a"].getArray()) keys.add(k.toString());
        EXPECT_EQ(keys.joinIntoString(","), "settings,host,hostValues,core,gorse,factory,user,gens,views,problems,meter");
        EXPECT_TRUE(pump([&] { return screen_colour(40, 40) == 0x1c4a48ul; })) << std::hex << screen_colour(40, 40).value_or(0);
        screenshot("panel-gyre.png");

        // And back: "o.mode" with any other word selects CINDERA.
        const size_t hellos = count_op(events, "hello");
        editor.runScript(page_event("o.mode", "gorse"));
        ASSERT_TRUE(pump([&] { return processor.mode.load() == 0 && count_op(events, "hello") > hellos; }))
            << "the CINDERA page did not come back";
        EXPECT_FALSE(editor.gyrePageLive);
        window.clearContentComponent();
    }
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status.back(), "loaded cindera");
    {
        GorseboxEditor editor(processor, [] { return makeHelperPanelView(juce::File("/nonexistent/helper")); },
                              &processor.gyreSide);
        EditorWindow window(&editor);
        EXPECT_EQ(editor.pageState, GorseboxEditor::Failed);
        ASSERT_TRUE(pump([&] { return editor.retryButton.isShowing() && screen_colour(10, 10) == 0x141312ul; }));
        screenshot("panel-failure.png");
        window.clearContentComponent();
    }
    GorseboxEditor::testStatusHook() = nullptr;
}
