#pragma once
// The build identity that "hello" answers with and the desktop program compares with its own:
// 16 lowercase hexadecimal digits made when a build folder is first configured (and kept while
// it is configured again), one value for both programs of a build. It lives in one generated
// source file, so a new value rebuilds only that file and relinks the programs.

#include <string_view>

namespace ortle::plughost {

std::string_view build_identity() noexcept;

}  // namespace ortle::plughost
