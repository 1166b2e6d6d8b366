#include "library/incremental.h"

#include <charconv>

#include "formula/formula.h"
#include "formula/wcnf.h"
#include "util/memory.h"

namespace minfalse {

namespace {

constexpr uint64_t MAX_WEIGHT = (uint64_t{1} << 63) - 1;

void append_number(std::string& out, uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void append_literal(std::string& out, int32_t lit) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, lit).ptr;
    out.append(digits, end);
}

std::string check_weight(uint64_t weight) {
    return weight > MAX_WEIGHT ? "weight " + std::to_string(weight) + " is beyond 2^63 - 1" : std::string();
}

// The variable of a literal already checked (never INT32_MIN).
int var_of(int32_t lit) { return lit < 0 ? -lit : lit; }

}  // namespace

std::string incremental_solver::check_literal(int32_t lit) const {
    if (lit == 0) return "a literal cannot be 0";
    int64_t var = lit < 0 ? -static_cast<int64_t>(lit) : lit;
    if (var >= MAX_VARS) return "literal " + std::to_string(lit) + " is beyond the largest variable, " + std::to_string(MAX_VARS - 1);
    return {};
}

// Runs change on the engine, if there is one; should it run out of memory
// there, the engine is dropped (left as it stands, perhaps half changed)
// and made again at the next solve.
template <class Change>
void incremental_solver::update_engine(Change change) {
    if (engine_ == nullptr) return;
    out_of_memory_throws throws;
    try {
        change(*engine_);
    } catch (const std::bad_alloc&) {
        (void)engine_.release();
    }
}

void incremental_solver::build_engine() {
    engine_ = std::make_unique<core_engine>();
    core_engine& e = *engine_;
    e.reserve(max_var_);
    size_t start = 0;
    for (size_t i = 0; i < hard_.size(); ++i) {
        if (hard_[i] != 0) continue;
        e.add_hard(hard_.data() + start, static_cast<int>(i - start));
        start = i + 1;
    }
    for (const soft_clause& c : soft_clauses_) e.add_soft(c.lits.data(), static_cast<int>(c.lits.size()), static_cast<int64_t>(c.weight));
    for (const auto& [lit, weight] : soft_lits_) {
        const int32_t clause = -lit;
        if (weight > 0) e.add_soft(&clause, 1, static_cast<int64_t>(weight));
    }
}

std::string incremental_solver::add_hard(std::span<const int32_t> clause) {
    for (int32_t lit : clause)
        if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    for (int32_t lit : clause) {
        hard_.push_back(lit);
        max_var_ = std::max(max_var_, var_of(lit));
    }
    hard_.push_back(0);
    update_engine([&](core_engine& e) { e.add_hard(clause.data(), static_cast<int>(clause.size())); });
    return {};
}

std::string incremental_solver::add_soft_lit(int32_t lit, uint64_t weight) {
    if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    if (std::string bad = check_weight(weight); !bad.empty()) return bad;
    auto [at, fresh] = soft_lit_index_.try_emplace(lit, soft_lits_.size());
    uint64_t before = 0;
    if (fresh) {
        soft_lits_.emplace_back(lit, weight);
    } else {
        before = soft_lits_[at->second].second;
        soft_lits_[at->second].second = weight;
    }
    max_var_ = std::max(max_var_, var_of(lit));
    // A heavier literal pays the difference as a soft clause of its own;
    // costs only grow, and what the engine learnt holds. A lighter one
    // would make the engine's bounds wrong: it is made again.
    if (weight < before) {
        engine_.reset();
    } else if (weight > before) {
        const int32_t clause = -lit;
        update_engine([&](core_engine& e) { e.add_soft(&clause, 1, static_cast<int64_t>(weight - before)); });
    }
    return {};
}

std::string incremental_solver::add_soft_clause(std::span<const int32_t> clause, uint64_t weight) {
    for (int32_t lit : clause)
        if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    if (std::string bad = check_weight(weight); !bad.empty()) return bad;
    if (weight == 0) return {};
    soft_clauses_.push_back({weight, std::vector<int32_t>(clause.begin(), clause.end())});
    for (int32_t lit : clause) max_var_ = std::max(max_var_, var_of(lit));
    update_engine([&](core_engine& e) { e.add_soft(clause.data(), static_cast<int>(clause.size()), static_cast<int64_t>(weight)); });
    return {};
}

std::string incremental_solver::assume(int32_t lit) {
    if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    assumptions_.push_back(lit);
    max_var_ = std::max(max_var_, var_of(lit));
    return {};
}

int32_t incremental_solver::value(int32_t lit) const {
    if (lit == 0 || lit == INT32_MIN) return 0;
    size_t var = static_cast<size_t>(lit < 0 ? -lit : lit);
    if (var >= values_.size()) return 0;
    const int32_t positive = static_cast<int32_t>(var);
    return values_[var] != 0 ? positive : -positive;
}

// The formula in the current WCNF format: "h" clauses, then the soft ones
// ("W lits 0"); a soft literal l of weight w is the soft clause -l. The
// variables are those up to the largest used, so the search's assignment
// covers every variable the caller has named.
std::string incremental_solver::formula_text(const std::vector<int32_t>& assumed) const {
    std::string text;
    text.reserve(hard_.size() * 7 + soft_lits_.size() * 24 + assumed.size() * 12 + 64);
    bool line_open = false;
    for (int32_t lit : hard_) {
        if (!line_open) {
            text += 'h';
            line_open = true;
        }
        text += ' ';
        append_literal(text, lit);
        if (lit == 0) {
            text += '\n';
            line_open = false;
        }
    }
    for (int32_t lit : assumed) {
        text += "h ";
        append_literal(text, lit);
        text += " 0\n";
    }
    for (const soft_clause& c : soft_clauses_) {
        append_number(text, c.weight);
        for (int32_t lit : c.lits) {
            text += ' ';
            append_literal(text, lit);
        }
        text += " 0\n";
    }
    for (const auto& [lit, weight] : soft_lits_) {
        if (weight == 0) continue;
        append_number(text, weight);
        text += ' ';
        append_literal(text, -lit);
        text += " 0\n";
    }
    // The largest variable, in a clause that always holds, so that the
    // formula has every variable named (the reader drops the clause).
    if (max_var_ > 0) {
        text += "h ";
        append_literal(text, max_var_);
        text += ' ';
        append_literal(text, -max_var_);
        text += " 0\n";
    }
    // Nothing named at all: the reader takes a text without any line for a
    // file gone wrong, so the empty formula is said in the classic format.
    if (text.empty()) text = "p wcnf 0 0\n";
    return text;
}

bool incremental_solver::soft_total_fits() const {
    uint64_t total = 0;  // each weight is below 2^63: two never overflow
    for (const soft_clause& c : soft_clauses_)
        if ((total += c.weight) > MAX_WEIGHT) return false;
    for (const auto& [lit, weight] : soft_lits_)
        if ((total += weight) > MAX_WEIGHT) return false;
    return true;
}

solve_outcome incremental_solver::solve(const solve_limits& limits, const stop_poll& stop,
                                        const improvement_callback& on_improvement) {
    std::vector<int32_t> assumed;
    assumed.swap(assumptions_);
    auto until_stopped = [this, &stop] { return terminate_.load(std::memory_order_relaxed) || (stop && stop()); };
    solve_outcome out;
    if (std::string bad = check_limits(limits); !bad.empty()) {
        out.status = SOLVE_ERROR;
        out.error = std::move(bad);
    } else if (hard_infeasible_) {
        out.status = SOLVE_INFEASIBLE;
    } else if (!soft_total_fits()) {
        out.status = SOLVE_ERROR;
        out.error = "the soft weights add up to 2^63 or more";
    } else {
        formula f;
        std::string detail;
        parse_status read;
        {
            out_of_memory_throws throws;
            try {
                std::string text = formula_text(assumed);
                read = parse_wcnf(f, text.data(), text.size(), &detail);
            } catch (const std::bad_alloc&) {
                read = PARSE_MALFORMED;
                detail = "out of memory";
            }
        }
        if (read != PARSE_OK) {
            // Literals, weights and their total were checked: only memory
            // can be missing here.
            out.status = SOLVE_ERROR;
            out.error = detail;
        } else {
            std::vector<int> start;
            if (!warm_.empty()) {
                start.assign(static_cast<size_t>(f.num_vars) + 1, 0);
                std::copy_n(warm_.begin(), std::min(warm_.size(), start.size()), start.begin());
            }
            core_engine* engine = nullptr;
            if (limits.sat) {
                out_of_memory_throws throws;
                try {
                    if (engine_ == nullptr) build_engine();
                    engine_->set_assumptions(std::vector<int>(assumed.begin(), assumed.end()));
                    engine = engine_.get();
                } catch (const std::bad_alloc&) {
                    (void)engine_.release();
                }
            }
            bool engine_failed = false;
            out = solve_formula(f, limits, start.empty() ? nullptr : start.data(), until_stopped, engine,
                                &engine_failed, on_improvement);
            if (engine_failed) (void)engine_.release();
            if (out.status == SOLVE_INFEASIBLE && assumed.empty()) hard_infeasible_ = true;
        }
    }
    terminate_.store(false);
    if (out.status == SOLVE_FEASIBLE || out.status == SOLVE_OPTIMAL) {
        cost_ = out.cost;
        values_ = out.values;
        warm_ = out.values;
    } else {
        cost_ = -1;
        values_.clear();
    }
    return out;
}

}  // namespace minfalse
