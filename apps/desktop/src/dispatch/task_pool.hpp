#pragma once
// The program's task runtime: a pool of named worker threads for the async commands, and
// separate named threads, started as they are needed up to a limit, for work that blocks for
// long. A task that is handed over always runs: shutting the pool down first lets the workers
// finish what is queued, then the blocking-work threads (a worker's task may still hand work
// on); a task handed over after that, or when no thread could be started, runs on its caller.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "dispatch/task.hpp"
#include "ortle/base/channel.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::desktop {

class TaskPool final : public TaskRuntime {
public:
    // `workers` threads named "{prefix}-task-N"; up to `blocking_limit` threads "{prefix}-block-N".
    TaskPool(std::size_t workers, std::size_t blocking_limit, std::string prefix = "ortle");
    ~TaskPool() override;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(Task task) override;
    void spawn_blocking(Task task) override;

    // Runs everything queued, then ends the threads. Later tasks run on their callers.
    void shut_down();

    // A worker count for this machine: its hardware threads, at least 2 and at most 16.
    static std::size_t default_workers();

private:
    // One queue and the threads that take from it until every sender is gone.
    class Lane {
    public:
        Lane(std::string name_prefix, std::size_t limit);
        // Starts `count` threads at once (the workers); blocking work starts them as needed.
        void start(std::size_t count);
        void push(Task task, bool grow);
        void close_and_join();

    private:
        bool start_one();  // with threads_mutex_ held
        std::string name_prefix_;
        std::size_t limit_;
        std::shared_mutex sender_mutex_;  // the sender goes when the lane closes
        std::optional<base::Sender<Task>> sender_;
        base::Receiver<Task> receiver_;
        std::mutex threads_mutex_;
        std::vector<base::Thread> threads_;
        std::atomic<std::size_t> idle_{0};     // threads waiting for a task
        std::atomic<std::size_t> pending_{0};  // tasks sent and not yet taken
    };

    Lane workers_;
    Lane blocking_;
    std::once_flag shut_;
};

}  // namespace ortle::desktop
