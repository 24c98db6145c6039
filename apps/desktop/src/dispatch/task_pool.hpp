#pragma once
// The program's task runtime: a pool of named worker threads for the async commands, and
// separate named threads, started as they are needed up to a limit, for work that blocks for
// long. A task that is handed over always runs: shutting the pool down first runs what is
// queued, workers before blocking work (a worker's task may still hand work on).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/task.hpp"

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

    // Runs everything queued, then ends the threads; later tasks run on the calling thread.
    void shut_down();

    // A worker count for this machine: its hardware threads, at least 2 and at most 16.
    static std::size_t default_workers();

private:
    class Queue {
    public:
        Queue(std::string name_prefix, std::size_t limit, bool grow);
        void push(Task task);
        void close_and_join();

    private:
        void start_thread();  // with mutex_ held
        void loop();

        std::string name_prefix_;
        std::size_t limit_;
        bool grow_;
        std::mutex mutex_;
        std::condition_variable ready_;
        std::deque<Task> tasks_;
        std::vector<std::thread> threads_;
        std::size_t idle_ = 0;
        bool closed_ = false;
    };

    Queue workers_;
    Queue blocking_;
    std::once_flag shut_;
};

}  // namespace ortle::desktop
