// ortle-plughost-otherbuild: the host program with a build identity of its own, which the
// desktop side's build check must refuse. Linked before the library, so this definition wins.
#include "ortle/plughost/protocol/build_identity.hpp"

namespace ortle::plughost {

std::string_view build_identity() noexcept { return "0123456789abcdef"; }

}  // namespace ortle::plughost
