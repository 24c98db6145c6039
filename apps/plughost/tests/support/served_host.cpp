/*
 * Puts the test and a host child on the two ends of one exchange file. The file has to exist
 * before the child starts, since the child is given its path; after that, requests go through ask
 * and audio goes through block.
 */
#include "served_host.hpp"

#include <stdexcept>

#include "ortle/json/write/writer.hpp"

namespace ortle::plughost::testing {

Served::Served(std::uint32_t channels, std::uint32_t frames, std::vector<std::string> environment) {
    const auto path = folder.path / "slot.shm";
    auto made = create_exchange(path, channels, frames);
    if (!made) throw std::runtime_error(made.error());
    exchange = *made;
    writer.exchange = exchange;
    host = std::make_unique<HostChild>(std::vector<std::string>{"--shm", path.string()}, environment);
}

std::string Served::ask(std::string_view line) { return json::write_compact(host->request(line)); }

BlockStatus Served::block(std::vector<std::vector<float>>& out, std::size_t frames, float value, BlockWait wait,
                          std::span<const MidiEvent> midi) {
    std::vector<std::vector<float>> in(exchange->channels(), std::vector<float>(frames, value));
    std::vector<std::span<const float>> ins(in.begin(), in.end());
    // Outputs start at -9, so a sample that nothing wrote can be told from silence.
    out.assign(exchange->channels(), std::vector<float>(frames, -9.0f));
    std::vector<std::span<float>> outs(out.begin(), out.end());
    return exchange_block(writer, ins, outs, wait, {}, midi);
}

}  // namespace ortle::plughost::testing
