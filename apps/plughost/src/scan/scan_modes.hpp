#pragma once
// The host's two short listing modes. "--scan" writes the plug-in classes of one file or bundle,
// "--presets" the presets of one class, each as one compact JSON object (keys sorted) into the
// result file named by "--out":
//   classes.json  {"classes":[{"category","cid","name","plugin","subCategories","vendor","version"}…]}
//                 or {"error": text}
//   presets.json  {"dirs":[folder…],"presets":[{"bank","id","name"}…]} or {"error": text}
// A listing that fails is data (exit code 0); a result that cannot be written gives exit code 3.
// Nothing else runs in these modes: no exchange, no request loop, no heartbeat, no crash handler.

#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

inline constexpr std::string_view no_such_bundle_plugin_text = "No such plugin in the bundle.";

// The class entries of every plug-in of an LV2 bundle, in the reader's order.
base::Result<json::Value> list_lv2_classes(std::string_view path);

// The {"dirs","presets"} object of one class, or the listing's sentence.
base::Result<json::Object> list_presets(std::string_view path, std::string_view kind, std::string_view class_id);

// Writes `value` as compact JSON to a temporary name beside `out` and renames it over `out`.
bool write_listing_result(const std::string& out, const json::Value& value);

int run_scan_mode(const std::string& plugin_path, const std::string& out_path);
int run_presets_mode(const std::string& plugin_path, const std::string& kind, const std::string& class_id,
                     const std::string& out_path);

// Ties the listing process's life to the process that started it (`parent`, the parent seen at
// start): the system kills it when that parent ends; false when the parent is already gone.
bool die_with_parent(int parent);

}  // namespace ortle::plughost
