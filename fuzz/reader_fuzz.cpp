// Fuzz target for the DIMACS and WCNF readers: any bytes either load into a
// store that keeps every invariant the search relies on, or are rejected
// with a reason; each input goes to both readers.
// Small instances also go through the neighbour lists and the initial state,
// which read every table the reader filled. Bytes that start with a gzip, xz
// or bzip2 signature go through the decoder first, as a file's would: they
// either decode, and the text is read as above, or are rejected with a
// reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "formula/wcnf.h"
#include "search/search_state.h"

using namespace minfalse;

namespace {

// The formula each input is read into, and the search over it.
formula F;
search_state S(F);

// Beyond this many table entries a run only reads (no neighbour lists, no
// initial state): big declared counts are legal, but building everything for
// them on every input would make the fuzzer crawl without reaching new code.
constexpr int64_t FULL_RUN_ENTRIES = 1 << 16;

// Largest declared count an input may have to be run at all. The reader
// sizes its tables to the declared counts, so a header of 41000049 clauses
// costs half a gigabyte of zeroed tables on every run and cuts the rate to a
// few runs a second; those counts have their own tests.
constexpr long long MAX_FUZZ_COUNT = 1 << 17;

// A rough look at the problem line: true when a count on it is bigger than
// MAX_FUZZ_COUNT. It needs not follow the reader's token rules exactly; a
// miss only costs speed.
bool declares_huge_counts(const char* data, size_t size) {
    const char* end = data + size;
    const char* line = data;
    while (line < end && *line != 'p') {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        line = nl ? nl + 1 : end;
    }
    if (line == end) return false;
    const char* stop = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (stop == nullptr) stop = end;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = line;
    for (int word = 0; word < 2; ++word) {
        while (p < stop && blank(*p)) ++p;
        while (p < stop && !blank(*p)) ++p;
    }
    // The counts may stand in one word ("5+7" is 5 and 7): read numbers as
    // strtoll finds them, each where the last one ended.
    std::string rest(p, stop);
    const char* q = rest.c_str();
    for (int count = 0; count < 2; ++count) {
        char* next = nullptr;
        long long value = std::strtoll(q, &next, 10);
        if (next == q) break;
        if (value > MAX_FUZZ_COUNT) return true;
        q = next;
    }
    return false;
}

void require(bool ok) {
    if (!ok) __builtin_trap();
}

void check_store() {
    std::vector<int> seen(F.num_vars > 0 ? static_cast<size_t>(F.num_vars) + 1 : 1, -1);
    std::vector<int> occurrences(seen.size(), 0);
    int empty = 0;
    for (int c = 0; c < F.num_clauses; ++c) {
        int n = F.clause_lit_count[c];
        require(n >= 0 && (n == 0 || n <= F.num_vars));
        if (n == 0) ++empty;
        for (int j = 0; j < n; ++j) {
            const lit_occurrence& lit = F.clause_lit[c][j];
            require(lit.var_index >= 1 && lit.var_index <= F.num_vars);
            require(lit.is_positive == 0 || lit.is_positive == 1);
            require(seen[lit.var_index] != c);  // no repeat, no complementary pair
            seen[lit.var_index] = c;
            ++occurrences[lit.var_index];
        }
    }
    require(empty == F.num_empty_clauses);
    for (int v = 1; v <= F.num_vars; ++v) {
        require(F.var_lit_count[v] == occurrences[v]);
        for (int i = 0; i < F.var_lit_count[v]; ++i) {
            const var_occurrence& occ = F.var_lit[v][i];
            int c = static_cast<int>(occ.clause_index);
            require(c < F.num_clauses);
            // v occurs in its clause with this sign.
            int j = 0;
            while (j < F.clause_lit_count[c] && static_cast<int>(F.clause_lit[c][j].var_index) != v) ++j;
            require(j < F.clause_lit_count[c] && F.clause_lit[c][j].is_positive == occ.is_positive);
            require(i == 0 || F.var_lit[v][i - 1].clause_index < occ.clause_index);
        }
    }
}

// The WCNF reader sizes its per-variable tables to the largest variable of
// a file without p line: a big literal costs a big table on every run.
// True when a run of seven digits or more stands after the first word of a
// line (weights, first on their line, stay free to be big).
bool has_big_literal(const char* data, size_t size) {
    int digits = 0;
    bool first_word = true;
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\n') first_word = true;
        else if (c == ' ' || c == '\t') first_word = false;
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits >= 7 && !first_word) return true;
    }
    return false;
}

// A weighted store: every stored clause hard or of weight 1 or more, the
// totals as stored, no empty clause stored.
void check_weighted_store() {
    require(F.formula_weighted && F.has_soft_weights() && F.num_empty_clauses == 0);
    int hard = 0;
    int64_t soft = 0;
    for (int c = 0; c < F.num_clauses; ++c) {
        require(F.clause_lit_count[c] > 0);
        int64_t w = F.clause_soft_weight[c];
        require(w == HARD_CLAUSE || w >= 1);
        if (w == HARD_CLAUSE) ++hard;
        else {
            require(w <= INT64_MAX - soft);
            soft += w;
        }
    }
    require(hard == F.num_hard_clauses && soft == F.total_soft_weight);
    require(F.fixed_soft_cost >= 0 && F.fixed_soft_cost <= INT64_MAX - soft);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t raw_size) {
    const char* data = reinterpret_cast<const char*>(raw);
    size_t size = raw_size;
    std::string detail;
    instance_bytes plain;
    compression format = detect_compression(data, size);
    if (format != COMPRESSION_NONE) {
        if (!decompress(format, data, size, plain, &detail)) {
            require(!detail.empty() && plain.data == nullptr);
            return 0;
        }
        data = plain.data;
        size = plain.size;
    }
    if (declares_huge_counts(data, size)) return -1;
    parse_status status = parse_dimacs(F, data, size, &detail);
    if (status == PARSE_OK) {
        check_store();
        if (static_cast<int64_t>(F.num_vars) + F.num_clauses <= FULL_RUN_ENTRIES) {
            S.init();
            F.build_neighbor_relation();
            std::vector<int> listed(F.num_vars > 0 ? static_cast<size_t>(F.num_vars) + 1 : 1, 0);
            for (int v = 1; v <= F.num_vars; ++v) {
                require(F.var_neighbor_count[v] >= 0 && F.var_neighbor_count[v] < F.num_vars);
                for (int k = 0; k < F.var_neighbor_count[v]; ++k) {
                    int u = F.var_neighbor[v][k];
                    require(u >= 1 && u <= F.num_vars && u != v && listed[u] != v);
                    listed[u] = v;
                }
            }
        }
    } else {
        require(!detail.empty());
        require(F.num_vars == 0 && F.num_clauses == 0);
    }
    S.release();
    F.clear();

    // The same bytes as a WCNF file.
    if (!has_big_literal(reinterpret_cast<const char*>(data), size)) {
        detail.clear();
        status = parse_wcnf(F, reinterpret_cast<const char*>(data), size, &detail);
        if (status == PARSE_OK) {
            check_store();
            check_weighted_store();
            // The weighted start of a try: its cost and its weight bounds.
            if (static_cast<int64_t>(F.num_vars) + F.num_clauses <= FULL_RUN_ENTRIES) {
                S.init();
                int hard = 0;
                for (int i = 0; i < S.unsat_stack_fill_pointer; ++i) hard += F.clause_soft_weight[S.unsat_stack[i]] == HARD_CLAUSE;
                require(hard == S.hard_unsat_count && S.soft_unsat_cost >= 0);
                for (int c = 0; c < F.num_clauses; ++c) require(F.clause_weight_limit[c] >= 1);
                S.release();
            }
        } else {
            require(!detail.empty());
            require(F.num_vars == 0 && F.num_clauses == 0 && !F.formula_weighted && !F.has_soft_weights());
        }
        F.clear();
    }
    return 0;
}
