// A tiny LV2 plug-in for the host's worker tests, built from lv2-dev and never shipped. Each run()
// schedules "requests" pieces of work of "size" bytes, each starting with its sequence number;
// work() answers with the same number (and schedules itself again when "reschedule" is on);
// work_response checks that the numbers come back in order. The outputs report what happened:
// work() calls, responses, whether they were in order, end_run calls, refused schedules, whether
// work() ever ran on the thread that runs run(), and whether it always ran on a thread named
// "plughost-lv2-wo" (the first 15 bytes of "plughost-lv2-work", all Linux keeps). Its state restore schedules one marked piece of work; "restored_work"
// becomes 1 when its answer arrives, 2 when work() ran on the restoring thread; "restored_flags"
// holds the flags the restore was handed with its one property. Its save fails while "requests"
// is negative.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t restore_marker = 0xFFFFFFFFu;
constexpr const char* calls_key = "urn:tunvale:test:worker#calls";

struct Probe {
    float* ports[12] = {};
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_URID_Map* map = nullptr;
    std::vector<std::uint8_t> request;
    std::uint32_t next_sent = 0;
    std::uint32_t next_answer = 0;
    float responses = 0;
    float order_ok = 1;
    float end_runs = 0;
    float no_space = 0;
    float restored = 0;
    std::atomic<std::uint32_t> work_calls{0};
    std::atomic<bool> reschedule{false};
    std::atomic<bool> on_run_thread{false};
    std::atomic<bool> all_named{true};
    std::atomic<pthread_t> run_thread{};
    std::atomic<pthread_t> restore_thread{};
};

void set_port(Probe* p, int port, float value) {
    if (p->ports[port] != nullptr) *p->ports[port] = value;
}

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    auto* p = new Probe;
    for (int i = 0; features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0) {
            p->schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        }
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) p->map = static_cast<LV2_URID_Map*>(features[i]->data);
    }
    if (p->schedule == nullptr || p->map == nullptr) {
        delete p;
        return nullptr;
    }
    p->request.resize(100000);
    return p;
}

void connect_port(LV2_Handle handle, std::uint32_t port, void* data) {
    if (port < 12) static_cast<Probe*>(handle)->ports[port] = static_cast<float*>(data);
}

void run(LV2_Handle handle, std::uint32_t) {
    auto* p = static_cast<Probe*>(handle);
    p->run_thread.store(pthread_self());
    p->reschedule.store(*p->ports[2] > 0.5f);
    const auto requests = static_cast<int>(*p->ports[0]);
    const auto size = static_cast<std::uint32_t>(*p->ports[1]);
    for (int i = 0; i < requests; ++i) {
        std::memcpy(p->request.data(), &p->next_sent, 4);
        if (p->schedule->schedule_work(p->schedule->handle, size, p->request.data()) == LV2_WORKER_SUCCESS) {
            ++p->next_sent;
        } else {
            p->no_space += 1;
        }
    }
    set_port(p, 3, static_cast<float>(p->work_calls.load()));
    set_port(p, 7, p->no_space);
    set_port(p, 8, p->on_run_thread.load() ? 1.0f : 0.0f);
    set_port(p, 9, p->all_named.load() ? 1.0f : 0.0f);
}

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to,
                       std::uint32_t size, const void* data) {
    auto* p = static_cast<Probe*>(handle);
    p->work_calls.fetch_add(1);
    const pthread_t self = pthread_self();
    if (pthread_equal(self, p->run_thread.load())) p->on_run_thread.store(true);
    char name[32] = {};
    pthread_getname_np(self, name, sizeof name);
    if (std::strcmp(name, "plughost-lv2-wo") != 0) p->all_named.store(false);
    std::uint32_t number = 0;
    if (size >= 4) std::memcpy(&number, data, 4);
    if (number == restore_marker && pthread_equal(self, p->restore_thread.load())) number = restore_marker - 1;
    if (p->reschedule.load() && number < restore_marker - 1) {
        p->schedule->schedule_work(p->schedule->handle, size, data);
    }
    return respond(to, 4, &number);
}

LV2_Worker_Status work_response(LV2_Handle handle, std::uint32_t size, const void* data) {
    auto* p = static_cast<Probe*>(handle);
    std::uint32_t number = 0;
    if (size >= 4) std::memcpy(&number, data, 4);
    if (number >= restore_marker - 1) {
        p->restored = number == restore_marker ? 1.0f : 2.0f;
        set_port(p, 10, p->restored);
        return LV2_WORKER_SUCCESS;
    }
    p->responses += 1;
    // With rescheduling each number comes back several times; without, exactly once, in order.
    if (!p->reschedule.load()) {
        if (number != p->next_answer) p->order_ok = 0;
        ++p->next_answer;
    }
    set_port(p, 4, p->responses);
    set_port(p, 5, p->order_ok);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status end_run(LV2_Handle handle) {
    auto* p = static_cast<Probe*>(handle);
    p->end_runs += 1;
    set_port(p, 6, p->end_runs);
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle to, std::uint32_t,
                      const LV2_Feature* const*) {
    auto* p = static_cast<Probe*>(handle);
    const std::int32_t calls = static_cast<std::int32_t>(p->work_calls.load());
    const LV2_State_Status stored = store(to, p->map->map(p->map->handle, calls_key), &calls, sizeof calls,
                                          p->map->map(p->map->handle, LV2_ATOM__Int),
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    // A negative "requests" makes the save fail after it stored its property.
    if (p->ports[0] != nullptr && *p->ports[0] < 0) return LV2_STATE_ERR_UNKNOWN;
    return stored;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle from,
                         std::uint32_t, const LV2_Feature* const*) {
    auto* p = static_cast<Probe*>(handle);
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    if (retrieve(from, p->map->map(p->map->handle, calls_key), &size, &type, &flags) == nullptr) {
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    set_port(p, 11, static_cast<float>(flags));
    p->restore_thread.store(pthread_self());
    const std::uint32_t marker = restore_marker;
    p->schedule->schedule_work(p->schedule->handle, 4, &marker);
    return LV2_STATE_SUCCESS;
}

const void* extension_data(const char* uri) {
    static const LV2_Worker_Interface worker{work, work_response, end_run};
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

void cleanup(LV2_Handle handle) { delete static_cast<Probe*>(handle); }

const LV2_Descriptor descriptor = {"urn:tunvale:test:worker", instantiate, connect_port, nullptr, run, nullptr,
                                   cleanup, extension_data};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
