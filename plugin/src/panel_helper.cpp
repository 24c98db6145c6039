// The panel helper back end of PanelView: the helper program is started with posix_spawn and an
// argument list (no shell, no fork of the host) in its own process group, speaks JSON lines over
// a socket pair (its standard input and output), and is read without blocking on the editor's
// timer. Its plug window is embedded through XEmbed.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gyre_settings.hpp"
#include "panel_view.hpp"
#include "preset_store.hpp"

// POSIX leaves this declaration to the program. The helper is given the host's environment through
// it.
extern char** environ;

namespace fernhollow {

namespace {

// Upper limit for one line from the helper, 16777216 bytes, applied while bytes are gathered and
// again when a line is decoded.
constexpr size_t max_line_bytes = 16u << 20;
constexpr size_t max_pending_output = 64u << 20;

// Turns a waitpid() status into text: a helper killed by SIGKILL gives "signal: 9", one that
// returned 3 gives "exit status: 3".
juce::String exitText(int status) {
    if (WIFSIGNALED(status)) return "signal: " + juce::String(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit status: " + juce::String(WEXITSTATUS(status));
    return "ended";
}

// One helper process and its socket. start() only launches it; the answer arrives through poll(),
// which reads lines, runs the callbacks and watches the time limit. Callbacks may destroy this
// object, so code that runs after one must not touch members without checking the alive token.
class HelperPanelView final : public PanelView {
public:
    HelperPanelView(juce::File program, std::uint32_t timeout) : helper(std::move(program)), timeoutMs(timeout) {}

    ~HelperPanelView() override {
        *alive = false;
        embed.reset();
        endHelper();
    }

    // Early failures call the callback before start() returns, and the editor then destroys this
    // view, so each of them returns straight after finish().
    void start(const juce::File& dataFolder, StartCallback callback) override {
        done = std::move(callback);
        if (!helper.existsAsFile()) return finish(false, "panel helper not found: " + helper.getFullPathName(), ENOENT);
        if (!dataFolder.createDirectory())
            return finish(false, "cannot create the data folder " + dataFolder.getFullPathName(), errno);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return finish(false, "no display", 0);
        int pair[2];
        // Close-on-exec keeps both ends out of other programs the host starts. The dup2 copies
        // made for the helper do not carry that flag, so its input and output stay open.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return finish(false, "spawn", errno);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        // Must come after the two dup2 actions, which run in order: closing everything from 3 up
        // first would take pair[1] away before it is copied. It also keeps the host's open files
        // out of the helper.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A spawned program inherits the caller's blocked and ignored signals. An empty mask and
        // default handling make sure SIGTERM from endHelper() is not blocked or ignored from the
        // start.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        // The values set above take effect only for the flags named here.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        // These strings must live until posix_spawn() returns, because argv points into them.
        const std::string program = helper.getFullPathName().toStdString();
        const std::string folder = dataFolder.getFullPathName().toStdString();
        const std::string parent = std::to_string(::getpid());
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--data-dir"),
                        const_cast<char*>(folder.c_str()),  const_cast<char*>("--parent"),
                        const_cast<char*>(parent.c_str()),  nullptr};
        // posix_spawn() returns the error number itself, so rc is passed on instead of errno.
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (rc != 0) {
            ::close(pair[0]);
            pid = -1;
            return finish(false, "spawn", rc);
        }
        // The host keeps only this end. Its copy of the other end is closed above, so that the
        // helper's exit shows as end of stream in poll().
        fd = pair[0];
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        pending = true;
    }

    void setInitScript(const juce::String& script) override { send("init", "script", script); }
    void load(const juce::String& page) override { send("load", "path", page); }
    void evaluate(const juce::String& script) override { send("eval", "script", script); }
    juce::Component* component() override { return embed.get(); }
    // An empty result means the helper file is missing. Until a ready line names a version, the
    // one set at build time is given.
    juce::String runtimeVersion() const override {
        if (!helper.existsAsFile()) return {};
        return "WebKitGTK " + (webkit.isNotEmpty() ? webkit : juce::String(FERNHOLLOW_WEBKIT_VERSION));
    }

    void poll(std::uint32_t nowMs) override {
        if (fd < 0) return;
        // A shared copy of the flag outlives this object, so the loop below can tell whether a
        // handler destroyed it.
        const auto token = alive;
        // The time limit counts from the first poll, because start() is given no clock value.
        if (!clockStarted) {
            clockStarted = true;
            startMs = nowMs;
        }
        flush();
        bool ended = false;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
            break;
        }
        // The lines move into a local list, so it stays valid if a handler destroys this object.
        // They are handled before the end of the stream is, so a fail line written just before
        // exit reaches the user with its own text.
        std::vector<std::string> batch;
        batch.swap(lines);
        for (size_t i = 0; i < batch.size(); ++i) {
            handle(batch[i]);
            if (!*token) return;
        }
        if (ended) {
            const juce::String text = reap();
            if (pending) return finish(false, "the panel helper ended (" + text + ")", 0);
            if (onEnded) onEnded(text, 0);
            return;
        }
        // Unsigned subtraction keeps the limit right across a wrap of the counter. The helper is
        // ended before finish(), since the callback may destroy this object.
        if (pending && static_cast<std::uint32_t>(nowMs - startMs) > timeoutMs) {
            endHelper();
            finish(false, "no answer from the panel helper (timed out)", ETIMEDOUT);
        }
    }

private:
    // The callback is moved out and the state cleared before the call, so it runs at most once and
    // may destroy this object while it runs.
    void finish(bool ok, const juce::String& text, int code) {
        pending = false;
        auto callback = std::move(done);
        done = nullptr;
        if (callback) callback(ok, text, code);
    }

    void handle(const std::string& text) {
        const auto line = decodeHelperBytes(text);
        if (!line) return;
        switch (line->kind) {
        case HelperLine::Kind::ready:
            // A second ready line is ignored; it would otherwise replace a component that the
            // editor has already added.
            if (!pending) return;
            webkit = line->webkit;
            // Created before finish(), because the editor asks component() for it inside that
            // callback.
            embed = std::make_unique<juce::XEmbedComponent>(static_cast<unsigned long>(line->plug), true, false);
            finish(true, {}, 0);
            return;
        case HelperLine::Kind::fail:
            if (pending) finish(false, line->text, line->code);
            return;
        case HelperLine::Kind::event:
            if (!pending && onPageEvent) onPageEvent(line->payload);
            return;
        case HelperLine::Kind::refused:
            return;
        }
    }

    // Joins pieces into lines across reads: "ab\ncd" followed by "e\n" gives "ab" and "cde". A
    // line over the limit is thrown away up to its newline, and reading goes on with the next one.
    void append(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!skipping) lines.push_back(std::move(input));
                input.clear();
                skipping = false;
                continue;
            }
            if (skipping) continue;
            input.push_back(c);
            if (input.size() > max_line_bytes) {
                input.clear();
                skipping = true;
            }
        }
    }

    void send(const char* kind, const char* key, const juce::String& text) {
        if (fd < 0) return;
        auto* object = new juce::DynamicObject();
        object->setProperty("t", kind);
        object->setProperty(key, text);
        // The one-line form matters because a newline ends the message; load("gyre.html") is sent
        // as an object with "t" set to "load" and "path" set to "gyre.html".
        const std::string line = juce::JSON::toString(juce::var(object), true).toStdString() + "\n";
        // A message that would lift the waiting output over 67108864 bytes is dropped whole, so
        // the helper does not get half a line.
        if (output.size() + line.size() > max_pending_output) return;
        output += line;
        flush();
    }

    void flush() {
        while (fd >= 0 && !output.empty()) {
            // MSG_NOSIGNAL stops a vanished helper from raising SIGPIPE in the host. What the
            // socket does not take stays in output for the next poll() or send().
            const ssize_t n = ::send(fd, output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                output.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }

    juce::String reap() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (pid <= 0) return "ended";
        int status = 0;
        pid_t got = 0;
        // Waits up to about 200 ms (100 times 2 ms) for the helper to exit, then kills it. The
        // wait also collects the exit status, so no zombie process remains in the host.
        for (int i = 0; i < 100 && (got = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) ::usleep(2000);
        if (got == 0) {
            ::kill(pid, SIGKILL);
            got = ::waitpid(pid, &status, 0);
        }
        pid = -1;
        return got > 0 ? exitText(status) : juce::String("ended");
    }

    // Ends the helper: end of its input first, then a termination request, then a kill.
    void endHelper() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        // This guard is vital: kill() with a pid of -1 would signal every process the user may
        // signal.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        (void)reap();
    }

    juce::File helper;
    std::uint32_t timeoutMs;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    StartCallback done;
    pid_t pid = -1;
    int fd = -1;
    bool pending = false;
    bool clockStarted = false;
    std::uint32_t startMs = 0;
    std::string input;
    bool skipping = false;
    std::vector<std::string> lines;
    // Bytes accepted by send() that the socket has not taken yet; they go out in order.
    std::string output;
    juce::String webkit;
    std::unique_ptr<juce::XEmbedComponent> embed;
};

}  // namespace

std::unique_ptr<PanelView> makeHelperPanelView(const juce::File& helperPath, std::uint32_t startTimeoutMs) {
    return std::make_unique<HelperPanelView>(helperPath, startTimeoutMs);
}

std::optional<HelperLine> decodeHelperBytes(std::string_view line) {
    // The size test comes first, so the casts to int cannot overflow. A zero byte is refused
    // because fromUTF8() would stop there and decode only the front part.
    if (line.size() > max_line_bytes || line.find('\0') != std::string_view::npos ||
        !juce::CharPointer_UTF8::isValidString(line.data(), static_cast<int>(line.size()))) {
        return std::nullopt;
    }
    return decodeHelperLine(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())));
}

std::optional<HelperLine> decodeHelperLine(const juce::String& text) {
    juce::var parsed;
    if (text.length() > static_cast<int>(max_line_bytes) || !parseJsonText(text, parsed) || !parsed.isObject())
        return std::nullopt;
    const juce::String kind = parsed.getProperty("t", {}).toString();
    HelperLine line{};
    if (kind == "ready") {
        const juce::var plug = parsed.getProperty("plug", {});
        // Accepts whole numbers from 1 to 4294967295 as the window id; 0, 4294967296, fractions
        // and text make the line undecodable, and handle() skips it.
        if (!plug.isInt() && !plug.isInt64()) return std::nullopt;
        const auto id = static_cast<juce::int64>(plug);
        if (id <= 0 || id > 0xFFFFFFFFll) return std::nullopt;
        line.kind = HelperLine::Kind::ready;
        line.plug = static_cast<std::uint64_t>(id);
        line.webkit = parsed.getProperty("webkit", {}).toString().substring(0, 32);
        return line;
    }
    if (kind == "fail") {
        line.kind = HelperLine::Kind::fail;
        const juce::String detail = parsed.getProperty("text", {}).toString().substring(0, 512);
        // Joins step and detail: "init" with "no screen" gives "init: no screen", and without a
        // detail the step stands alone.
        line.text = parsed.getProperty("step", {}).toString().substring(0, 64) +
                    (detail.isNotEmpty() ? ": " + detail : juce::String());
        const juce::var code = parsed.getProperty("code", {});
        line.code = code.isInt() ? static_cast<int>(code) : 0;
        return line;
    }
    if (kind == "refused") {
        line.kind = HelperLine::Kind::refused;
        line.text = parsed.getProperty("what", {}).toString();
        return line;
    }
    if (kind == "event") {
        if (parsed.getProperty("id", {}).toString() != "qzm1") return std::nullopt;
        const juce::var payload = parsed.getProperty("payload", {});
        // The page's events are exactly {op, a}.
        auto* object = payload.getDynamicObject();
        if (object == nullptr || !payload.getProperty("op", {}).isString()) return std::nullopt;
        for (const auto& property : object->getProperties())
            if (property.name != juce::Identifier("op") && property.name != juce::Identifier("a")) return std::nullopt;
        if (object->hasProperty("a") && !payload.getProperty("a", {}).isArray()) return std::nullopt;
        line.kind = HelperLine::Kind::event;
        line.payload = payload;
        return line;
    }
    return std::nullopt;
}

// dladdr() finds the binary that contains this function, which is the plug-in and not the host
// program, so the helper is looked up beside it. If that fails, the empty file makes start()
// report a missing helper.
juce::File panelHelperFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&panelHelperFile), &info) == 0 || info.dli_fname == nullptr) return {};
    return juce::File(juce::String::fromUTF8(info.dli_fname)).getSiblingFile("fernhollow-panelhost");
}

// "/opt/studio.5.bin" gives "studio.5", since only the last extension goes. A name that ends up
// empty, as ".bin" does, becomes "host".
juce::String hostNameFromPath(const juce::String& executablePath) {
    juce::String name = executablePath.fromLastOccurrenceOf("/", false, false);
    if (name.containsChar('.')) name = name.upToLastOccurrenceOf(".", false, false);
    name = juce::File::createLegalFileName(name).trim();
    return name.isEmpty() ? juce::String("host") : name;
}

juce::String hostExecutableName() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink() adds no terminating zero, so the text is built from the returned length.
    if (n <= 0) return hostNameFromPath({});
    return hostNameFromPath(juce::String::fromUTF8(buffer, static_cast<int>(n)));
}

// The host's name is the last folder, so hosts with different executable names keep separate web
// data.
juce::File panelDataFolder() {
    return PresetStore::baseFolder().getChildFile("Fernhollow").getChildFile("WebKit").getChildFile(hostExecutableName());
}

juce::String describeCode(int code) {
    char buffer[256];
    // This form of strerror_r() may return a fixed text and leave buffer unused, so the returned
    // pointer is read. Code 2 gives "errno 2 (No such file or directory)".
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return "errno " + juce::String(code) + " (" + juce::String::fromUTF8(text) + ")";
}

}  // namespace fernhollow
