/*
 * Runs tasks on two lanes, each of them one queue and the threads that drain it. The worker lane
 * gets its threads when the pool is built; the blocking lane starts them from push as tasks
 * outnumber idle threads. A lane is open as long as sender_ holds a value, and push takes
 * sender_mutex_ before threads_mutex_. Closing takes the sender away, joins the threads and then
 * drains what is left on the closing thread.
 */
#include "dispatch/task_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

namespace ortle::desktop {

namespace {

base::Channel<Task> new_channel() { return base::channel<Task>(); }

}  // namespace

TaskPool::Lane::Lane(std::string name_prefix, std::size_t limit)
    : name_prefix_(std::move(name_prefix)), limit_(std::max<std::size_t>(limit, 1)), receiver_([&] {
          // Filling sender_ from here works because it is declared before receiver_ and so is
          // already constructed.
          auto [tx, rx] = new_channel();
          sender_.emplace(std::move(tx));
          return std::move(rx);
      }()) {}

bool TaskPool::Lane::start_one() {
    const std::string name = name_prefix_ + std::to_string(threads_.size());
    auto thread = base::start_thread(name, [this, rx = receiver_] {
        for (;;) {
            ++idle_;
            auto task = rx.receive();
            --idle_;
            if (!task) return;  // every sender is gone and nothing is queued
            --pending_;
            (*task)();
        }
    });
    if (!thread) {
        std::fprintf(stderr, "Tunvale: could not start the thread %s: %s\n", name.c_str(), thread.error().c_str());
        return false;
    }
    threads_.push_back(std::move(*thread));
    return true;
}

void TaskPool::Lane::start(std::size_t count) {
    std::lock_guard lock(threads_mutex_);
    while (threads_.size() < std::min(count, limit_) && start_one()) {
    }
}

void TaskPool::Lane::push(Task task, bool grow) {
    {
        std::shared_lock lock(sender_mutex_);
        if (sender_) {
            bool running = false;
            {
                // Below the limit, two idle threads and one waiting task start no thread (1 + 1 >
                // 2 is false); a second waiting task does.
                std::lock_guard threads(threads_mutex_);
                // Another thread when more tasks wait than threads do, up to the limit.
                if (grow && pending_.load() + 1 > idle_.load() && threads_.size() < limit_) start_one();
                running = !threads_.empty();
            }
            if (running) {
                // Counted before the send: a thread may take the task at once, and its decrement
                // would otherwise wrap the unsigned count.
                ++pending_;
                auto sent = sender_->send(std::move(task));
                if (sent) return;
                --pending_;
                // A failed send gives the task back, so it can run below, after both locks are
                // released.
                task = std::move(sent.error().value);
            }
        }
    }
    task();  // the lane is closed or has no thread: the task still runs, here
}

void TaskPool::Lane::close_and_join() {
    std::optional<base::Sender<Task>> last;
    {
        // The exclusive lock waits for every push still sending, since those hold it shared.
        std::unique_lock lock(sender_mutex_);
        last.swap(sender_);
    }
    last.reset();  // the threads finish what is queued, then see the lane closed
    std::vector<base::Thread> threads;
    {
        std::lock_guard lock(threads_mutex_);
        threads.swap(threads_);
    }
    for (base::Thread& t : threads) {
        if (auto ended = t.join(); !ended)
            std::fprintf(stderr, "Tunvale: a task ended by an exception: %s\n", ended.error().c_str());
    }
    // Anything still queued (a task handed over while the threads were ending) runs here.
    while (auto task = receiver_.try_receive()) {
        --pending_;
        (*task)();
    }
}

TaskPool::TaskPool(std::size_t workers, std::size_t blocking_limit, std::string prefix)
    : workers_(prefix + "-task-", workers), blocking_(prefix + "-block-", blocking_limit) {
    workers_.start(workers);
}

TaskPool::~TaskPool() { shut_down(); }

void TaskPool::spawn(Task task) { workers_.push(std::move(task), false); }
void TaskPool::spawn_blocking(Task task) { blocking_.push(std::move(task), true); }

void TaskPool::shut_down() {
    std::call_once(shut_, [this] {
        workers_.close_and_join();
        blocking_.close_and_join();
    });
}

std::size_t TaskPool::default_workers() {
    // The hint is 0 when the count is unknown, which the clamp turns into 2; 32 becomes 16.
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(hw, 2, 16);
}

}  // namespace ortle::desktop
