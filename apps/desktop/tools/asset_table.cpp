// asset_table FOLDER OUT: the build step that puts the front end into the program. Every file
// below FOLDER becomes one Brotli stream OUT/blobs/<n>.br, and OUT/embedded_assets.cpp the table
// that holds them ({path in the app's origin, stream, sizes}), the streams pulled in by the
// assembler. The file is rewritten only when its text changes; it names each stream's SHA-256,
// so that its text changes whenever a stream does.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ortle/base/sha256.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leaving an equal file alone keeps its time stamp, so the build has no reason to compile it
// again.
bool write_if_changed(const fs::path& path, const std::string& bytes) {
    if (fs::exists(path) && read_all(path) == bytes) return true;
    // Writing beside the target and then renaming keeps the old file whole until the new one
    // replaces it. The inner block closes the stream before the rename.
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

// The answer only tunes the encoder. The match is case-sensitive, so ".HTML" gets the generic mode
// and still unpacks to the same bytes.
bool is_text(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".html" || ext == ".js" || ext == ".mjs" || ext == ".css" || ext == ".json" || ext == ".svg";
}

// An empty result means failure, because Brotli gives at least one byte even for empty input.
std::string compress(const std::string& bytes, bool text) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // Goes in as the buffer's capacity and comes back as the stream's real length.
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                                          text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (!ok) return {};
    out.resize(size);
    return out;
}

// A C++ string literal of a path made of printable ASCII.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Accepts bytes 33 to 126 except the quote and the backslash, so a space or a UTF-8 letter is
// refused. A path that passes can stand inside the nested quotes of the generated assembler text
// without escaping.
bool plain_path(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 32 && b < 127 && c != '"' && c != '\\';
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: asset_table FOLDER OUT\n";
        return 2;
    }
    // The blob paths derived from OUT are written into .incbin, so they must be absolute to hold
    // from whatever directory the assembler runs in.
    const fs::path folder = fs::absolute(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    const fs::path blobs = out / "blobs";
    std::error_code ec;
    fs::create_directories(blobs, ec);
    if (ec || !fs::is_directory(folder)) {
        std::cerr << "asset_table: cannot read " << folder << " or write " << blobs << "\n";
        return 1;
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(it->path());
    // Directory order is unspecified, and a file's place here numbers its blob and symbol. Sorting
    // keeps the output the same from run to run; a file added in the middle renumbers those after
    // it.
    std::sort(files.begin(), files.end());
    // An empty folder would leave kAssets without elements, which C++ doesn't allow for an array.
    if (files.empty()) {
        std::cerr << "asset_table: " << folder << " holds no files\n";
        return 1;
    }

    // One pass fills both streams: cpp takes the symbols, table the rows, which must come after
    // the symbols they name.
    std::ostringstream cpp;
    std::ostringstream table;
    cpp << "// The front end's files, made by the asset-table build step from " << folder.string()
        << ". Not to be edited.\n\n#include <cstddef>\n#include <span>\n\n#include \"bridge/embedded_assets.hpp\"\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // FOLDER/js/app.js becomes "/js/app.js", with forward slashes on every platform.
        const std::string path = "/" + fs::relative(files[i], folder).generic_string();
        if (!plain_path(path)) {
            std::cerr << "asset_table: the file name " << path << " is not plain printable ASCII\n";
            return 1;
        }
        const std::string source = read_all(files[i]);
        const std::string stream = compress(source, is_text(files[i]));
        if (stream.empty() && !source.empty()) {
            std::cerr << "asset_table: Brotli could not compress " << files[i] << "\n";
            return 1;
        }
        const fs::path blob = blobs / (std::to_string(i) + ".br");
        if (!plain_path(blob.string())) {
            std::cerr << "asset_table: the build folder " << blobs << " is not a plain printable ASCII path\n";
            return 1;
        }
        if (!write_if_changed(blob, stream)) {
            std::cerr << "asset_table: cannot write " << blob << "\n";
            return 1;
        }
        const std::string symbol = "ortle_asset_" + std::to_string(i);
        const std::string digest = ortle::base::sha256_hex(std::string_view(stream));
        // Each stream gets its own read-only section and starts on a 16-byte boundary. The zero
        // byte after it isn't counted in stream.size(). The closing .previous returns to the
        // section the compiler was using; without it, later output could land in this one.
        cpp << "// " << path << ": " << source.size() << " bytes, stream sha256 " << digest << "\n"
            << "__asm__(\".section .rodata." << symbol << ",\\\"a\\\",@progbits\\n\"\n"
            << "        \".globl " << symbol << "\\n.hidden " << symbol << "\\n.balign 16\\n\"\n"
            << "        \"" << symbol << ":\\n.incbin \\\"" << blob.string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
            << "extern \"C\" const unsigned char " << symbol << "[];\n\n";
        // The compressed size comes before the original one: file 0 with 400 bytes packed into 120
        // gives ortle_asset_0, 120u, 400u.
        table << "    {" << literal(path) << ", " << symbol << ", " << stream.size() << "u, " << source.size()
              << "u},\n";
    }
    cpp << "namespace ortle::desktop::bridge {\n\nnamespace {\nconst AssetEntry kAssets[] = {\n"
        << table.str() << "};\n}  // namespace\n\n"
        << "std::span<const AssetEntry> embedded_assets() { return kAssets; }\n\n"
        << "std::string_view embedded_assets_source() { return " << literal(folder.string()) << "; }\n\n"
        << "}  // namespace ortle::desktop::bridge\n";
    // Written after the blobs, so that the streams it names are already in place.
    if (!write_if_changed(out / "embedded_assets.cpp", cpp.str())) {
        std::cerr << "asset_table: cannot write " << (out / "embedded_assets.cpp") << "\n";
        return 1;
    }
    // Blobs of files that are no longer there go.
    for (std::size_t i = files.size();; ++i) {
        // Blobs are numbered without gaps, so the first missing one ends the loop: with 3 files
        // now and 5 before, 3.br and 4.br go and the missing 5.br stops it.
        if (!fs::remove(blobs / (std::to_string(i) + ".br"), ec)) break;
    }
    return 0;
}
