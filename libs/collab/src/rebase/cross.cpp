#include "rules.hpp"

#include <iterator>
#include <set>

namespace ortle::collab {

namespace {

void append(AnchoredList& to, AnchoredList&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// One pending cross transformation: it stands for (done_a + A', done_b + B') where (A', B')
// is the cross transformation of a[ai..] and b[bi..].
struct Frame {
    AnchoredList a;
    std::size_t ai = 0;
    AnchoredList b;
    std::size_t bi = 0;
    AnchoredList done_a;
    AnchoredList done_b;
};

AnchoredList rest(AnchoredList&& list, std::size_t from) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(from));
    return std::move(list);
}

}  // namespace

// The pairwise definition unrolled: a list of A is taken edit by edit, each over the whole of
// B (whose transformed form the next one meets), and a single edit of A goes over B edit by
// edit. Where an edit of A splits, the pieces are worked off on a stack of frames held in a
// vector, so neither long lists nor deep splitting grow the call stack.
std::pair<AnchoredList, AnchoredList> cross_transform(AnchoredList a, AnchoredList b) {
    std::vector<Frame> stack;
    stack.push_back(Frame{std::move(a), 0, std::move(b), 0, {}, {}});
    std::optional<std::pair<AnchoredList, AnchoredList>> returned;
    for (;;) {
        Frame& f = stack.back();
        if (returned) {
            // The first edit of this frame's A went over all of its B.
            append(f.done_a, std::move(returned->first));
            f.b = std::move(returned->second);
            f.bi = 0;
            returned.reset();
        }
        const std::size_t na = f.a.size() - f.ai;
        const std::size_t nb = f.b.size() - f.bi;
        std::optional<std::pair<AnchoredList, AnchoredList>> result;
        if (na == 0) {
            append(f.done_b, rest(std::move(f.b), f.bi));
            result.emplace(std::move(f.done_a), std::move(f.done_b));
        } else if (nb == 0) {
            append(f.done_a, rest(std::move(f.a), f.ai));
            result.emplace(std::move(f.done_a), std::move(f.done_b));
        } else if (na == 1) {
            const AnchoredEdit& x = f.a[f.ai];
            const AnchoredEdit& y = f.b[f.bi];
            AnchoredList x_after = transform_anchored(x, y, true);
            AnchoredList y_after = transform_anchored(y, x, false);
            append(f.done_b, std::move(y_after));
            ++f.bi;
            if (nb == 1) {
                append(f.done_a, std::move(x_after));
                result.emplace(std::move(f.done_a), std::move(f.done_b));
            } else {
                f.a = std::move(x_after);
                f.ai = 0;
            }
        } else {
            Frame child;
            child.a.push_back(std::move(f.a[f.ai]));
            ++f.ai;
            child.b = rest(std::move(f.b), f.bi);
            f.b.clear();
            f.bi = 0;
            stack.push_back(std::move(child));
            continue;
        }
        if (!result) continue;
        stack.pop_back();
        if (stack.empty()) return std::move(*result);
        returned = std::move(result);
    }
}

TransformedList transform_list(const AnchoredList& a, AnchoredList b) {
    TransformedList out;
    for (const AnchoredEdit& edit : a) {
        auto [x, b_after] = cross_transform({edit}, std::move(b));
        b = std::move(b_after);
        std::set<std::uint64_t> tracks;
        for (const AnchoredEdit& e : x)
            for (const std::uint64_t t : edit_tracks(e.edit)) tracks.insert(t);
        if (x.empty() || tracks.size() < edit_tracks(edit.edit).size()) out.lost.push_back(edit);
        append(out.edits, std::move(x));
    }
    return out;
}

}  // namespace ortle::collab
