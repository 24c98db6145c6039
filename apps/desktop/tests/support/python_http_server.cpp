/*
 * Serves one fixed status and body from a python3 child process and records the requests it
 * receives. The constructor writes the script and the answer to a temporary folder, forks, and
 * learns the port from a line the child prints into a pipe. After that the two sides share only
 * files: the child writes one numbered JSON file per request, and count() and request() read them
 * back. The destructor ends the child and reaps it.
 */
#include "python_http_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ortle/json/record/io.hpp"
#include "ortle/json/value/value.hpp"
#include "programs.hpp"

namespace ortle::desktop::testing {

namespace fs = std::filesystem;

namespace {

// Port 0 lets the system pick a free port, and the flush matters because the parent waits for that
// line on a pipe. Each record is written under a .tmp name, then renamed before the response goes
// out, so a client that has its answer finds a complete file. Bodies are stored as hex because
// JSON cannot hold arbitrary bytes. For multipart, the content type is put back in front of the
// body so that the email parser sees a whole message.
constexpr const char* kServer = R"PY(
import email, email.policy, http.server, json, os, sys
folder, status = sys.argv[1], int(sys.argv[2])
answer = open(sys.argv[3], "rb").read()
count = 0

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        global count
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        parts = []
        kind = self.headers.get("Content-Type", "")
        if kind.startswith("multipart/"):
            whole = b"Content-Type: " + kind.encode() + b"\r\nMIME-Version: 1.0\r\n\r\n" + body
            message = email.message_from_bytes(whole, policy=email.policy.HTTP)
            for p in message.iter_parts():
                parts.append({"name": p.get_param("name", header="content-disposition") or "",
                              "filename": p.get_filename() or "", "type": p.get_content_type(),
                              "content": p.get_payload(decode=True).hex()})
        record = {"method": self.command, "path": self.path,
                  "headers": [[k, v] for k, v in self.headers.items()], "body": body.hex(), "parts": parts}
        path = os.path.join(folder, "req-%d.json" % count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        count += 1
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Turns two digits at a time into one byte: "4869" gives 0x48 and 0x69, "Hi". Empty input gives an
// empty string, and an odd last digit is ignored.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A member that is missing or not a string reads as empty.
std::string text_of(const json::Value& v, std::string_view key) {
    const json::Value* member = v.get(key);
    return member && member->as_string() ? *member->as_string() : std::string();
}

}  // namespace

// Names match without regard to ASCII case, so "content-type" finds "Content-Type". Where a header
// is repeated, the first one received is returned.
std::optional<std::string> PythonRequest::header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

// Blocks until the child has printed its port or closed the pipe. A failed start is reported as a
// test failure, not thrown, and the object still exists afterwards.
PythonHttpServer::PythonHttpServer(int status, std::string body) {
    const auto python = base::testing::find_program("python3");
    if (!python) {
        ADD_FAILURE() << "python3 is part of the build machine";
        return;
    }
    const fs::path script = temp_.path / "server.py";
    const fs::path answer = temp_.path / "answer";
    // The script opens its record files without creating their folder, so it must be there before
    // the first request.
    fs::create_directories(temp_.path / "requests");
    std::ofstream(script) << kServer;
    // Written in binary and closed at once, so the child reads exactly these bytes at its start.
    std::ofstream(answer, std::ios::binary) << body;
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // These strings are built before the fork because a child forked from a process with threads
    // should not allocate memory. They also keep the argv pointers valid until execv.
    const std::string program = python->string();
    const std::string script_text = script.string();
    const std::string folder = (temp_.path / "requests").string();
    const std::string status_text = std::to_string(status);
    const std::string answer_text = answer.string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // Python counts sys.argv from the script, so the folder is sys.argv[1], the status
        // sys.argv[2] and the answer file sys.argv[3].
        const char* argv[] = {program.c_str(), script_text.c_str(), folder.c_str(), status_text.c_str(),
                              answer_text.c_str(), nullptr};
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed by now. If the child dies without printing, read reports
    // end of file and the loop stops with an empty line instead of waiting forever.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    // Only digits may reach stoi, which throws on text that is not a number.
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "the python3 server did not start";
        return;
    }
    port_ = std::stoi(line);
}

PythonHttpServer::~PythonHttpServer() {
    // kill treats 0 and negative ids as groups of processes, so only a real child id may get
    // there.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child, so it does not stay behind as a zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string PythonHttpServer::url(const std::string& path) const {
    // The path is appended as given, so it has to bring its own leading slash.
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Records are numbered from 0 without gaps, so the first missing number is the count: with req-0
// and req-1 present, the result is 2.
std::size_t PythonHttpServer::count() const {
    std::size_t n = 0;
    while (fs::exists(temp_.path / "requests" / ("req-" + std::to_string(n) + ".json"))) ++n;
    return n;
}

// The index is zero-based, in the order the server handled the requests. A missing file reads as
// empty text, which ends in a test failure and an empty request.
PythonRequest PythonHttpServer::request(std::size_t index) const {
    PythonRequest out;
    std::ifstream in(temp_.path / "requests" / ("req-" + std::to_string(index) + ".json"));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto value = json::read_text<json::Value>(text);
    if (!value || !value->as_object()) {
        ADD_FAILURE() << "no request " << index;
        return out;
    }
    out.method = text_of(*value, "method");
    out.path = text_of(*value, "path");
    out.body = from_hex(text_of(*value, "body"));
    // Headers are stored as [name, value] pairs in a list, which keeps their order and any
    // repeats.
    if (const json::Array* headers = value->get("headers")->as_array())
        for (const json::Value& h : *headers)
            out.headers.emplace_back(*(*h.as_array())[0].as_string(), *(*h.as_array())[1].as_string());
    if (const json::Array* parts = value->get("parts")->as_array())
        for (const json::Value& p : *parts)
            out.parts.push_back({text_of(p, "name"), text_of(p, "filename"), text_of(p, "type"),
                                 from_hex(text_of(p, "content"))});
    return out;
}

}  // namespace ortle::desktop::testing
