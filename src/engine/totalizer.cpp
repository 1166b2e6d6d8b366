#include "engine/totalizer.h"

#include <algorithm>
#include <cassert>

namespace minfalse {

totalizer::totalizer(std::vector<int> inputs) : inputs_(std::move(inputs)) {
    if (!inputs_.empty()) root_ = build(0, static_cast<int>(inputs_.size()));
}

// A balanced tree: its depth, and so the length of every chain of
// implications from an input to the root, is logarithmic in n.
int totalizer::build(int first, int last) {
    const int id = static_cast<int>(nodes_.size());
    nodes_.push_back({});
    nodes_[static_cast<size_t>(id)].first = first;
    nodes_[static_cast<size_t>(id)].last = last;
    if (last - first == 1) {
        nodes_[static_cast<size_t>(id)].out.push_back(inputs_[static_cast<size_t>(first)]);
        return id;
    }
    const int mid = first + (last - first) / 2;
    const int left = build(first, mid);
    const int right = build(mid, last);
    nodes_[static_cast<size_t>(id)].left = left;
    nodes_[static_cast<size_t>(id)].right = right;
    return id;
}

int totalizer::built() const { return root_ < 0 ? 0 : static_cast<int>(nodes_[static_cast<size_t>(root_)].out.size()); }

int totalizer::output(int k) const {
    assert(k >= 1 && k <= built());
    return nodes_[static_cast<size_t>(root_)].out[static_cast<size_t>(k - 1)];
}

void totalizer::extend(int bound, const fresh_fn& fresh, const clause_fn& add) {
    if (root_ >= 0) extend_node(root_, bound, fresh, add);
}

// Left count i and right count j imply the output i + j. The clauses with
// i + j at most the old bound are there already; a child output above the
// old bound only takes part in sums above it, so the new clauses are exactly
// those whose sum lies between the old bound and the new one.
void totalizer::extend_node(int id, int bound, const fresh_fn& fresh, const clause_fn& add) {
    node& n = nodes_[static_cast<size_t>(id)];
    if (n.left < 0) return;  // a leaf: its input is its output
    const int size = n.last - n.first;
    const int target = std::min(bound, size);
    const int old = static_cast<int>(n.out.size());
    if (target <= old) return;
    const int left = n.left;
    const int right = n.right;
    extend_node(left, target, fresh, add);
    extend_node(right, target, fresh, add);
    for (int k = old; k < target; ++k) nodes_[static_cast<size_t>(id)].out.push_back(fresh());
    const std::vector<int>& lo = nodes_[static_cast<size_t>(left)].out;
    const std::vector<int>& ro = nodes_[static_cast<size_t>(right)].out;
    const std::vector<int>& out = nodes_[static_cast<size_t>(id)].out;
    const int nl = static_cast<int>(lo.size());
    const int nr = static_cast<int>(ro.size());
    std::vector<int> clause;
    for (int i = 0; i <= nl; ++i) {
        for (int j = 0; j <= nr; ++j) {
            const int sum = i + j;
            if (sum <= old || sum > target) continue;
            clause.clear();
            if (i > 0) clause.push_back(-lo[static_cast<size_t>(i - 1)]);
            if (j > 0) clause.push_back(-ro[static_cast<size_t>(j - 1)]);
            clause.push_back(out[static_cast<size_t>(sum - 1)]);
            add(clause);
        }
    }
}

}  // namespace minfalse
