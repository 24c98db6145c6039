#include "rules.hpp"

#include <algorithm>

namespace ortle::collab {

namespace {

// A song holds at most 255 tracks, so track 256 never exists, a track inserted after 255 or
// later is appended and a move to 255 or later goes to the end. The track-order rules work on
// indices clamped to those bounds: every song sees the same results, and the order lists stay
// short whatever indices a peer sends.
constexpr std::uint64_t kLastPlace = 255;
constexpr std::uint64_t kNoTrack = 256;

Edit clamped(const Edit& e) {
    if (const auto* a = std::get_if<Edit::AddTrack>(&e.op); a && a->after && *a->after > kLastPlace) {
        Edit::AddTrack out = *a;
        out.after = kLastPlace;
        return out;
    }
    if (const auto* d = std::get_if<Edit::DeleteTrack>(&e.op); d && d->track > kNoTrack)
        return Edit::DeleteTrack{kNoTrack};
    if (const auto* m = std::get_if<Edit::MoveTrack>(&e.op); m && (m->from > kNoTrack || m->to > kLastPlace))
        return Edit::MoveTrack{std::min(m->from, kNoTrack), std::min(m->to, kLastPlace)};
    return e;
}

// The order list 0..n.
OrderList order_list(std::uint64_t n) {
    OrderList out;
    out.reserve(static_cast<std::size_t>(n) + 2);
    for (std::uint64_t i = 0; i <= n; ++i) out.push_back(static_cast<std::int64_t>(i));
    return out;
}

std::optional<std::size_t> position_of(const OrderList& list, std::int64_t entry) {
    const auto it = std::find(list.begin(), list.end(), entry);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

std::int64_t entry_of(std::uint64_t index) { return static_cast<std::int64_t>(index); }

std::uint64_t largest_index(const Edit& a, const Edit& b) {
    std::uint64_t m = 0;
    for (const std::uint64_t i : track_edit_indices(a)) m = std::max(m, i);
    for (const std::uint64_t i : track_edit_indices(b)) m = std::max(m, i);
    return m;
}

// Rule 5a for an insertion after x over the track edit b.
std::vector<Edit> add_over_track_edit(const Edit::AddTrack& a, const Edit& b) {
    const std::uint64_t x = *a.after;
    OrderList c = order_list(largest_index(a, b) + 1);
    apply_track_edit_to_order(c, b, -2);
    for (std::uint64_t y = x + 1; y-- > 0;) {
        if (const auto p = position_of(c, entry_of(y))) return {Edit(Edit::AddTrack{a.kind, std::uint64_t{*p}})};
    }
    // Every track at or before x is gone: the new track becomes the first one.
    return {Edit(Edit::AddTrack{a.kind, std::uint64_t{0}}), Edit(Edit::MoveTrack{1, 0})};
}

// Rule 5a for a move over the track edit b.
std::vector<Edit> move_over_track_edit(const Edit::MoveTrack& a, const Edit& b) {
    const std::uint64_t n = largest_index(a, b) + 1;
    // The tracks that precede the moved track's destination.
    OrderList others = order_list(n);
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(a.from));
    const std::size_t before = static_cast<std::size_t>(std::min<std::uint64_t>(a.to, others.size()));
    OrderList c = order_list(n);
    apply_track_edit_to_order(c, b, -2);
    const auto from = position_of(c, entry_of(a.from));
    if (!from) return {};
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(*from));
    std::uint64_t to = 0;
    for (std::size_t i = before; i-- > 0;) {
        if (const auto p = position_of(c, others[i])) {
            to = *p + 1;
            break;
        }
    }
    return {Edit(Edit::MoveTrack{*from, to})};
}

// Rule 5b: a rewritten so that a then b' and b then a' end in one track order.
std::vector<Edit> track_edit_over_track_edit(const Edit& a, const Edit& b) {
    std::vector<Edit> b_after;
    for (const Edit& e : transform_edit(b, AnchoredEdit{a, std::nullopt, std::nullopt}, false))
        b_after.push_back(clamped(e));
    const std::uint64_t m = largest_index(a, b);
    OrderList t = order_list(m + 1);
    apply_track_edit_to_order(t, a, -1);
    for (const Edit& e : b_after) apply_track_edit_to_order(t, e, -2);
    OrderList c = order_list(m + 1);
    apply_track_edit_to_order(c, b, -2);
    const bool keeps_low = std::any_of(c.begin(), c.end(), [m](std::int64_t e) { return e >= 0 && e <= entry_of(m); });
    const std::int64_t k = entry_of(keeps_low ? m : m + 1);
    const auto beyond = [k](std::int64_t e) { return e > k; };
    t.erase(std::remove_if(t.begin(), t.end(), beyond), t.end());
    c.erase(std::remove_if(c.begin(), c.end(), beyond), c.end());

    std::vector<Edit> out;
    if (const auto* add = std::get_if<Edit::AddTrack>(&a.op)) {
        const auto j = position_of(t, -1);
        if (!j) return {};
        const std::size_t p = std::clamp<std::size_t>(*j, 1, c.size());
        c.insert(c.begin() + static_cast<std::ptrdiff_t>(p), -1);
        out.emplace_back(Edit::AddTrack{add->kind, std::uint64_t{p - 1}});
    } else if (const auto* del = std::get_if<Edit::DeleteTrack>(&a.op)) {
        const auto p = position_of(c, entry_of(del->track));
        if (!p) return {};
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(*p));
        out.emplace_back(Edit::DeleteTrack{*p});
    } else if (const auto* move = std::get_if<Edit::MoveTrack>(&a.op)) {
        if (!position_of(c, entry_of(move->from))) return {};
    }
    const std::size_t common = std::min(t.size(), c.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (t[i] == c[i]) continue;
        const auto k_at = position_of(c, t[i]);
        if (!k_at) break;
        const std::int64_t entry = c[*k_at];
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(*k_at));
        c.insert(c.begin() + static_cast<std::ptrdiff_t>(i), entry);
        out.emplace_back(Edit::MoveTrack{*k_at, i});
    }
    if (const auto* move = std::get_if<Edit::MoveTrack>(&a.op); move && out.empty()) {
        // A move the other side already made survives as a move in place.
        const std::uint64_t p = *position_of(c, entry_of(move->from));
        out.emplace_back(Edit::MoveTrack{p, p});
    }
    return out;
}

}  // namespace

void apply_track_edit_to_order(OrderList& list, const Edit& edit, std::int64_t placeholder) {
    if (const auto* a = std::get_if<Edit::AddTrack>(&edit.op)) {
        if (a->after && *a->after < list.size())
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(*a->after + 1), placeholder);
        else
            list.push_back(placeholder);
    } else if (const auto* d = std::get_if<Edit::DeleteTrack>(&edit.op)) {
        if (d->track < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(d->track));
    } else if (const auto* m = std::get_if<Edit::MoveTrack>(&edit.op)) {
        if (m->from >= list.size()) return;
        const std::int64_t entry = list[static_cast<std::size_t>(m->from)];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(m->from));
        const std::uint64_t to = std::min<std::uint64_t>(m->to, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), entry);
    }
}

namespace detail {

bool is_track_edit(const Edit& e) {
    return std::holds_alternative<Edit::AddTrack>(e.op) || std::holds_alternative<Edit::DeleteTrack>(e.op) ||
           std::holds_alternative<Edit::MoveTrack>(e.op);
}

std::vector<Edit> transform_track_edit(const Edit& a_given, const Edit& b_given, bool first) {
    // Only track edits move tracks: over anything else a track edit comes back unchanged.
    if (!is_track_edit(b_given)) return {a_given};
    const Edit a = clamped(a_given);
    const Edit b = clamped(b_given);
    if (first) {
        // A local append stays an append: appended after b, the new track is still the last,
        // and b keeps its effect on the others.
        if (const auto* add = std::get_if<Edit::AddTrack>(&a.op); add && !add->after) return {a};
        return track_edit_over_track_edit(a, b);
    }
    if (const auto* add = std::get_if<Edit::AddTrack>(&a.op)) {
        if (!add->after) return {a};
        return add_over_track_edit(*add, b);
    }
    if (const auto* del = std::get_if<Edit::DeleteTrack>(&a.op)) {
        const auto track = map_track_index(del->track, b);
        if (!track) return {};
        return {Edit(Edit::DeleteTrack{*track})};
    }
    return move_over_track_edit(std::get<Edit::MoveTrack>(a.op), b);
}

}  // namespace detail

}  // namespace ortle::collab
