#include "engine/sat_layer.h"

#include "engine/cadical_stop.h"

#include <cadical.hpp>

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>

namespace minfalse {

namespace {

// A totalizer that would need more clauses than this is not built: a finer
// resolution is tried instead, and at full resolution the binary adder.
constexpr size_t MAX_ENCODING_CLAUSES = size_t{1} << 17;
// The binary sum of the weights may take as many clauses as the formula
// itself, or this many where the formula is smaller. Its full adders take
// up to fourteen clauses each. On a formula with tens of thousands of soft
// clauses a larger sum would multiply the run's memory (thirteenfold on
// 30000 unit soft clauses beside 90000 hard ones) for bounds that the SAT
// solver does not settle anyway.
constexpr size_t MIN_ADDER_CLAUSES = size_t{1} << 17;
constexpr size_t CLAUSES_PER_ADDER = 14;

// The smallest power of two d with (bound - 1) / d <= coarse_sum.
int64_t coarsest_resolution(int64_t bound, int64_t coarse_sum) {
    int64_t d = 1;
    while ((bound - 1) / d > coarse_sum) d *= 2;
    return d;
}

// d made finer by bits (at least one), down to 1.
int64_t finer(int64_t d, int64_t bits) {
    if (bits >= 62) return 1;
    return std::max<int64_t>(1, d >> std::max<int64_t>(bits, 1));
}

}  // namespace

struct sat_layer::solver {
    CaDiCaL::Solver cdcl;
    cadical_stop poll;
};

// One encoding of "the weights of the true relaxation literals, each
// divided by resolution and rounded down, add up to at most K", for any K up
// to clip: a totalizer over those weights whose nodes know each sum they can
// reach (sums above clip count as clip + 1). root[i] is the literal that is
// true whenever the sum reaches value[i]; bounding the sum by K is assuming
// every root literal of a value above K false.
struct sat_layer::encoding {
    int64_t resolution = 1;
    int64_t clip = 0;
    bool complete = false;  // false: too large to build; the bound is undecided
    std::vector<int64_t> value;
    std::vector<int> root;
};

sat_layer::sat_layer() : sat_(std::make_unique<solver>()) {
    // The SAT solver writes comment lines of its own (such as when a clause
    // added is already falsified); standard output belongs to the run.
    sat_->cdcl.set("quiet", 1);
    // Before its search the SAT solver tries a few fixed assignments (all
    // false, all true, ...) and answers with the first that holds, which
    // leaves the phases it was given out: the feasible start would be all
    // true where the search's assignment costs a fraction of that.
    sat_->cdcl.set("lucky", 0);
    sat_->cdcl.connect_terminator(&sat_->poll);
}

sat_layer::~sat_layer() { sat_->cdcl.disconnect_terminator(); }

void sat_layer::reserve(int vars, size_t softs, size_t soft_literals) {
    assert(!sealed_);
    soft_lits_.reserve(soft_lits_.size() + soft_literals);
    soft_start_.reserve(soft_start_.size() + softs);
    soft_weight_.reserve(soft_weight_.size() + softs);
    sat_->cdcl.reserve(vars);
}

void sat_layer::add_hard(const int* lits, int n) {
    assert(!sealed_);
    for (int i = 0; i < n; ++i) {
        vars_ = std::max(vars_, std::abs(lits[i]));
        sat_->cdcl.add(lits[i]);
    }
    sat_->cdcl.add(0);
    ++clauses_;
}

void sat_layer::add_soft(const int* lits, int n, int64_t weight) {
    assert(!sealed_);
    if (n == 0) {
        fixed_cost_ += weight;
        return;
    }
    for (int i = 0; i < n; ++i) {
        vars_ = std::max(vars_, std::abs(lits[i]));
        soft_lits_.push_back(lits[i]);
    }
    soft_start_.push_back(soft_lits_.size());
    soft_weight_.push_back(weight);
    ++clauses_;
}

void sat_layer::set_stop(std::function<bool()> stop) { sat_->poll.stop = std::move(stop); }

int sat_layer::fresh() { return ++next_var_; }

int64_t sat_layer::cost_of(const int* values) const {
    int64_t cost = fixed_cost_;
    for (size_t i = 0; i < soft_weight_.size(); ++i) {
        bool satisfied = false;
        for (size_t k = soft_start_[i]; k < soft_start_[i + 1] && !satisfied; ++k) {
            int lit = soft_lits_[k];
            satisfied = (values[std::abs(lit)] != 0) == (lit > 0);
        }
        if (!satisfied) cost += soft_weight_[i];
    }
    return cost;
}

sat_layer::encoding& sat_layer::encoding_for(int64_t resolution, int64_t bound) {
    int64_t k = (bound - 1) / resolution;
    for (auto& e : encodings_)
        if (e->resolution == resolution && e->clip >= k) return *e;
    auto made = std::make_unique<encoding>();
    encoding& e = *made;
    encodings_.push_back(std::move(made));
    e.resolution = resolution;
    e.clip = k;
    const int64_t top = k + 1;  // every sum above k

    // First the sums each node can reach, level by level (pairs of
    // neighbours merge: a balanced tree), counting the clauses they will
    // take; nothing is added to the SAT solver unless all of it fits.
    std::vector<std::vector<std::vector<int64_t>>> levels(1);
    std::vector<int> leaf_lits;
    for (size_t i = 0; i < soft_weight_.size(); ++i) {
        int64_t w = soft_weight_[i] / resolution;
        if (w == 0) continue;  // below the resolution: left out of the bound
        levels[0].push_back({std::min(w, top)});
        leaf_lits.push_back(relax_[i]);
    }
    size_t clauses = 0;
    while (levels.back().size() > 1) {
        const auto& below = levels.back();
        std::vector<std::vector<int64_t>> up;
        for (size_t j = 0; j + 1 < below.size(); j += 2) {
            const auto& a = below[j];
            const auto& b = below[j + 1];
            clauses += a.size() + b.size() + a.size() * b.size();
            if (clauses > MAX_ENCODING_CLAUSES) return e;  // incomplete: never used
            std::vector<int64_t> sums(a.begin(), a.end());
            sums.insert(sums.end(), b.begin(), b.end());
            for (int64_t x : a)
                for (int64_t y : b) sums.push_back(std::min(x + y, top));
            std::sort(sums.begin(), sums.end());
            sums.erase(std::unique(sums.begin(), sums.end()), sums.end());
            up.push_back(std::move(sums));
        }
        if (below.size() % 2 == 1) up.push_back(below.back());
        levels.push_back(std::move(up));
    }

    // Then a literal per reachable sum of each node, implied by every way of
    // reaching it from the children.
    auto& cdcl = sat_->cdcl;
    std::vector<std::vector<int>> lits;
    for (int l : leaf_lits) lits.push_back({l});
    for (size_t h = 1; h < levels.size(); ++h) {
        const auto& below = levels[h - 1];
        std::vector<std::vector<int>> up;
        for (size_t j = 0; j < levels[h].size(); ++j) {
            if (2 * j + 1 == below.size()) {  // the odd one out, passed up unchanged
                up.push_back(lits[2 * j]);
                continue;
            }
            const auto& sums = levels[h][j];
            std::vector<int> out(sums.size());
            for (int& o : out) o = fresh();
            auto lit_of = [&](int64_t v) {
                return out[static_cast<size_t>(std::lower_bound(sums.begin(), sums.end(), std::min(v, top)) - sums.begin())];
            };
            const auto& a = below[2 * j];
            const auto& b = below[2 * j + 1];
            const auto& la = lits[2 * j];
            const auto& lb = lits[2 * j + 1];
            for (size_t x = 0; x < a.size(); ++x) cdcl.add(-la[x]), cdcl.add(lit_of(a[x])), cdcl.add(0);
            for (size_t y = 0; y < b.size(); ++y) cdcl.add(-lb[y]), cdcl.add(lit_of(b[y])), cdcl.add(0);
            for (size_t x = 0; x < a.size(); ++x)
                for (size_t y = 0; y < b.size(); ++y)
                    cdcl.add(-la[x]), cdcl.add(-lb[y]), cdcl.add(lit_of(a[x] + b[y])), cdcl.add(0);
            up.push_back(std::move(out));
        }
        lits = std::move(up);
    }
    if (!lits.empty()) {
        e.value = levels.back()[0];
        e.root = lits[0];
    }
    e.complete = true;
    return e;
}

// Whether the binary sum of the weights (sum_bits) stays within the size
// of the formula (or MIN_ADDER_CLAUSES): its tree of additions, counted on
// the numbers' lengths alone.
bool sat_layer::adder_fits() {
    const size_t max_adders = std::max(MIN_ADDER_CLAUSES, clauses_) / CLAUSES_PER_ADDER;
    std::vector<size_t> lengths;
    for (int64_t w : soft_weight_) lengths.push_back(static_cast<size_t>(std::bit_width(static_cast<uint64_t>(w))));
    size_t adders = 0;
    while (lengths.size() > 1) {
        std::vector<size_t> next;
        for (size_t j = 0; j + 1 < lengths.size(); j += 2) {
            size_t width = std::max(lengths[j], lengths[j + 1]);
            adders += width;
            if (adders > max_adders) return false;
            next.push_back(width + 1);
        }
        if (lengths.size() % 2 == 1) next.push_back(lengths.back());
        lengths = std::move(next);
    }
    return true;
}

// The weighted sum of the relaxation literals as a binary number: a tree of
// ripple-carry adders whose every bit is defined both ways (the bound is
// read from both the true and the false bits). Its size grows with the
// number of soft clauses times the bits of the total weight, whatever the
// weights: the exact bound of last resort, where the totalizer's sums are
// too many. Entry j is the literal of bit j, 0 for a bit that is always 0.
const std::vector<int>& sat_layer::sum_bits() {
    if (sum_built_) return sum_;
    sum_built_ = true;
    auto& cdcl = sat_->cdcl;
    auto clause = [&cdcl](std::initializer_list<int> lits) {
        for (int l : lits) cdcl.add(l);
        cdcl.add(0);
    };
    // x XOR y XOR z and the majority of the three, 0 standing for false.
    auto add_bits = [&](int x, int y, int z, int& sum, int& carry) {
        int in[3];
        int n = 0;
        for (int l : {x, y, z})
            if (l != 0) in[n++] = l;
        if (n == 0) {
            sum = carry = 0;
        } else if (n == 1) {
            sum = in[0];
            carry = 0;
        } else if (n == 2) {
            int a = in[0], b = in[1];
            sum = fresh();
            carry = fresh();
            clause({-sum, a, b}), clause({-sum, -a, -b}), clause({sum, -a, b}), clause({sum, a, -b});
            clause({-carry, a}), clause({-carry, b}), clause({carry, -a, -b});
        } else {
            int a = in[0], b = in[1], c = in[2];
            sum = fresh();
            carry = fresh();
            clause({-sum, a, b, c}), clause({-sum, a, -b, -c}), clause({-sum, -a, b, -c}), clause({-sum, -a, -b, c});
            clause({sum, -a, -b, -c}), clause({sum, -a, b, c}), clause({sum, a, -b, c}), clause({sum, a, b, -c});
            clause({-carry, a, b}), clause({-carry, a, c}), clause({-carry, b, c});
            clause({carry, -a, -b}), clause({carry, -a, -c}), clause({carry, -b, -c});
        }
    };
    std::vector<std::vector<int>> numbers;
    for (size_t i = 0; i < soft_weight_.size(); ++i) {
        std::vector<int> bits;
        for (uint64_t w = static_cast<uint64_t>(soft_weight_[i]); w != 0; w >>= 1) bits.push_back(w & 1 ? relax_[i] : 0);
        numbers.push_back(std::move(bits));
    }
    while (numbers.size() > 1) {
        std::vector<std::vector<int>> next;
        for (size_t j = 0; j + 1 < numbers.size(); j += 2) {
            const std::vector<int>& a = numbers[j];
            const std::vector<int>& b = numbers[j + 1];
            std::vector<int> total;
            int carry = 0;
            for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
                int sum = 0;
                add_bits(k < a.size() ? a[k] : 0, k < b.size() ? b[k] : 0, carry, sum, carry);
                total.push_back(sum);
            }
            if (carry != 0) total.push_back(carry);
            next.push_back(std::move(total));
        }
        if (numbers.size() % 2 == 1) next.push_back(std::move(numbers.back()));
        numbers = std::move(next);
    }
    if (!numbers.empty()) sum_ = std::move(numbers[0]);
    return sum_;
}

// A literal that, assumed, makes the sum at most k: for every 0 bit of k,
// the sum may not have a 1 there while agreeing with k on every bit above.
// One per k: the same question asked again is the same assumption, and
// goes on where it was stopped.
int sat_layer::at_most(int64_t k) {
    if (at_most_k_ == k) return at_most_lit_;
    const std::vector<int>& bits = sum_bits();
    int on = fresh();
    at_most_k_ = k;
    at_most_lit_ = on;
    auto& cdcl = sat_->cdcl;
    const uint64_t bound = static_cast<uint64_t>(k);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == 0 || (i < 64 && ((bound >> i) & 1))) continue;
        cdcl.add(-on);
        cdcl.add(-bits[i]);
        for (size_t j = i + 1; j < bits.size(); ++j) {
            if (bits[j] == 0) continue;
            cdcl.add(j < 64 && ((bound >> j) & 1) ? -bits[j] : bits[j]);
        }
        cdcl.add(0);
    }
    return on;
}

sat_answer sat_layer::solve_with(const std::vector<int>& assumptions, const int* phases, std::vector<int>& model,
                                  int64_t& cost) {
    CaDiCaL::Solver& cdcl = sat_->cdcl;
    sat_->poll.stopped = false;
    int result = 0;
    // A question is guided at every turn, unless its guided part was cut
    // short: then it goes on where it was, on the SAT solver's own phases,
    // until the question changes. Forced phases can be slow (on a random
    // hard part of 100000 variables they took seconds for fewer than 1000
    // conflicts, while the SAT solver's own phases settle it in half a
    // second); guided again at every turn, such a question would never get
    // past its guided part.
    const bool guided = !(cut_short_ && assumptions == cut_assumptions_);
    bool cut = !guided;
    if (guided) {
        if (phases != nullptr)
            for (int v = 1; v <= vars_; ++v) cdcl.phase(phases[v] ? v : -v);
        // Soft clauses satisfied where the search may choose.
        for (int r : relax_) cdcl.phase(-r);
        for (int lit : assumptions) cdcl.assume(lit);
        cdcl.limit("conflicts", static_cast<int>(std::min<int64_t>(options_.guided_conflicts, INT_MAX)));
        result = cdcl.solve();
        cut = result == 0 && sat_->poll.stopped;
        // No answer near the phases: the SAT solver's own phases from here.
        for (int v = 1; v <= vars_; ++v) cdcl.unphase(v);
        for (int r : relax_) cdcl.unphase(r);
    }
    if (result == 0 && !sat_->poll.stopped) {
        for (int lit : assumptions) cdcl.assume(lit);
        result = cdcl.solve();
    }
    cut_short_ = result == 0 && cut;
    if (cut_short_) cut_assumptions_ = assumptions;
    if (result == 20) return sat_answer::none_below;
    if (result != 10) return sat_answer::interrupted;
    model.assign(static_cast<size_t>(vars_) + 1, 0);
    for (int v = 1; v <= vars_; ++v) model[static_cast<size_t>(v)] = sat_->cdcl.val(v) > 0 ? 1 : 0;
    cost = cost_of(model.data());
    return sat_answer::found;
}

sat_answer sat_layer::solve_below(int64_t bound, const int* phases, std::vector<int>& model, int64_t& cost) {
    if (!sealed_) {
        // Each soft clause gets its relaxation literal: the clause or r.
        sealed_ = true;
        next_var_ = vars_;
        // Variables that only unit soft clauses name are the solver's too.
        sat_->cdcl.reserve(vars_);
        for (size_t i = 0; i < soft_weight_.size(); ++i) {
            size_t n = soft_start_[i + 1] - soft_start_[i];
            if (n == 1) {
                relax_.push_back(-soft_lits_[soft_start_[i]]);
                continue;
            }
            int r = fresh();
            for (size_t k = soft_start_[i]; k < soft_start_[i + 1]; ++k) sat_->cdcl.add(soft_lits_[k]);
            sat_->cdcl.add(r);
            sat_->cdcl.add(0);
            relax_.push_back(r);
        }
    }
    if (bound == ANY_COST) return solve_with({}, phases, model, cost);
    if (bound <= fixed_cost_) {
        // Every assignment pays the empty soft clauses: nothing is below.
        return sat_answer::none_below;
    }
    const int64_t soft_bound = bound - fixed_cost_;
    std::vector<int> coarse;  // the last model of a coarser resolution: the next one's phases
    // A resolution that once gave a model at or above the bound is not
    // tried again: the bounds only come lower. Nor is one above the largest
    // weight, where every weight rounds to 0 and the bound says nothing.
    int64_t heaviest = 1;
    for (int64_t w : soft_weight_) heaviest = std::max(heaviest, w);
    const int64_t heaviest_resolution = static_cast<int64_t>(std::bit_floor(static_cast<uint64_t>(heaviest)));
    const int64_t bits = options_.refine_bits;
    const int64_t coarsest = coarsest_resolution(soft_bound, options_.coarse_sum);
    for (int64_t d = std::min({coarsest, coarsest_useful_, heaviest_resolution});; d = finer(d, bits)) {
        encoding& e = encoding_for(d, soft_bound);
        const int64_t k = (soft_bound - 1) / d;
        std::vector<int> assumptions;
        if (e.complete) {
            for (size_t i = 0; i < e.value.size(); ++i)
                if (e.value[i] > k) assumptions.push_back(-e.root[i]);
        } else if (d == 1) {
            if (!adder_fits()) return sat_answer::undecided;
            assumptions.push_back(at_most(k));
        } else {
            coarsest_useful_ = finer(d, bits);
            continue;  // a finer resolution, down to the exact sum
        }
        sat_answer answer = solve_with(assumptions, phases, model, cost);
        // At d = 1 every model is below the bound; at a coarser resolution
        // one may not be, and the next resolution is finer.
        if (answer != sat_answer::found || cost < bound) return answer;
        assert(d > 1);
        coarsest_useful_ = finer(d, bits);
        coarse = model;
        phases = coarse.data();
    }
}

}  // namespace minfalse
