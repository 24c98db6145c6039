#pragma once
// The managed states of the program: one object per type, each guarding itself with its own
// lock. A state is added when the subsystem that owns it is set up, and lives as long as the
// application; handlers reach it by its type.
//
// The end: a state with threads of its own says so with a member `stop_threads()`, which stops
// and joins them. Those threads may use any other state, so when the states go, every state's
// threads are stopped first, while all the states are still there; then the states go, the last
// added first, so that a state may keep a reference to one added before it.

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ortle::desktop {

class ManagedStates {
public:
    ManagedStates() = default;
    ManagedStates(const ManagedStates&) = delete;
    ManagedStates& operator=(const ManagedStates&) = delete;
    ~ManagedStates() {
        // No lock is held while threads are joined: they may still look states up until they end.
        std::vector<std::function<void()>> stops;
        {
            std::shared_lock lock(mutex_);
            for (auto it = order_.rbegin(); it != order_.rend(); ++it)
                if (it->stop_threads) stops.push_back(it->stop_threads);
        }
        for (const auto& stop : stops) stop();
        for (;;) {
            std::shared_ptr<void> state;
            {
                std::unique_lock lock(mutex_);
                if (order_.empty()) break;
                const std::type_index type = order_.back().type;
                order_.pop_back();
                const auto it = states_.find(type);
                state = std::move(it->second);
                states_.erase(it);
            }
            // Destroyed outside the lock: a state's destructor may look another one up.
            state.reset();
        }
    }

    // Adds the state of type T built from `args` and returns it; a type already managed keeps
    // its first state, which is returned (and `args` are not used).
    template <class T, class... A>
    T& manage(A&&... args) {
        std::unique_lock lock(mutex_);
        auto [it, added] = states_.try_emplace(std::type_index(typeid(T)));
        if (added) {
            try {
                auto state = std::make_shared<T>(std::forward<A>(args)...);
                Entry entry{std::type_index(typeid(T)), {}};
                if constexpr (requires(T& t) { t.stop_threads(); })
                    entry.stop_threads = [raw = state.get()] { raw->stop_threads(); };
                order_.push_back(std::move(entry));
                it->second = std::move(state);
            } catch (...) {
                states_.erase(it);
                throw;
            }
        }
        return *static_cast<T*>(it->second.get());
    }

    // The state of type T, or nullptr when it is not managed.
    template <class T>
    T* find() const {
        return static_cast<T*>(find(std::type_index(typeid(T))));
    }
    void* find(std::type_index type) const {
        std::shared_lock lock(mutex_);
        const auto it = states_.find(type);
        return it == states_.end() ? nullptr : it->second.get();
    }
    bool contains(std::type_index type) const { return find(type) != nullptr; }

    // The types of the states, in the order they were added (the reverse of the order they go in).
    std::vector<std::type_index> types_in_order() const {
        std::shared_lock lock(mutex_);
        std::vector<std::type_index> types;
        types.reserve(order_.size());
        for (const Entry& entry : order_) types.push_back(entry.type);
        return types;
    }

private:
    struct Entry {
        std::type_index type;
        std::function<void()> stop_threads;  // empty: the state has no threads
    };
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<Entry> order_;  // in the order the states were added
};

}  // namespace ortle::desktop
