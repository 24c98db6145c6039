#pragma once
// A loaded VST3 module and its class factory, the factory's classes, and the class a load names.
//
// Linux modules: a bundle folder's binary is <bundle>/Contents/x86_64-linux/<stem>.so; a plain
// file is loaded itself, with dlopen(RTLD_NOW | RTLD_LOCAL). ModuleEntry(handle) stands where the
// Windows entry InitDll stands (its false answer: "The plugin refused to start (ModuleEntry).")
// and ModuleExit where ExitDll stands, under the same rules: ModuleEntry once after loading,
// ModuleExit once before unloading, never after a ModuleEntry that said no. The factory's one
// reference is released before ModuleExit runs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

struct Vst3Module {
    void* library = nullptr;  // the dlopen handle; null once released
    void* factory = nullptr;  // the IPluginFactory that GetPluginFactory gave
};

struct Vst3ClassEntry {
    std::string name;
    std::string category;       // "Audio Module Class" for processors
    std::string sub_categories;  // "|"-separated; empty without PClassInfo2
    std::string vendor;          // the class's, else the factory's
    std::string version;         // empty without PClassInfo2
    std::array<std::uint8_t, 16> cid{};
    std::uint32_t index = 0;
};

// Loads the module and gets its factory; nothing stays loaded on failure.
base::Result<Vst3Module> open_vst3_module(std::string_view path);
// The factory's classes in its order; a class that cannot be read is left out.
std::vector<Vst3ClassEntry> collect_vst3_classes(const Vst3Module& module);
// Releases the factory, calls ModuleExit, unloads. Nothing for an empty module.
void drop_vst3_module(Vst3Module& module);

// The audio class named by `class_text` (its name, else its 32-digit id text, both exact), or the
// first audio class when empty; "{path} has no audio plugin[ called {class}]." otherwise.
base::Result<Vst3ClassEntry> choose_vst3_class(const std::vector<Vst3ClassEntry>& entries, std::string_view path,
                                               std::string_view class_text);

// The class entries of a module, one per factory class in order: {"category", "cid", "name",
// "plugin" (true for "Audio Module Class"), "subCategories", "vendor", "version"}; the module is
// released again. The module's own error text when it does not open.
base::Result<json::Value> list_vst3_classes(std::string_view path);

// A fixed char8 field: the bytes up to the first zero (all when none), U+FFFD for invalid UTF-8.
std::string char8_field_text(const char* field, std::size_t size);
// The 16 bytes in stored order as 32 upper-case hexadecimal digits.
std::string vst3_cid_text(const std::array<std::uint8_t, 16>& cid);

}  // namespace ortle::plughost
