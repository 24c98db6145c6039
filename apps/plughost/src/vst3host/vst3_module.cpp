// Opening a VST3 module, reading its factory's classes and choosing the one a load names.
#include "vst3host/vst3_module.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "vst3host/vst3_abi.hpp"

namespace ortle::plughost {

namespace {

namespace fs = std::filesystem;

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = void* (*)();

// A folder's binary is named after the folder, so the folder is named in its plain form first
// ("X.vst3/" and "X.vst3/Contents/.." are X.vst3).
std::string module_file(std::string_view path) {
    std::error_code error;
    fs::path given{std::string(path)};
    // The error_code overload does not throw: a missing or unreadable path counts as no folder and
    // goes on unchanged, so it is dlopen that reports the failure.
    if (!fs::is_directory(given, error)) return std::string(path);
    // Worked through: "X.vst3/Contents/.." normalises to "X.vst3/", whose file name is empty, and
    // parent_path then drops the trailing slash to leave "X.vst3". With the slash left on, there
    // would be no folder name to derive the binary's name from.
    given = given.lexically_normal();
    if (!given.has_filename()) given = given.parent_path();
    return bundle_binary_path(given).string();
}

// ModuleExit when exported, then the unloading.
void exit_and_unload(void* library) {
    // ModuleExit is optional, and its answer is ignored because the unloading goes ahead either
    // way.
    if (auto exit = reinterpret_cast<ModuleExitFunction>(::dlsym(library, "ModuleExit"))) exit();
    ::dlclose(library);
}

}  // namespace

std::string char8_field_text(const char* field, std::size_t size) {
    // find gives field + size when there is no zero, so a completely filled field is taken whole
    // and never read past its end.
    const std::size_t end = std::find(field, field + size, '\0') - field;
    return base::decode_utf8_lossy(std::string_view(field, end));
}

std::string vst3_cid_text(const std::array<std::uint8_t, 16>& cid) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (const std::uint8_t byte : cid) {
        // High half first: byte 0x3F gives "3" then "F", so 16 bytes always make 32 digits.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

base::Result<Vst3Module> open_vst3_module(std::string_view path) {
    const std::string file = module_file(path);
    // c_str() would end at an embedded zero, and dlopen would then open a shorter path than the
    // one given.
    if (file.find('\0') != std::string::npos) return base::fail("Could not load " + file + ": not a file name");
    ::dlerror();
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once into a variable, since dlerror clears its message as it returns it and a
        // second call would give null.
        const char* detail = ::dlerror();
        return base::fail("Could not load " + file + ": " +
                          (detail != nullptr ? base::decode_utf8_lossy(detail) : std::string("dlopen failed")));
    }
    // A module without ModuleEntry is accepted and goes straight on to its factory.
    if (auto entry = reinterpret_cast<ModuleEntryFunction>(::dlsym(library, "ModuleEntry"))) {
        // Unloaded with dlclose alone, because exit_and_unload would call ModuleExit after a
        // refused entry.
        if (!entry(library)) {
            ::dlclose(library);
            return base::fail("The plugin refused to start (ModuleEntry).");
        }
    }
    auto get_factory = reinterpret_cast<GetFactoryFunction>(::dlsym(library, "GetPluginFactory"));
    if (get_factory == nullptr) {
        // From here on ModuleEntry has agreed or does not exist, so failures leave through
        // exit_and_unload.
        exit_and_unload(library);
        return base::fail(file + " is not a VST3 plugin (no GetPluginFactory).");
    }
    void* factory = get_factory();
    if (factory == nullptr) {
        exit_and_unload(library);
        return base::fail("The plugin has no factory.");
    }
    // Vst3Module has no destructor: the caller owns both pointers and must hand them to
    // drop_vst3_module.
    return Vst3Module{library, factory};
}

void drop_vst3_module(Vst3Module& module) {
    // The factory's code lives in the library, so its release has to come before the unloading.
    // Both fields are nulled, which makes a second call do nothing.
    if (module.factory != nullptr) {
        vst3::release(module.factory);
        module.factory = nullptr;
    }
    if (module.library != nullptr) {
        void* library = module.library;
        module.library = nullptr;
        exit_and_unload(library);
    }
}

std::vector<Vst3ClassEntry> collect_vst3_classes(const Vst3Module& module) {
    std::vector<Vst3ClassEntry> entries;
    void* factory = module.factory;
    if (factory == nullptr) return entries;
    auto* table = vst3::vtable<v3_plugin_factory_cpp>(factory);
    // Null when the factory lacks the second interface. Otherwise the query added a reference,
    // which is given back after the loop.
    void* factory2 = vst3::query(factory, v3_plugin_factory_2_iid);

    v3_factory_info info;
    // Zeroed first, so a field the plug-in leaves unwritten reads as empty text.
    std::memset(&info, 0, sizeof info);
    const std::string factory_vendor = table->v1.get_factory_info(factory, &info) == vst3::kResultOk
                                           ? char8_field_text(info.vendor, sizeof info.vendor)
                                           : std::string();

    const std::int32_t count = table->v1.num_classes(factory);
    for (std::int32_t i = 0; i < count; ++i) {
        Vst3ClassEntry entry;
        // The factory's own index, not the position in the result: if class 1 of 3 cannot be read,
        // the entries carry 0 and 2.
        entry.index = static_cast<std::uint32_t>(i);
        bool read = false;
        if (factory2 != nullptr) {
            v3_class_info_2 info2;
            std::memset(&info2, 0, sizeof info2);
            if (vst3::vtable<v3_plugin_factory_cpp>(factory2)->v2.get_class_info_2(factory2, i, &info2) ==
                vst3::kResultOk) {
                entry.name = char8_field_text(info2.name, sizeof info2.name);
                entry.category = char8_field_text(info2.category, sizeof info2.category);
                entry.sub_categories = char8_field_text(info2.sub_categories, sizeof info2.sub_categories);
                entry.vendor = char8_field_text(info2.vendor, sizeof info2.vendor);
                if (entry.vendor.empty()) entry.vendor = factory_vendor;
                entry.version = char8_field_text(info2.version, sizeof info2.version);
                std::memcpy(entry.cid.data(), info2.class_id, 16);
                read = true;
            }
        }
        // Decided class by class: one that fails the fuller query is still tried through the first
        // interface, which has no sub-categories or version.
        if (!read) {
            v3_class_info info1;
            std::memset(&info1, 0, sizeof info1);
            if (table->v1.get_class_info(factory, i, &info1) == vst3::kResultOk) {
                entry.name = char8_field_text(info1.name, sizeof info1.name);
                entry.category = char8_field_text(info1.category, sizeof info1.category);
                entry.vendor = factory_vendor;
                std::memcpy(entry.cid.data(), info1.class_id, 16);
                read = true;
            }
        }
        if (read) entries.push_back(std::move(entry));
    }
    if (factory2 != nullptr) vst3::release(factory2);
    return entries;
}

base::Result<json::Value> list_vst3_classes(std::string_view path) {
    ORTLE_TAKE(opened, open_vst3_module(path));
    json::Array entries;
    for (const Vst3ClassEntry& entry : collect_vst3_classes(opened)) {
        entries.emplace_back(json::Object{{"category", entry.category},
                                          {"cid", vst3_cid_text(entry.cid)},
                                          {"name", entry.name},
                                          {"plugin", entry.category == "Audio Module Class"},
                                          {"subCategories", entry.sub_categories},
                                          {"vendor", entry.vendor},
                                          {"version", entry.version}});
    }
    // The entries hold their own copies of the texts, so they stay valid once the module is
    // unloaded.
    drop_vst3_module(opened);
    return json::Value(std::move(entries));
}

base::Result<Vst3ClassEntry> choose_vst3_class(const std::vector<Vst3ClassEntry>& entries, std::string_view path,
                                               std::string_view class_text) {
    for (const Vst3ClassEntry& entry : entries) {
        if (entry.category != "Audio Module Class") continue;
        // Name and id are both tested on one entry before the next, so factory order settles
        // several matches. An id in lower case does not match, as vst3_cid_text writes upper case.
        if (class_text.empty() || entry.name == class_text || vst3_cid_text(entry.cid) == class_text) return entry;
    }
    if (class_text.empty()) return base::fail(std::string(path) + " has no audio plugin.");
    return base::fail(std::string(path) + " has no audio plugin called " + std::string(class_text) + ".");
}

}  // namespace ortle::plughost
