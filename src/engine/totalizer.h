// A totalizer that is built as far as it is needed: over n input literals,
// output k (1 <= k <= n) is implied true whenever at least k inputs are true.
// Only that direction is encoded (an output may be true with fewer inputs
// true), which is all a bound needs: assuming output k false then allows at
// most k - 1 true inputs. The outputs are made up to a bound, and the bound
// can be raised later; raising it adds only the clauses of the new outputs
// (the incremental totalizer of Martins, Joshi, Manquinho and Lynce, 2014),
// so a bound that is never asked for never costs a clause.
//
// The totalizer owns no SAT solver: new variables come from the caller's
// fresh() and clauses go to the caller's add().
#pragma once

#include <functional>
#include <vector>

namespace minfalse {

class totalizer {
public:
    using fresh_fn = std::function<int()>;
    using clause_fn = std::function<void(const std::vector<int>&)>;

    explicit totalizer(std::vector<int> inputs);

    // Makes outputs 1..min(bound, inputs()) exist, adding the clauses that
    // were not added by an earlier call.
    void extend(int bound, const fresh_fn& fresh, const clause_fn& add);

    int inputs() const { return static_cast<int>(inputs_.size()); }
    const std::vector<int>& input_literals() const { return inputs_; }
    // How many outputs exist so far.
    int built() const;
    // The literal true when at least k inputs are true, 1 <= k <= built().
    int output(int k) const;

private:
    // A node counts the inputs [first, last) under it; a leaf (one input)
    // has that input as its one output.
    struct node {
        int first = 0;
        int last = 0;
        int left = -1;
        int right = -1;
        std::vector<int> out;  // out[j]: at least j + 1 of its inputs true
    };
    int build(int first, int last);
    void extend_node(int id, int bound, const fresh_fn& fresh, const clause_fn& add);

    std::vector<int> inputs_;
    std::vector<node> nodes_;
    int root_ = -1;
};

}  // namespace minfalse
