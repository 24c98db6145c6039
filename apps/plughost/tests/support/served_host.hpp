#pragma once
// A real ortle-plughost child serving an exchange that the test made, as the desktop program runs it.
//
//   Served s;                                   // 2 channels of 64 frames
//   s.ask(R"({"op":"load","kind":"fake"})");    // the reply as compact JSON
//   s.block(out, 64, 0.5f, BlockWait::up_to(std::chrono::seconds(20)));

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_child.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost::testing {

struct Served {
    explicit Served(std::uint32_t channels = 2, std::uint32_t frames = 64, std::vector<std::string> environment = {});
    // One request line; the reply as compact JSON.
    std::string ask(std::string_view line);
    // One block of constant input `value` on every channel, `frames` long; the outputs come back.
    BlockStatus block(std::vector<std::vector<float>>& out, std::size_t frames, float value, BlockWait wait,
                      std::span<const MidiEvent> midi = {});

    base::testing::TempFolder folder{"serve"};
    std::shared_ptr<Exchange> exchange;
    ExchangeWriter writer;
    std::unique_ptr<HostChild> host;
};

}  // namespace ortle::plughost::testing
