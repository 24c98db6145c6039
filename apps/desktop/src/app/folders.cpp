/*
 * Works out per-user folders from the variables of the given Environment. The data, state and
 * cache folders all go through base_folder, which prefers the folder's own variable and falls back
 * to a path below HOME. Documents instead comes from running a helper program, with a fixed folder
 * below HOME as the fallback. The functions here keep no state and work out their answer again at
 * each call.
 */
#include "app/folders.hpp"

#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "app/identity.hpp"
#include "app/process.hpp"
#include "ortle/base/user_temp.hpp"

namespace ortle::desktop {

namespace {

std::optional<std::filesystem::path> absolute_variable(const Environment& env, std::string_view name) {
    auto value = env.non_empty(name);
    // front() needs at least one character, which non_empty has ensured.
    if (!value || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> base_folder(const Environment& env, std::string_view variable,
                                                 std::string_view below_home) {
    // With XDG_DATA_HOME="data" and HOME="/home/u", the relative value is passed over and
    // roaming_base gives /home/u/.local/share.
    if (auto own = absolute_variable(env, variable)) return own;
    // below_home must be relative: joining an absolute path would discard the home part.
    if (auto home = absolute_variable(env, "HOME")) return *home / std::filesystem::path(below_home);
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_base(const Environment& env) {
    return base_folder(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> local_base(const Environment& env) {
    return base_folder(env, "XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> app_data_folder(const Environment& env) {
    auto base = roaming_base(env);
    if (!base) return std::nullopt;
    return *base / std::string(kAppIdentifier);
}

std::optional<std::filesystem::path> app_cache_folder(const Environment& env) {
    auto base = base_folder(env, "XDG_CACHE_HOME", ".cache");
    if (!base) return std::nullopt;
    return *base / std::string(kAppIdentifier);
}

std::filesystem::path local_data_folder(const Environment& env) {
    if (auto base = local_base(env)) return *base;
    // These two values are handed on as they stand, without the absolute-path test that the other
    // variables get.
    auto folder = base::user_local_folder(env.get("XDG_RUNTIME_DIR"), env.get("TMPDIR"));
    return folder ? *folder : std::filesystem::path();
}

std::optional<std::filesystem::path> documents_folder(const Environment& env) {
    const auto home = absolute_variable(env, "HOME");
    const std::string path_variable = env.get("PATH").value_or("");
    if (auto program = find_program("xdg-user-dir", path_variable)) {
        // HOME and XDG_CONFIG_HOME are added only when usable, so the helper never receives them
        // empty.
        std::vector<std::string> variables{"PATH=" + path_variable};
        if (home) variables.push_back("HOME=" + home->string());
        if (auto config = env.non_empty("XDG_CONFIG_HOME")) variables.push_back("XDG_CONFIG_HOME=" + *config);
        auto answer = run_and_read(*program, {"DOCUMENTS"}, variables, 8192, std::chrono::seconds(5));
        if (answer) {
            // Trailing line ends go first, then slashes: "/home/u/Docs/\n" becomes "/home/u/Docs".
            // The size test keeps a lone "/" from becoming empty.
            std::string text = std::move(*answer);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            if (!text.empty() && text.front() == '/') {
                std::filesystem::path folder(text);
                // The comparison is on the path text alone. Without a home there is nothing to
                // compare with, and the answer is taken as it is.
                if (!home || folder.lexically_normal() != home->lexically_normal()) return folder;
            }
        }
    }
    if (home) return *home / "Documents";
    return std::nullopt;
}

}  // namespace ortle::desktop
