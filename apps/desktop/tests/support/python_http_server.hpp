#pragma once
// A scripted HTTP server on 127.0.0.1 in a python3 child process (an http.server subclass), for
// tests that need a request exactly as it came over the wire: each request's raw body, its
// headers and, for a multipart/form-data body, its parts as python3's email parser reads them.
// Every request gets the one answer given at the start.
//
//   testing::PythonHttpServer server(200, R"({"ok":true,"id":"x"})");
//   ... POST to server.url("/api/feedback") ...
//   auto r = server.request(0);   // r.body, r.headers, r.parts

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct PythonPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

struct PythonRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they came
    std::string body;
    std::vector<PythonPart> parts;  // multipart bodies only

    // The first header of that name (ASCII case aside), or none.
    std::optional<std::string> header(const std::string& name) const;
};

class PythonHttpServer {
public:
    // Starts the server (a failed assertion when python3 is missing or it does not start).
    PythonHttpServer(int status, std::string body);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    bool running() const { return port_ != 0; }
    std::string url(const std::string& path) const;
    // How many requests have been answered.
    std::size_t count() const;
    // The request number `index` (from 0); an empty one after a failed assertion.
    PythonRequest request(std::size_t index) const;

private:
    base::testing::TempFolder temp_{"python_http"};
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace ortle::desktop::testing
