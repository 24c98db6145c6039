#pragma once
// The managed states of the program: one object per type, each guarding itself with its own
// lock. A state is added when the subsystem that owns it is set up, and lives as long as the
// application; handlers reach it by its type.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace ortle::desktop {

class ManagedStates {
public:
    // Adds the state of type T built from `args` and returns it; a type already managed keeps
    // its first state, which is returned (and `args` are not used).
    template <class T, class... A>
    T& manage(A&&... args) {
        std::unique_lock lock(mutex_);
        auto [it, added] = states_.try_emplace(std::type_index(typeid(T)));
        if (added) it->second = std::make_shared<T>(std::forward<A>(args)...);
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

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace ortle::desktop
