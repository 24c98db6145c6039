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
#include <map>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "editor_window.hpp"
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
    // A line that has already arrived, without waiting.
    std::optional<juce::var> ready_line() {
        pollfd p{fd, POLLIN, 0};
        if (buffer.find('\n') == std::string::npos && ::poll(&p, 1, 0) > 0) {
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
        }
        if (buffer.find('\n') == std::string::npos) return std::nullopt;
        return next(0);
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

using fernhollow_test::EditorWindow;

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

namespace {

// The test's side of an XDND drag of one file onto a window of the helper: the test's own
// source window offers "text/uri-list" and answers the target's request for it. `pump` runs
// between X events (the framework's loop and the helper's lines); every wait is bounded (30 s).
class FileDrag {
public:
    FileDrag(::Display* display, std::string uri) : x(display), uriList(std::move(uri) + "\r\n") {
        for (const char* name : {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
                                 "XdndLeave", "XdndSelection", "XdndActionCopy", "text/uri-list", "TARGETS", "ATOM"})
            atoms[name] = XInternAtom(x, name, False);
        source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    }
    ~FileDrag() { XDestroyWindow(x, source); XFlush(x); }

    // Drops the file at root position (rootX, rootY) on `target`; false when the target did not
    // accept it or did not finish within the bound.
    template <typename Pump>
    bool drop(::Window target, int rootX, int rootY, Pump pump) {
        XSetSelectionOwner(x, atoms["XdndSelection"], source, CurrentTime);
        send(target, "XdndEnter", {static_cast<long>(source), 5L << 24, static_cast<long>(atoms["text/uri-list"]), 0, 0});
        // The pointer moves a few times, as in a real drag, and on until the target accepts: the
        // page takes part from its second position on.
        bool accepted = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int step = 0; (step < 4 || !accepted) && std::chrono::steady_clock::now() < end; ++step) {
            send(target, "XdndPosition",
                 {static_cast<long>(source), 0, (static_cast<long>(rootX + step % 2) << 16) | rootY, CurrentTime,
                  static_cast<long>(atoms["XdndActionCopy"])});
            if (!wait_for("XdndStatus", pump, &accepted)) break;
        }
        if (!accepted) {
            send(target, "XdndLeave", {static_cast<long>(source), 0, 0, 0, 0});
            return false;
        }
        send(target, "XdndDrop", {static_cast<long>(source), 0, CurrentTime, 0, 0});
        return wait_for("XdndFinished", pump, nullptr);
    }

private:
    void send(::Window target, const char* type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = x;
        event.xclient.window = target;
        event.xclient.message_type = atoms[type];
        event.xclient.format = 32;
        int i = 0;
        for (long v : data) event.xclient.data.l[i++] = v;
        XSendEvent(x, target, False, NoEventMask, &event);
        XFlush(x);
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = x;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = request.property;
        if (request.target == atoms["text/uri-list"]) {
            XChangeProperty(x, request.requestor, request.property, atoms["text/uri-list"], 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        } else if (request.target == atoms["TARGETS"]) {
            const Atom offered[] = {atoms["TARGETS"], atoms["text/uri-list"]};
            XChangeProperty(x, request.requestor, request.property, atoms["ATOM"], 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(x, request.requestor, False, NoEventMask, &reply);
        XFlush(x);
    }

    template <typename Pump>
    bool wait_for(const char* type, Pump pump, bool* accepted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(x) > 0) {
                XEvent event;
                XNextEvent(x, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == ClientMessage && event.xclient.message_type == atoms[type]) {
                    if (accepted) *accepted = (event.xclient.data.l[1] & 1) != 0;
                    return true;
                }
            }
            pump();
            juce::Thread::sleep(2);
        }
        return false;
    }

    ::Display* x;
    std::string uriList;
    ::Window source = 0;
    std::map<std::string, Atom> atoms;
};

struct PlugWindow : juce::DocumentWindow {
    explicit PlugWindow(unsigned long plug) : juce::DocumentWindow("Fernhollow", juce::Colours::black, 0), embed(plug, true, false) {
        setUsingNativeTitleBar(false);
        setTitleBarHeight(0);
        embed.setSize(800, 500);
        setContentNonOwned(&embed, true);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }
    ~PlugWindow() override { clearContentComponent(); }
    juce::XEmbedComponent embed;
};

bool viewable(::Window w) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(window_manager_atoms, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

}  // namespace

// A file dropped on the embedded page: a page that handles drops (as the GYRE page does) gets
// the drop; on a page that leaves it to the browser, the drop's navigation to the file is
// refused and the page stays.
TEST_F(PanelDisplay, ADroppedFileReachesThePageAndNeverBecomesTheDocument) {
    ASSERT_NE(window_manager_atoms, nullptr);
    HelperClient helper(data_dir());
    const auto ready = helper.next();
    ASSERT_TRUE(ready);
    const auto plug = static_cast<unsigned long>(static_cast<juce::int64>((*ready)["plug"]));
    helper.send("init", "script", init_line());
    helper.send("load", "path", "drop.html");
    ASSERT_TRUE(helper.event("drop-page"));
    PlugWindow window(plug);
    std::vector<juce::var> lines;
    auto pumpAll = [&] {
        juce::dispatchNextMessageOnSystemQueue(true);
        while (auto line = helper.ready_line()) lines.push_back(*line);
    };
    ASSERT_TRUE(pump([&] { return viewable(plug); })) << "the plug was not embedded";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(window_manager_atoms, plug, XInternAtom(window_manager_atoms, "XdndAware", False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    ASSERT_NE(type, static_cast<Atom>(None)) << "the helper's window takes no drops";

    const juce::File file(fernhollow_test::scratch_path("dropped-kick.wav").string());
    ASSERT_TRUE(file.replaceWithData(std::string(1000, 'k').data(), 1000));
    const std::string uri = "file://" + file.getFullPathName().toStdString();
    auto event = [&](const char* op) -> std::optional<juce::var> {
        for (const auto& line : lines)
            if (line["t"].toString() == "event" && line["payload"]["op"].toString() == op) return line["payload"];
        return std::nullopt;
    };
    auto refusedFile = [&] {
        for (const auto& line : lines)
            if (line["t"].toString() == "refused" && line["uri"].toString().startsWith("file://")) return true;
        return false;
    };
    // The page takes the drop: its handler sees the file's address, and nothing navigates.
    {
        FileDrag drag(window_manager_atoms, uri);
        ASSERT_TRUE(drag.drop(plug, 200, 200, pumpAll)) << "the page did not accept the drop";
    }
    ASSERT_TRUE(pump([&] { pumpAll(); return event("taken").has_value(); })) << "the page's drop handler did not run";
    EXPECT_TRUE((*event("taken"))["a"].getArray()->contains("text/uri-list"));
    EXPECT_FALSE(refusedFile());

    // The page leaves it to the browser: the navigation to the file is refused.
    helper.eval("window.take = false");
    {
        FileDrag drag(window_manager_atoms, uri);
        (void)drag.drop(plug, 200, 200, pumpAll);
    }
    EXPECT_TRUE(pump([&] { pumpAll(); return refusedFile(); })) << "no refused navigation to the file";
    helper.eval("window.__JUCE__.backend.emitEvent('qzm1', {op: 'where', a: [location.href]})");
    ASSERT_TRUE(pump([&] { pumpAll(); return event("where").has_value(); }));
    EXPECT_EQ((*event("where"))["a"][0].toString(), "fernhollow://panel/drop.html");
}
