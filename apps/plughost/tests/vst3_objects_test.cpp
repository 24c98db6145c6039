// The host's VST3 objects, called through their tables as a plug-in calls them.
#include "vst3host/vst3_objects.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "vst3host/vst3_abi.hpp"
#include "win/run_loop.hpp"

namespace ortle::plughost {
namespace {

using namespace vst3;

// Objects travel as void*, so nothing checks that Table fits the object: the caller must name the
// table the object really has.
template <class Table>
Table* t(void* object) {
    return vtable<Table>(object);
}

TEST(Vst3Objects, QueryInterfaceAnswersFUnknownAndTheOwnInterfaceOnly) {
    // Each row pairs a maker with the one interface its object must answer besides FUnknown. The
    // lambdas are there for makers with default arguments, which a plain function pointer cannot
    // carry.
    const struct {
        const char* name;
        void* (*make)();
        const std::uint8_t* own;
    } objects[] = {
        {"host context", make_vst3_host_context, v3_host_application_iid},
        {"component handler", make_vst3_component_handler, v3_component_handler_iid},
        {"plug frame", make_vst3_plug_frame, v3_plugin_frame_iid},
        {"stream", [] { return make_vst3_memory_stream(); }, v3_bstream_iid},
        {"message", make_vst3_message, v3_message_iid},
        {"attribute list", make_vst3_attribute_list, v3_attribute_list_iid},
        {"parameter changes", [] { return make_vst3_param_changes(); }, v3_param_changes_iid},
        {"event list", [] { return make_vst3_event_list(); }, v3_event_list_iid},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.name);
        void* made = object.make();
        // Both ids must give back the very same pointer, and each successful query adds a
        // reference that the caller has to release.
        for (const std::uint8_t* iid : {v3_funknown_iid, object.own}) {
            void* answer = nullptr;
            ASSERT_EQ(t<v3_funknown>(made)->query_interface(made, iid, &answer), kResultOk);
            EXPECT_EQ(answer, made);
        }
        // Two references were added: the count is now 3.
        EXPECT_EQ(add_ref(made), 4u);
        EXPECT_EQ(release(made), 3u);
        // The variable holds its own address, a value that is neither null nor the object, so a
        // refused query that writes to the answer is noticed.
        void* untouched = &untouched;
        EXPECT_EQ(t<v3_funknown>(made)->query_interface(made, v3_component_handler2_iid, &untouched), kNoInterface);
        EXPECT_EQ(untouched, &untouched);
        if (object.own != v3_component_handler_iid) {
            EXPECT_EQ(t<v3_funknown>(made)->query_interface(made, v3_component_handler_iid, &untouched), kNoInterface);
        }
        // The plug frame is left out because it does answer the run loop's id, as a later test
        // shows.
        if (object.own != v3_plugin_frame_iid) {
            EXPECT_EQ(t<v3_funknown>(made)->query_interface(made, v3_run_loop_iid, &untouched), kNoInterface);
        }
        // Gives back the two queried references and then the maker's own. At 0 the object is gone,
        // so made must not be used after the last call.
        EXPECT_EQ(release(made), 2u);
        EXPECT_EQ(release(made), 1u);
        EXPECT_EQ(release(made), 0u);
    }
}

TEST(Vst3Objects, HostContextNamesItselfAndMakesOnlyMessagesAndAttributeLists) {
    Vst3Ref host(make_vst3_host_context());
    auto* app = &t<v3_host_application_cpp>(host.get())->app;
    v3_str_128 name;
    // Filling the array with a marker shows which units get_name writes: seven letters and the
    // terminator at index 7, nothing from index 8 on.
    std::fill(std::begin(name), std::end(name), std::int16_t{0x55});
    ASSERT_EQ(app->get_name(host.get(), name), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name), 7), u"Tunvale");
    EXPECT_EQ(name[7], 0);
    EXPECT_EQ(name[8], 0x55);  // the rest is left as it was

    // The rows below hold pointers to mutable bytes, so the ids are copied into local arrays
    // first.
    v3_tuid message, list, other;
    std::memcpy(message, v3_message_iid, 16);
    std::memcpy(list, v3_attribute_list_iid, 16);
    std::memcpy(other, v3_component_iid, 16);
    // The class id and the interface id must name the same kind. A known pair that does not match
    // gives kNoInterface, while a null id on either side gives kInvalidArgument.
    const struct {
        std::uint8_t* cid;
        std::uint8_t* iid;
        v3_result result;
    } cases[] = {
        {message, message, kResultOk}, {list, list, kResultOk},     {message, list, kNoInterface},
        {list, message, kNoInterface}, {other, other, kNoInterface}, {nullptr, message, kInvalidArgument},
        {message, nullptr, kInvalidArgument},
    };
    for (const auto& c : cases) {
        // Starts out non-null so that the failing rows prove create_instance sets the pointer to
        // null. A refused query_interface, by contrast, leaves its answer alone.
        void* made = &made;
        EXPECT_EQ(app->create_instance(host.get(), c.cid, c.iid, &made), c.result);
        if (c.result == kResultOk) {
            ASSERT_NE(made, nullptr);
            void* again = nullptr;
            EXPECT_EQ(t<v3_funknown>(made)->query_interface(made, c.iid, &again), kResultOk);
            release(again);
            // The query's reference has been given back, so reaching 0 here shows that a new
            // instance comes with exactly one reference.
            EXPECT_EQ(release(made), 0u);
        } else {
            EXPECT_EQ(made, nullptr);
        }
    }
}

TEST(Vst3Objects, MessagesKeepTheirIdAndOwnOneAttributeList) {
    Vst3Ref message(make_vst3_message());
    auto* calls = &t<v3_message_cpp>(message.get())->msg;
    // A new message has an empty id rather than a null one, and setting a null id later brings it
    // back to empty.
    EXPECT_STREQ(calls->get_message_id(message.get()), "");
    // The list stays owned by the message: get_attributes adds no reference, so a caller that
    // wants to keep the list must add its own.
    v3_attribute_list** list = calls->get_attributes(message.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(calls->get_attributes(message.get()), list);
    std::int64_t value = 0;
    EXPECT_EQ(t<v3_attribute_list_cpp>(list)->attrlist.get_int(list, "x", &value), kResultFalse);
    calls->set_message_id(message.get(), "state");
    EXPECT_STREQ(calls->get_message_id(message.get()), "state");
    calls->set_message_id(message.get(), nullptr);
    EXPECT_STREQ(calls->get_message_id(message.get()), "");
    // A plug-in may keep the list past the message.
    add_ref(list);
    message.reset();
    EXPECT_EQ(t<v3_attribute_list_cpp>(list)->attrlist.set_int(list, "x", 1), kResultOk);
    // The message held one reference and the test added one. Resetting the message took the first,
    // so this release takes the last.
    EXPECT_EQ(release(list), 0u);
}

TEST(Vst3Objects, AttributeListsKeepTheKindOfEachValue) {
    Vst3Ref made(make_vst3_attribute_list());
    void* list = made.get();
    auto* a = &t<v3_attribute_list_cpp>(list)->attrlist;
    std::int64_t i = 0;
    double f = 0;
    ASSERT_EQ(a->set_int(list, "n", 42), kResultOk);
    EXPECT_EQ(a->get_float(list, "n", &f), kResultFalse);
    EXPECT_EQ(a->get_int(list, "n", &i), kResultOk);
    EXPECT_EQ(i, 42);
    // A key holds one value at a time: storing a float under "n" replaces the integer, and get_int
    // then fails.
    ASSERT_EQ(a->set_float(list, "n", 0.5), kResultOk);
    EXPECT_EQ(a->get_float(list, "n", &f), kResultOk);
    EXPECT_EQ(f, 0.5);
    // The marker 7 shows that a failed read leaves the caller's variable as it was.
    i = 7;
    EXPECT_EQ(a->get_int(list, "n", &i), kResultFalse);
    EXPECT_EQ(i, 7);
    // A null id is the empty one.
    ASSERT_EQ(a->set_int(list, nullptr, 3), kResultOk);
    EXPECT_EQ(a->get_int(list, "", &i), kResultOk);
    EXPECT_EQ(i, 3);

    const std::int16_t five[] = {'h', 'e', 'l', 'l', 'o', 0};
    ASSERT_EQ(a->set_string(list, "s", five), kResultOk);
    // Sizes are in bytes and a unit takes two. Size 8 has room for 4 units, so three letters and
    // the terminator: "hel". Size 12 fits "hello" exactly, size 2 fits only the terminator, and
    // size 1 not even that, so the read fails and writes nothing.
    const struct {
        std::uint32_t size;
        v3_result result;
        std::u16string text;
    } reads[] = {
        {8, kResultOk, u"hel"}, {12, kResultOk, u"hello"}, {100, kResultOk, u"hello"},
        {2, kResultOk, u""},    {1, kResultFalse, u""},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.size);
        // 50 units are 100 bytes, so even the largest size in the table is really there.
        std::int16_t buffer[50];
        std::fill(std::begin(buffer), std::end(buffer), std::int16_t{'#'});
        EXPECT_EQ(a->get_string(list, "s", buffer, read.size), read.result);
        if (read.result == kResultOk) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), read.text);
            EXPECT_EQ(buffer[read.text.size() + 1], '#');  // nothing past the terminator
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
    }
    std::int16_t buffer[4];
    // "n" holds a float by now, and a read as a string does not convert it.
    EXPECT_EQ(a->get_string(list, "n", buffer, sizeof buffer), kResultFalse);
    // A null string is stored as an empty one: the key exists, and reading it succeeds with just a
    // terminator.
    ASSERT_EQ(a->set_string(list, "empty", nullptr), kResultOk);
    buffer[0] = 'x';
    EXPECT_EQ(a->get_string(list, "empty", buffer, sizeof buffer), kResultOk);
    EXPECT_EQ(buffer[0], 0);

    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(a->set_binary(list, "b", bytes, 3), kResultOk);
    // get_binary hands out a pointer and a size instead of filling a buffer, so the bytes are
    // compared before the key is set again.
    const void* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(a->get_binary(list, "b", &data, &size), kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    // With null data the given size of 9 is ignored and the value becomes zero bytes long,
    // replacing the three stored before.
    ASSERT_EQ(a->set_binary(list, "b", nullptr, 9), kResultOk);
    ASSERT_EQ(a->get_binary(list, "b", &data, &size), kResultOk);
    EXPECT_EQ(size, 0u);
    // A value of another kind and a missing key give the same result, so a caller cannot tell them
    // apart.
    EXPECT_EQ(a->get_binary(list, "s", &data, &size), kResultFalse);
    EXPECT_EQ(a->get_binary(list, "missing", &data, &size), kResultFalse);
}

// Pairs a stream with its table for shorter calls. It holds no reference, so the Vst3Ref it was
// made from must outlive it.
struct StreamRun {
    void* stream;
    BStreamTable* table() const { return t<BStreamTable>(stream); }
    std::int64_t tell() const {
        // No valid position is negative, so a tell that reports success without writing one is
        // noticed.
        std::int64_t at = -1;
        EXPECT_EQ(table()->stream.tell(stream, &at), kResultOk);
        return at;
    }
};

TEST(Vst3Objects, MemoryStreamReadsWritesAndSeeksAsSpecified) {
    Vst3Ref made(make_vst3_memory_stream());
    StreamRun run{made.get()};
    auto& s = run.table()->stream;
    char four[] = "abcd";
    std::int32_t done = -1;
    ASSERT_EQ(s.write(run.stream, four, 4, &done), kResultOk);
    EXPECT_EQ(done, 4);
    std::int64_t at = -1;
    // Seeking past the end is allowed and does not grow the stream by itself; the next write does.
    // Writing 2 bytes at 10 after 4 bytes leaves a gap from 4 to 9, which is filled with six
    // zeros, for 12 bytes in all.
    ASSERT_EQ(s.seek(run.stream, 10, V3_SEEK_SET, &at), kResultOk);
    EXPECT_EQ(at, 10);
    char two[] = "xy";
    // The count of written bytes is optional: null is accepted for it.
    ASSERT_EQ(s.write(run.stream, two, 2, nullptr), kResultOk);
    const std::vector<std::uint8_t> bytes = vst3_stream_bytes(run.stream);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "abcd");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 10), std::vector<std::uint8_t>(6, 0));
    char buffer[16] = {};
    done = -1;
    // The position is 12, the size of the stream. Reading there is no error: it succeeds with 0
    // bytes.
    EXPECT_EQ(s.read(run.stream, buffer, 5, &done), kResultOk);  // at the end
    EXPECT_EQ(done, 0);

    // Every row starts at 3 in the 12-byte stream. Targets below zero stop at 0 (3 - 5), and
    // targets past the end are kept (12 + 100 = 112). An unknown mode leaves the position at 3,
    // and 12 + INT64_MAX stops at INT64_MAX instead of overflowing.
    const struct {
        std::int64_t from;
        std::int64_t pos;
        std::int32_t mode;
        v3_result result;
        std::int64_t then;
    } seeks[] = {
        {3, -5, V3_SEEK_CUR, kResultOk, 0},          {3, 2, V3_SEEK_CUR, kResultOk, 5},
        {3, -2, V3_SEEK_END, kResultOk, 10},         {3, 100, V3_SEEK_END, kResultOk, 112},
        {3, 7, 3, kInvalidArgument, 3},              {3, -1, V3_SEEK_SET, kResultOk, 0},
        {3, INT64_MAX, V3_SEEK_END, kResultOk, INT64_MAX},
    };
    for (const auto& seek : seeks) {
        SCOPED_TRACE(seek.pos);
        // Goes back to the row's own start, so that no row depends on where the one before it
        // ended.
        ASSERT_EQ(s.seek(run.stream, seek.from, V3_SEEK_SET, nullptr), kResultOk);
        EXPECT_EQ(s.seek(run.stream, seek.pos, seek.mode, nullptr), seek.result);
        EXPECT_EQ(run.tell(), seek.then);
    }

    ASSERT_EQ(s.seek(run.stream, 2, V3_SEEK_SET, nullptr), kResultOk);
    done = -1;
    EXPECT_EQ(s.read(run.stream, buffer, 4, &done), kResultOk);
    EXPECT_EQ(done, 4);
    // The read covers "cd" and the first two zeros of the gap. The length is given because the
    // expected text contains zero bytes.
    EXPECT_EQ(std::string(buffer, 4), std::string("cd\0\0", 4));
    // A negative size reads nothing and still succeeds, so the position stays at 2 + 4 = 6.
    EXPECT_EQ(s.read(run.stream, buffer, -3, &done), kResultOk);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(run.tell(), 6);
    // A write far past any sensible state is refused instead of asking for the memory.
    ASSERT_EQ(s.seek(run.stream, INT64_MAX / 2, V3_SEEK_SET, nullptr), kResultOk);
    // The seek itself was accepted; only the write is refused, and the stream keeps its 12 bytes.
    EXPECT_EQ(s.write(run.stream, two, 2, &done), kResultFalse);
    EXPECT_EQ(vst3_stream_bytes(run.stream).size(), 12u);
}

// A stream made from given bytes starts at position 0, ready to be read, whereas one that was just
// written to stands behind its last byte. Asking for 8 of 3 bytes succeeds and reports 3.
TEST(Vst3Objects, AGivenStreamStartsAtItsFirstByte) {
    const std::uint8_t given[] = {9, 8, 7};
    Vst3Ref made(make_vst3_memory_stream(given));
    StreamRun run{made.get()};
    EXPECT_EQ(run.tell(), 0);
    char buffer[8];
    std::int32_t done = 0;
    ASSERT_EQ(run.table()->stream.read(run.stream, buffer, 8, &done), kResultOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(buffer[2], 7);
}

TEST(Vst3Objects, ParameterChangesKeepOneQueuePerIdAndEveryPoint) {
    Vst3Ref made(make_vst3_param_changes());
    void* changes = made.get();
    auto& c = t<v3_param_changes_cpp>(changes)->changes;
    v3_param_id five = 5, nine = 9;
    std::int32_t index = -1;
    v3_param_value_queue** queue = c.add_param_data(changes, &five, &index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    v3_param_value_queue** second = c.add_param_data(changes, &nine, &index);
    EXPECT_EQ(second, c.get_param_data(changes, 1));
    EXPECT_EQ(index, 1);
    // A known id adds nothing: the call returns the queue made earlier and sets index back to 0,
    // and the count stays at 2.
    EXPECT_EQ(c.add_param_data(changes, &five, &index), queue);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(c.get_param_count(changes), 2);
    // An index below zero is taken as 0, while one past the end gives null.
    EXPECT_EQ(c.get_param_data(changes, -1), queue);
    EXPECT_EQ(c.get_param_data(changes, 2), nullptr);

    auto& q = t<v3_param_value_queue_cpp>(queue)->queue;
    EXPECT_EQ(q.get_param_id(queue), 5u);
    // Points stay in the order they came, and two at the same offset are both kept: the queue ends
    // up with offsets 16, 16 and 4. The index reported is the place of the new point.
    ASSERT_EQ(q.add_point(queue, 16, 0.25, &index), kResultOk);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(q.add_point(queue, 16, 0.75, &index), kResultOk);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(q.add_point(queue, 4, 1.0, nullptr), kResultOk);  // no sorting
    EXPECT_EQ(q.get_point_count(queue), 3);
    std::int32_t offset = 0;
    double value = 0;
    ASSERT_EQ(q.get_point(queue, -4, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(value, 0.25);
    ASSERT_EQ(q.get_point(queue, 2, &offset, &value), kResultOk);
    EXPECT_EQ(offset, 4);
    // As with the list, a negative index means the first point, but one past the end is an error
    // here.
    EXPECT_EQ(q.get_point(queue, 3, &offset, &value), kInvalidArgument);
    // A plug-in holding a queue keeps it alive past its list.
    add_ref(queue);
    made.reset();
    EXPECT_EQ(q.get_point_count(queue), 3);
    // The list held one reference and the test added one. After the list is gone this is the last,
    // which also shows that the earlier lookups added none.
    EXPECT_EQ(release(queue), 0u);
}

TEST(Vst3Objects, EventListsCopyWholeEvents) {
    Vst3Ref made(make_vst3_event_list());
    void* list = made.get();
    auto& e = t<v3_event_list_cpp>(list)->list;
    v3_event event;
    // Clears the whole event, including the parts of it that a note-on does not use, before the
    // fields are set.
    std::memset(&event, 0, sizeof event);
    event.sample_offset = 12;
    event.type = V3_EVENT_NOTE_ON;
    event.note_on.pitch = 60;
    event.note_on.note_id = 77;
    ASSERT_EQ(e.add_event(list, &event), kResultOk);
    // Changing the same variable after it was added must not alter the first stored event, which
    // is read back below with pitch 60.
    event.note_on.pitch = 61;
    ASSERT_EQ(e.add_event(list, &event), kResultOk);
    EXPECT_EQ(e.get_event_count(list), 2u);
    v3_event read;
    // An index below zero reads the first event, as in the other lists; index 2 of two events is
    // an error.
    ASSERT_EQ(e.get_event(list, -1, &read), kResultOk);
    EXPECT_EQ(read.note_on.pitch, 60);
    EXPECT_EQ(read.note_on.note_id, 77);
    EXPECT_EQ(read.sample_offset, 12);
    ASSERT_EQ(e.get_event(list, 1, &read), kResultOk);
    EXPECT_EQ(read.note_on.pitch, 61);
    EXPECT_EQ(e.get_event(list, 2, &read), kInvalidArgument);
}

TEST(Vst3Objects, ComponentHandlerKeepsABoundedQueueOfEdits) {
    Vst3Ref handler(make_vst3_component_handler());
    auto& h = t<ComponentHandlerTable>(handler.get())->handler;
    // Of these four calls only perform_edit puts an entry in the queue, so exactly one edit comes
    // out. The others are just accepted.
    EXPECT_EQ(h.begin_edit(handler.get(), 1), kResultOk);
    EXPECT_EQ(h.perform_edit(handler.get(), 1, 0.5), kResultOk);
    EXPECT_EQ(h.end_edit(handler.get(), 1), kResultOk);
    EXPECT_EQ(h.restart_component(handler.get(), V3_RESTART_LATENCY_CHANGED), kResultOk);
    auto edits = take_vst3_edits(handler.get());
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, 1u);
    EXPECT_EQ(edits[0].value, 0.5);
    // Taking the edits empties the queue, so each edit is handed over once.
    EXPECT_TRUE(take_vst3_edits(handler.get()).empty());
    // Ids run from 0 to capacity + 9. The ten that do not fit push out ids 0 to 9, so the queue
    // holds ids 10 to capacity + 9.
    for (std::uint32_t i = 0; i < vst3_edit_capacity + 10; ++i) h.perform_edit(handler.get(), i, 0.0);
    edits = take_vst3_edits(handler.get());
    ASSERT_EQ(edits.size(), vst3_edit_capacity);
    EXPECT_EQ(edits.front().id, 10u);  // the oldest went first
    EXPECT_EQ(edits.back().id, vst3_edit_capacity + 9);
}

// A run-loop handler of the plug-in's, counting its calls and its references.
struct CountingTimer {
    // The table pointer must stay the first member: callers get the address of this struct as a
    // pointer to a table pointer, and the functions below cast it back.
    const v3_timer_handler_cpp* table;
    // Starts at 1 for the test's own reference, so 2 means that the frame holds one as well.
    int refs = 1;
    int fired = 0;
};
// Supports no interface and leaves the answer unset. The descriptor handler's table uses it too,
// as it never looks at self.
v3_result V3_API timer_query(void*, const v3_tuid, void**) { return kNoInterface; }
std::uint32_t V3_API timer_ref(void* self) { return static_cast<std::uint32_t>(++static_cast<CountingTimer*>(self)->refs); }
// Only counts and never deletes, because the object lives on the test's stack.
std::uint32_t V3_API timer_unref(void* self) { return static_cast<std::uint32_t>(--static_cast<CountingTimer*>(self)->refs); }
void V3_API timer_fire(void* self) { ++static_cast<CountingTimer*>(self)->fired; }
// The first group is the FUnknown part and the second the timer's own call, in the order the table
// is laid out.
constexpr v3_timer_handler_cpp timer_table{{timer_query, timer_ref, timer_unref}, {timer_fire}};

TEST(Vst3Objects, PlugFrameAnswersTheRunLoopWithTheMainLoopsTimers) {
    Vst3Ref frame(make_vst3_plug_frame());
    void* loop = nullptr;
    ASSERT_EQ(t<v3_funknown>(frame.get())->query_interface(frame.get(), v3_run_loop_iid, &loop), kResultOk);
    ASSERT_NE(loop, nullptr);
    // The run loop is a different address from the frame, so a pointer to one must not be used
    // with the table of the other.
    ASSERT_NE(loop, frame.get());
    // The run loop's references are the frame's own.
    void* back = nullptr;
    ASSERT_EQ(t<v3_funknown>(loop)->query_interface(loop, v3_plugin_frame_iid, &back), kResultOk);
    EXPECT_EQ(back, frame.get());
    // Three references were held: the test's, the one from querying the loop and the one from
    // querying back. Two are left, which shows that both addresses share one count.
    EXPECT_EQ(release(back), 2u);

    CountingTimer timer{&timer_table};
    auto** handler = reinterpret_cast<v3_timer_handler**>(&timer);
    auto& l = t<v3_run_loop_cpp>(loop)->loop;
    // The main run loop is shared by the whole process, so the timers are compared with the number
    // found here and not with zero.
    const std::size_t timers_before = main_run_loop().timer_count();
    ASSERT_EQ(l.register_timer(loop, handler, 1), kResultOk);
    EXPECT_EQ(timer.refs, 2);
    EXPECT_EQ(main_run_loop().timer_count(), timers_before + 1);
    EXPECT_EQ(vst3_plug_frame_registrations(frame.get()), 1u);
    // The timer only fires when the loop is served. The wait ends at the first call or after 400
    // turns of at least 5 ms, about two seconds, so a broken timer fails the test instead of
    // hanging it.
    for (int turn = 0; turn < 400 && timer.fired == 0; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        main_run_loop().serve({}, RunLoop::Clock::now());
    }
    EXPECT_GT(timer.fired, 0);
    ASSERT_EQ(l.unregister_timer(loop, handler), kResultOk);
    EXPECT_EQ(timer.refs, 1);
    // The registration is already gone, so a second removal is an error and must not drop another
    // reference.
    EXPECT_EQ(l.unregister_timer(loop, handler), kInvalidArgument);
    EXPECT_EQ(l.register_event_handler(loop, nullptr, 0), kInvalidArgument);

    // Registrations the plug-in leaves behind go with the frame.
    ASSERT_EQ(l.register_timer(loop, handler, 50), kResultOk);
    // Gives back the reference from the query. Without this, resetting frame would not be the last
    // release, and the timer would stay registered.
    release(loop);
    frame.reset();
    // The frame has dropped its reference to the handler and taken its timer off the main loop,
    // though the plug-in never unregistered it.
    EXPECT_EQ(timer.refs, 1);
    EXPECT_EQ(main_run_loop().timer_count(), timers_before);
}

// A descriptor handler of the plug-in's.
struct CountingHandler {
    const v3_event_handler_cpp* table;
    int refs = 1;
    // No descriptor is negative, so -1 stands for "not called yet" and ends the wait below once it
    // changes.
    int last_fd = -1;
};
std::uint32_t V3_API handler_ref(void* self) { return static_cast<std::uint32_t>(++static_cast<CountingHandler*>(self)->refs); }
std::uint32_t V3_API handler_unref(void* self) { return static_cast<std::uint32_t>(--static_cast<CountingHandler*>(self)->refs); }
void V3_API handler_ready(void* self, int fd) { static_cast<CountingHandler*>(self)->last_fd = fd; }
constexpr v3_event_handler_cpp handler_table{{timer_query, handler_ref, handler_unref}, {handler_ready}};

TEST(Vst3Objects, PlugFrameRunLoopWatchesThePluginsDescriptors) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Vst3Ref frame(make_vst3_plug_frame());
    void* loop = nullptr;
    ASSERT_EQ(t<v3_funknown>(frame.get())->query_interface(frame.get(), v3_run_loop_iid, &loop), kResultOk);
    // Takes over the reference that the query added. Being declared after frame, it is released
    // first, when the test ends.
    Vst3Ref held(loop);
    auto& l = t<v3_run_loop_cpp>(loop)->loop;
    CountingHandler counting{&handler_table};
    auto** handler = reinterpret_cast<v3_event_handler**>(&counting);
    // A negative descriptor is refused before any reference is taken: the count is 2, not 3, after
    // the valid call that follows.
    EXPECT_EQ(l.register_event_handler(loop, handler, -1), kInvalidArgument);
    ASSERT_EQ(l.register_event_handler(loop, handler, pipe_fds[0]), kResultOk);
    EXPECT_EQ(counting.refs, 2);
    // One byte makes the read end ready. Nothing reads it, so the descriptor stays ready on every
    // turn.
    ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
    for (int turn = 0; turn < 400 && counting.last_fd < 0; ++turn) {
        // The list is built anew each turn and passed to poll before serve, because serve learns
        // from the poll results which descriptors are ready. Each poll waits at most 5 ms, so 400
        // turns end after about two seconds.
        std::vector<pollfd> fds;
        main_run_loop().append_poll_fds(fds);
        ASSERT_GE(::poll(fds.data(), fds.size(), 5), 0);
        main_run_loop().serve(fds, RunLoop::Clock::now());
    }
    EXPECT_EQ(counting.last_fd, pipe_fds[0]);
    // Unregistering comes before the pipe is closed, so that the main loop no longer watches a
    // descriptor number that may be reused.
    EXPECT_EQ(l.unregister_event_handler(loop, handler), kResultOk);
    EXPECT_EQ(counting.refs, 1);
    EXPECT_EQ(vst3_plug_frame_registrations(frame.get()), 0u);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST(Vst3Objects, PlugFrameWithoutAnEditorWindowRefusesToResize) {
    Vst3Ref frame(make_vst3_plug_frame());
    auto& f = t<v3_plugin_frame_cpp>(frame.get())->frame;
    v3_view_rect rect{0, 0, 300, 200};
    // The rectangle is valid, so this refusal is about the missing window. A null rectangle is a
    // bad argument instead, and the null view is the same in both calls.
    EXPECT_EQ(f.resize_view(frame.get(), nullptr, &rect), kResultFalse);
    EXPECT_EQ(f.resize_view(frame.get(), nullptr, nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace ortle::plughost
