/*
 * Finds a plug-in's rank in the shipped catalogue from its path and name; sort_plugin_list puts
 * entries without a rank last.
 */
#include "answers/orders.hpp"

#include "ortle/plughost/scan/scan_folders.hpp"

namespace ortle::desktop {

std::optional<std::size_t> catalogue_position(std::string_view plugin_path, std::string_view plugin_name,
                                              const std::filesystem::path& shipped_folder,
                                              std::span<const CatalogueName> catalogue) {
    const std::string folder_text = shipped_folder.string();
    const auto folder = plughost::path_components(folder_text);
    const auto path = plughost::path_components(plugin_path);
    // The path must be strictly longer than the folder: the component just past the folder is read
    // next, so the folder itself gets no position.
    if (folder.empty() || path.size() <= folder.size() || !std::equal(folder.begin(), folder.end(), path.begin()))
        return std::nullopt;
    const std::string_view bundle = path[folder.size()];
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].name == plugin_name && base::equal_ignoring_ascii_case(catalogue[i].bundle, bundle)) return i;
    return std::nullopt;
}

}  // namespace ortle::desktop
