// The host's VST3 objects called from several threads at once, as plug-ins call them from their
// editor, processing and own threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"

namespace ortle::plughost {
namespace {

using namespace vst3;

// Four threads share one attribute list, one change list and one stream. Each thread has its own
// key and parameter id, so the end state is known exactly: 4 queues of 2000 points and 4 * 2000 =
// 8000 stream bytes. A lost update shows up as a smaller number.
TEST(Vst3ObjectsConcurrency, ReferencesAndCallsFromManyThreadsLeaveEverythingExact) {
    Vst3Ref list(make_vst3_attribute_list());
    Vst3Ref changes(make_vst3_param_changes(vst3_queue_cap, 2000));  // room for every point
    Vst3Ref stream(make_vst3_memory_stream());
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            auto* a = &vtable<v3_attribute_list_cpp>(list.get())->attrlist;
            auto* c = &vtable<v3_param_changes_cpp>(changes.get())->changes;
            auto* s = &vtable<BStreamTable>(stream.get())->stream;
            const std::string id = "k" + std::to_string(i);
            v3_param_id param = static_cast<v3_param_id>(i);
            char byte = static_cast<char>(i);
            for (int n = 0; n < 2000; ++n) {
                // The pair is balanced, and the reference held by the test keeps the count at 1 or
                // more, so no thread can bring the list to its end here.
                add_ref(list.get());
                a->set_int(list.get(), id.c_str(), n);
                release(list.get());
                // An id that is already listed gives its existing queue, so asking again on each
                // turn still collects all 2000 points in one queue.
                v3_param_value_queue** queue = c->add_param_data(changes.get(), &param, nullptr);
                vtable<v3_param_value_queue_cpp>(queue)->queue.add_point(queue, n, 0.5, nullptr);
                // All threads write at the one shared position. If storing the byte and moving on
                // were not a single step, two writes could land on the same byte and the stream
                // would end up short.
                s->write(stream.get(), &byte, 1, nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // add_ref returns the new count: the test's own reference plus this one.
    EXPECT_EQ(add_ref(list.get()), 2u);
    EXPECT_EQ(release(list.get()), 1u);
    auto* c = &vtable<v3_param_changes_cpp>(changes.get())->changes;
    ASSERT_EQ(c->get_param_count(changes.get()), 4);
    // The queues stand in the order in which the threads first came, so no id is expected at a
    // given index.
    for (int i = 0; i < 4; ++i) {
        v3_param_value_queue** queue = c->get_param_data(changes.get(), i);
        EXPECT_EQ(vtable<v3_param_value_queue_cpp>(queue)->queue.get_point_count(queue), 2000);
    }
    EXPECT_EQ(vst3_stream_bytes(stream.get()).size(), 8000u);
}

// The host refills and reads a block's lists while the plug-in's threads add to and read them:
// every call stays within the caps and the counts stay consistent.
TEST(Vst3ObjectsConcurrency, TheHostsRefillsMeetThePluginsCalls) {
    // The plug-in threads use ids 100 to 102 and the host 0 to 3. That makes at most 7 queues, so
    // the host's four fit under the cap of 8 on every refill.
    Vst3Ref changes(make_vst3_param_changes(8, 16));
    Vst3Ref events(make_vst3_event_list(32));
    std::atomic<bool> done{false};
    std::vector<std::thread> plugin_threads;
    for (int i = 0; i < 3; ++i) {
        plugin_threads.emplace_back([&, i] {
            auto* c = &vtable<v3_param_changes_cpp>(changes.get())->changes;
            auto* e = &vtable<v3_event_list_cpp>(events.get())->list;
            v3_param_id param = static_cast<v3_param_id>(100 + i);
            while (!done.load()) {
                if (v3_param_value_queue** queue = c->add_param_data(changes.get(), &param, nullptr)) {
                    auto* q = &vtable<v3_param_value_queue_cpp>(queue)->queue;
                    q->add_point(queue, i, 0.25, nullptr);
                    // The host may clear and refill between any two of these calls, so only the
                    // upper bound can be checked, not an exact count.
                    EXPECT_LE(q->get_point_count(queue), 16);
                }
                const std::int32_t count = c->get_param_count(changes.get());
                EXPECT_LE(count, 8);
                v3_event event{};
                e->add_event(events.get(), &event);
                EXPECT_LE(e->get_event_count(events.get()), 32u);
            }
        });
    }
    const v3_event block[4] = {};
    std::uint64_t seen = 0;
    for (int n = 0; n < 3000; ++n) {
        vst3_changes_clear(changes.get());
        for (std::uint32_t id = 0; id < 4; ++id) vst3_changes_add(changes.get(), id, static_cast<std::int32_t>(n % 7), 0.5);
        vst3_changes_sort(changes.get());
        vst3_changes_last_values(
            changes.get(), [](void* context, std::uint32_t, double) { ++*static_cast<std::uint64_t*>(context); }, &seen);
        vst3_events_assign(events.get(), block);
    }
    // The threads loop until they see this flag, so it has to be set before the joins.
    done.store(true);
    for (auto& thread : plugin_threads) thread.join();
    // Each turn reports at least the host's four ids. Queues that plug-in threads added in between
    // can raise the total, hence no exact match.
    EXPECT_GE(seen, 3000u * 4u);
}

}  // namespace
}  // namespace ortle::plughost
