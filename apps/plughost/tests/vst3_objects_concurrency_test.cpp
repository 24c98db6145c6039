// The host's VST3 objects called from several threads at once, as plug-ins call them from their
// editor, processing and own threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"

namespace ortle::plughost {
namespace {

using namespace vst3;

TEST(Vst3ObjectsConcurrency, ReferencesAndCallsFromManyThreadsLeaveEverythingExact) {
    Vst3Ref list(make_vst3_attribute_list());
    Vst3Ref changes(make_vst3_param_changes());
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
                add_ref(list.get());
                a->set_int(list.get(), id.c_str(), n);
                release(list.get());
                v3_param_value_queue** queue = c->add_param_data(changes.get(), &param, nullptr);
                vtable<v3_param_value_queue_cpp>(queue)->queue.add_point(queue, n, 0.5, nullptr);
                s->write(stream.get(), &byte, 1, nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(add_ref(list.get()), 2u);
    EXPECT_EQ(release(list.get()), 1u);
    auto* c = &vtable<v3_param_changes_cpp>(changes.get())->changes;
    ASSERT_EQ(c->get_param_count(changes.get()), 4);
    for (int i = 0; i < 4; ++i) {
        v3_param_value_queue** queue = c->get_param_data(changes.get(), i);
        EXPECT_EQ(vtable<v3_param_value_queue_cpp>(queue)->queue.get_point_count(queue), 2000);
    }
    EXPECT_EQ(vst3_stream_bytes(stream.get()).size(), 8000u);
}

}  // namespace
}  // namespace ortle::plughost
