#pragma once
// The desktop program's link to one serving ortle-plughost process: its exchange file and working
// folder, the process (started with an argv, in a process group of its own, standard input and
// output on pipes, standard error inherited, nothing else open), the build check of "hello", one
// request at a time with a time limit, the watch for an ended process or a stalled heartbeat, and
// the end: "quit", then the thread "plughost-reaper" gives the process a grace time, kills its
// whole group (a plug-in's helper processes too) and removes both paths.
//
//   auto started = start_plugin_host(plugin_host_program, 4, 4096);
//   if (!started) return started.error();
//   auto reply = host_request(*started->host, json::Object{{"op", "load"}, {"kind", "fake"}});
//   bridge_writer = std::move(started->writer);   // for the engine bridge
//   ...
//   if (auto failed = check_plugin_host(*started->host)) report(*failed);
//   started->host.reset();                         // ends the host in the background
//
// A failure is sticky: once a request fails (write error, reader gone, no reply in time) or a
// check finds the process ended or its heartbeat still, every later request answers that text at
// once and the shared stopped flag turns every block exchange into silence. A waiting request
// also watches the heartbeat: one that stands still for its limit fails the request then, so a
// stopped or frozen host costs a couple of seconds, not the whole request limit.
//
// Requests go one at a time (the slot code keeps each host to one caller); check_plugin_host and
// quit_plugin_host may run on another thread while a request waits.
//
// Hosts in the process's own temporary folder (no temp_folder given) end with the program when
// that folder is one it made, which goes at its normal end (base::user_temp_folder): before it
// goes, a host told to quit gets what is left of its grace time and every host still alive is
// then killed and reaped, so that none works in the folder any more.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ortle/base/channel.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"

namespace ortle::plughost {

// The limits and places of a link; tests shorten the limits and drive the heartbeat's clock.
struct HostOptions {
    std::filesystem::path temp_folder;                      // empty: base::user_temp_folder()
    std::chrono::nanoseconds request_limit = std::chrono::seconds(60);
    std::chrono::nanoseconds heartbeat_limit = std::chrono::seconds(2);  // unchanged longer: stalled
    std::chrono::nanoseconds reaper_limit = std::chrono::seconds(10);    // after quit, before the kill
    base::Clock* clock = nullptr;                           // replies and heartbeat; none: the real clock
    // Called on the reply reader's thread when the host's output ends before the link was
    // stopped (its process ended or closed it): the link is stopped by then.
    std::function<void()> on_stop;
};

class PluginHost {
public:
    ~PluginHost();  // quit_plugin_host, then the reaper (or the files at once without a process)
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    const std::filesystem::path& exchange_path() const { return exchange_path_; }
    const std::filesystem::path& work_dir() const { return work_dir_; }
    // The process id (also its process group), -1 once the process has been reaped.
    pid_t pid() const { return pid_; }
    // The host's number n, from one counter of the process (0 for the first host).
    std::uint64_t number() const { return number_; }
    const std::shared_ptr<std::atomic<bool>>& stopped() const { return stopped_; }
    // How many blocks of this host's writers came back Late (passed unprocessed, or silent).
    std::uint64_t late_blocks() const { return late_->load(std::memory_order_relaxed); }
    // The count itself, for a further writer of this host's exchange to add to.
    const std::shared_ptr<std::atomic<std::uint64_t>>& late_counter() const { return late_; }
    const std::shared_ptr<Exchange>& exchange() const { return exchange_; }

private:
    PluginHost() = default;
    friend struct HostLinkAccess;

    pid_t pid_ = -1;
    int requests_ = -1;  // the write end of the child's standard input
    base::Receiver<json::Value> replies_{base::channel<json::Value>().receiver};
    std::shared_ptr<Exchange> exchange_;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> late_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::filesystem::path exchange_path_;
    std::filesystem::path work_dir_;
    std::uint64_t number_ = 0;
    // Guards pid_, failure_ and the heartbeat fields, which a check on another thread shares with
    // a waiting request; never held while waiting.
    mutable std::mutex state_;
    std::optional<std::string> failure_;
    HostOptions options_;
    std::uint64_t last_heartbeat_ = 0;
    std::int64_t last_heartbeat_at_ = 0;
};

struct StartedHost {
    std::unique_ptr<PluginHost> host;
    ExchangeWriter writer;  // next_seq 1, nothing published, the host's stopped flag
};

// Creates the exchange file "ortle-plughost-{pid}-{n}-{random:016x}.shm" (C channels, F frames)
// in the temporary folder and the working folder "{pid}-host-{n}", starts `host_program` with
// "--shm" and the file's path there, and checks its build with "hello". Fails with
// "Could not create the plugin exchange: {}", "Could not start {}: {}" or the different-build
// sentence (the host's identity "older, no build id" when its hello has none); nothing is left
// behind on failure.
base::Result<StartedHost> start_plugin_host(const std::filesystem::path& host_program, std::uint32_t channels,
                                            std::uint32_t max_frames, HostOptions options = {});

// Sends one request and waits for its reply: the reply object when its "ok" is true, else its
// "error" text (or "The plugin host refused."), the host staying usable; the link's failures:
// "The plugin host stopped." (write error, output closed), "The plugin didn't answer in time."
// (past the request limit), "The plugin host stopped responding." (the heartbeat stood still for
// longer than its limit while the request waited), each raising stopped and killing the process
// group.
base::Result<json::Object> host_request(PluginHost& host, const json::Value& request);

// None while the host is healthy; else why not: the sticky failure, "The plugin host exited
// ({})." (exit_status_text) or, with the heartbeat unchanged for more than the limit on the
// link's clock, "The plugin host stopped responding." (the group is then killed).
std::optional<std::string> check_plugin_host(PluginHost& host);

// Writes "quit" (without waiting) unless the host has failed, marks it "Closed." and raises stopped.
void quit_plugin_host(PluginHost& host);

// How a process ended, from its waitpid status: "exit status: 1", "signal: 11 (SIGSEGV)".
std::string exit_status_text(int wait_status);

// The exit step of the desktop program: kills the process group of every host still alive
// (reapers then find them ended).
void end_plugin_hosts();
// How many host processes are alive (started and not yet reaped).
std::size_t live_plugin_hosts();

namespace testing {
// Writes one request line without waiting for its reply (false on a write error); for tests
// that make the host busy before it is ended.
bool send_request_line(PluginHost& host, const json::Value& request);
}  // namespace testing

}  // namespace ortle::plughost
