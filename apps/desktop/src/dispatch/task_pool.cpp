#include "dispatch/task_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace ortle::desktop {

namespace {

// Names the calling thread; Linux keeps at most 15 bytes of it.
void name_this_thread(const std::string& name) {
    const std::string cut = name.substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace

TaskPool::Queue::Queue(std::string name_prefix, std::size_t limit, bool grow)
    : name_prefix_(std::move(name_prefix)), limit_(std::max<std::size_t>(limit, 1)), grow_(grow) {
    if (!grow_) {
        std::lock_guard lock(mutex_);
        while (threads_.size() < limit_) start_thread();
    }
}

void TaskPool::Queue::start_thread() {
    const std::string name = name_prefix_ + std::to_string(threads_.size());
    threads_.emplace_back([this, name] {
        name_this_thread(name);
        loop();
    });
}

void TaskPool::Queue::push(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            tasks_.push_back(std::move(task));
            if (grow_ && idle_ < tasks_.size() && threads_.size() < limit_) start_thread();
            ready_.notify_one();
            return;
        }
    }
    task();  // the pool has shut down: the task still runs, here
}

void TaskPool::Queue::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) return;  // closed and drained
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void TaskPool::Queue::close_and_join() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    // No thread starts after closing, so the list is final.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    // Tasks pushed while the threads were finishing ran on their callers; anything still queued
    // (none can be) would run here.
    while (!tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }
}

TaskPool::TaskPool(std::size_t workers, std::size_t blocking_limit, std::string prefix)
    : workers_(prefix + "-task-", workers, false), blocking_(prefix + "-block-", blocking_limit, true) {}

TaskPool::~TaskPool() { shut_down(); }

void TaskPool::spawn(Task task) { workers_.push(std::move(task)); }
void TaskPool::spawn_blocking(Task task) { blocking_.push(std::move(task)); }

void TaskPool::shut_down() {
    std::call_once(shut_, [this] {
        workers_.close_and_join();
        blocking_.close_and_join();
    });
}

std::size_t TaskPool::default_workers() {
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(hw, 2, 16);
}

}  // namespace ortle::desktop
