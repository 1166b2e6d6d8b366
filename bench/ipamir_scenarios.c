/* Incremental scenarios written against the IPAMIR functions alone, so that
 * the same file links to any IPAMIR library (bench/ipamir_peers.sh builds it
 * against minfalse's and, given its folder, UWrMaxSat's):
 *
 *   ipamir_scenarios SCENARIO SIZE SOLVES SEED
 *
 *   grow     SIZE variables, each true costs 1 + v % 7; a random 3-SAT hard
 *            part of SIZE / 2 clauses, then one more random hard clause
 *            before each solve
 *   weights  SIZE variables, 4 SIZE random hard clauses of three literals
 *            that a hidden assignment satisfies, soft literals of weight 1
 *            to 9; five soft weights changed (up or down) before each solve
 *   assume   SIZE variables as in grow (no growth); three random
 *            assumptions before each solve
 *   large    SIZE variables, 3 SIZE random hard clauses of three literals
 *            that a hidden assignment satisfies, soft literals on the
 *            first 60 variables only (weight 1 + v % 7), 90 random hard
 *            clauses "a or b" among them (a weighted vertex cover); one
 *            more random hard clause of three before each solve after the
 *            first: what a solve costs when little changed in a large
 *            formula
 *   file     a WCNF file (SIZE is its path; either format): a soft clause
 *            of one literal is that literal's negation as a soft literal
 *            (weights of one literal added up), a longer one gets a fresh
 *            variable b, the hard clause "clause or b" and the soft
 *            literal b; three random assumptions on the file's variables
 *            before each solve
 *
 * Every model is checked (the hard clauses, the assumptions, the objective
 * recounted from the soft literals; SHOW_SOLVES=1 lists each solve's status
 * and cost on standard error). Prints the CPU seconds of the first
 * solve and of all, the statuses, and a checksum of the objectives, which
 * two libraries that prove the same optima share. */
#define _POSIX_C_SOURCE 200809L /* getline */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "ipamir.h"

static uint64_t state;
static uint32_t next_random(void) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (uint32_t)(state >> 33);
}
static int random_lit(int vars) {
    int v = 1 + (int)(next_random() % (uint32_t)vars);
    return next_random() % 2 ? v : -v;
}

static double cpu_now(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec / 1e6;
}

/* The formula as the bench knows it, for the checks. */
static int* hard;
static size_t hard_size, hard_cap;
static uint64_t* weight;     /* of variable v's positive literal */
static uint64_t* weight_neg; /* of its negative literal (file only) */

static void add_hard(void* s, const int* lits, int n) {
    for (int i = 0; i < n; ++i) {
        ipamir_add_hard(s, lits[i]);
        if (hard_size + 2 > hard_cap) hard = realloc(hard, sizeof(int) * (hard_cap = 2 * hard_cap + 64));
        hard[hard_size++] = lits[i];
    }
    ipamir_add_hard(s, 0);
    hard[hard_size++] = 0;
}

/* 1 when the solver's model holds every hard clause and assumption and
 * costs what it says. */
static int model_ok(void* s, int vars, const int* assumed, int n_assumed) {
    char* value = malloc((size_t)vars + 1);
    int unknown = 0;
    for (int v = 1; v <= vars; ++v) {
        int32_t got = ipamir_val_lit(s, v);
        value[v] = got > 0;
        unknown += got == 0;
    }
    int hard_ok = 1, assumed_ok = 1, satisfied = 0;
    for (size_t i = 0; i < hard_size; ++i) {
        int lit = hard[i];
        if (lit == 0) {
            if (!satisfied) hard_ok = 0;
            satisfied = 0;
        } else if (value[abs(lit)] == (lit > 0)) {
            satisfied = 1;
        }
    }
    for (int i = 0; i < n_assumed; ++i)
        if (value[abs(assumed[i])] != (assumed[i] > 0)) assumed_ok = 0;
    uint64_t cost = 0;
    for (int v = 1; v <= vars; ++v) cost += value[v] ? weight[v] : weight_neg[v];
    int ok = hard_ok && assumed_ok && cost == ipamir_val_obj(s);
    if (!ok && getenv("SHOW_WRONG"))
        fprintf(stderr, "wrong model: hard clauses %s, assumptions %s, cost %llu against %llu, %d values 0\n",
                hard_ok ? "hold" : "broken", assumed_ok ? "hold" : "broken", (unsigned long long)cost,
                (unsigned long long)ipamir_val_obj(s), unknown);
    free(value);
    return ok;
}

/* A random clause of three literals; one that hidden (when given) falsifies
 * has its first literal turned. */
static void add_random_clause(void* s, int vars, const char* hidden) {
    int clause[3], holds = 0;
    for (int k = 0; k < 3; ++k) {
        clause[k] = random_lit(vars);
        if (hidden) holds |= hidden[abs(clause[k])] == (clause[k] > 0);
    }
    if (hidden && !holds) clause[0] = -clause[0];
    add_hard(s, clause, 3);
}

/* One clause line of a WCNF file: whether it is hard, its weight, and its
 * literals into *lits (grown as needed); -1 for a line that is not one. */
static int clause_line(char* line, long long top, int* hard, long long* w, int** lits, size_t* cap) {
    if (line[0] == 'c' || line[0] == 'p' || line[0] == '\n' || line[0] == '\0') return -1;
    char* p = line;
    *hard = *p == 'h';
    if (*hard) ++p;
    *w = *hard ? 0 : strtoll(p, &p, 10);
    if (top > 0 && *w >= top) *hard = 1;
    int n = 0, lit;
    while ((lit = (int)strtol(p, &p, 10)) != 0) {
        if ((size_t)n + 2 > *cap) *lits = realloc(*lits, sizeof(int) * (*cap = 2 * *cap + 16));
        (*lits)[n++] = lit;
    }
    return n;
}

/* Reads a WCNF file into s as above; returns the file's variables (the
 * fresh ones follow them up to *all), or -1. */
static int load_wcnf(void* s, const char* path, int* all) {
    FILE* in = fopen(path, "r");
    if (!in) return -1;
    /* Two passes: the variables first, then the clauses. */
    int file_vars = 0, softs = 0, hard, n;
    long long top = -1, w;
    char* line = NULL;
    size_t line_cap = 0, cap = 0;
    int* clause = NULL;
    while (getline(&line, &line_cap, in) > 0) {
        if (line[0] == 'p') sscanf(line, "p wcnf %*d %*d %lld", &top);
        if ((n = clause_line(line, top, &hard, &w, &clause, &cap)) < 0) continue;
        for (int k = 0; k < n; ++k)
            if (abs(clause[k]) > file_vars) file_vars = abs(clause[k]);
        if (!hard && n > 1) ++softs;
    }
    *all = file_vars + softs;
    weight = calloc((size_t)*all + 1, sizeof *weight);
    weight_neg = calloc((size_t)*all + 1, sizeof *weight_neg);
    rewind(in);
    int next = file_vars;
    while (getline(&line, &line_cap, in) > 0) {
        if ((n = clause_line(line, top, &hard, &w, &clause, &cap)) < 0) continue;
        if (hard) {
            add_hard(s, clause, n);
        } else if (w > 0 && n == 1) {
            /* The clause l is broken where -l holds. */
            if (clause[0] > 0) weight_neg[clause[0]] += (uint64_t)w;
            else weight[-clause[0]] += (uint64_t)w;
        } else if (w > 0 && n > 1) {
            clause[n] = ++next;
            add_hard(s, clause, n + 1);
            weight[next] += (uint64_t)w;
        }
    }
    free(clause);
    free(line);
    fclose(in);
    for (int v = 1; v <= *all; ++v) {
        if (weight[v]) ipamir_add_soft_lit(s, v, weight[v]);
        if (weight_neg[v]) ipamir_add_soft_lit(s, -v, weight_neg[v]);
    }
    return file_vars;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s grow|weights|assume|large SIZE SOLVES SEED, or file PATH SOLVES SEED\n", argv[0]);
        return 2;
    }
    const char* scenario = argv[1];
    int vars = atoi(argv[2]), solves = atoi(argv[3]);
    state = strtoull(argv[4], NULL, 10);
    int weights = strcmp(scenario, "weights") == 0;
    int large = strcmp(scenario, "large") == 0;
    int from_file = strcmp(scenario, "file") == 0;
    void* s = ipamir_init();
    int assume_vars = vars;
    if (from_file) {
        assume_vars = load_wcnf(s, argv[2], &vars);
        if (assume_vars < 0) {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
    } else {
        weight = calloc((size_t)vars + 1, sizeof *weight);
        weight_neg = calloc((size_t)vars + 1, sizeof *weight_neg);
    }
    for (int v = 1; v <= vars && !from_file && (!large || v <= 60); ++v) {
        weight[v] = weights ? 1 + next_random() % 9 : (uint64_t)(1 + v % 7);
        ipamir_add_soft_lit(s, v, weight[v]);
    }
    int planted = weights || large;
    int base = from_file ? 0 : weights ? 4 * vars : large ? 3 * vars : vars / 2;
    /* The hard part of weights and large is satisfied by a hidden assignment
     * (a clause it falsifies has one literal turned), so that every solve
     * has an optimum to prove. */
    char* hidden = malloc((size_t)vars + 1);
    for (int v = 1; v <= vars; ++v) hidden[v] = (char)(next_random() % 2);
    for (int i = 0; i < base; ++i) add_random_clause(s, vars, planted ? hidden : NULL);
    for (int i = 0; large && i < 90; ++i) {
        int edge[2] = {1 + (int)(next_random() % 60), 1 + (int)(next_random() % 60)};
        add_hard(s, edge, 2);
    }
    int count[5] = {0}, wrong = 0;
    uint64_t checksum = 0;
    double start = cpu_now(), first = 0;
    for (int i = 0; i < solves; ++i) {
        int assumed[3], n_assumed = 0;
        if (strcmp(scenario, "grow") == 0) {
            int clause[3];
            for (int k = 0; k < 3; ++k) clause[k] = random_lit(vars);
            add_hard(s, clause, 3);
        } else if (weights) {
            for (int k = 0; k < 5; ++k) {
                int v = 1 + (int)(next_random() % (uint32_t)vars);
                weight[v] = 1 + next_random() % 9;
                ipamir_add_soft_lit(s, v, weight[v]);
            }
        } else if (large) {
            if (i > 0) add_random_clause(s, vars, hidden);
        } else {
            for (int k = 0; k < 3; ++k) ipamir_assume(s, assumed[n_assumed++] = random_lit(assume_vars));
        }
        int status = ipamir_solve(s);
        if (i == 0) first = cpu_now() - start;
        if (status < 0 || status > 40) status = 40;
        count[status / 10]++;
        if (getenv("SHOW_SOLVES"))
            fprintf(stderr, "solve %d: %d %llu\n", i, status,
                    status == 10 || status == 30 ? (unsigned long long)ipamir_val_obj(s) : 0ULL);
        if (status == 10 || status == 30) {
            if (!model_ok(s, vars, assumed, n_assumed)) ++wrong;
            if (status == 30) checksum = checksum * 1000003 + ipamir_val_obj(s);
        } else if (status == 20) {
            checksum = checksum * 1000003 + 7;
        }
    }
    double total = cpu_now() - start;
    printf("%s %s %d %d: cpu %.3f s (first solve %.3f s, later ones %.4f s each), status 0/10/20/30/40: %d/%d/%d/%d/%d, wrong models %d, "
           "checksum of proved answers %llu\n",
           ipamir_signature(), from_file ? argv[2] : scenario, vars, solves, total, first, solves > 1 ? (total - first) / (solves - 1) : 0.0,
           count[0], count[1], count[2],
           count[3], count[4], wrong, (unsigned long long)checksum);
    ipamir_release(s);
    free(hard);
    free(weight);
    free(weight_neg);
    free(hidden);
    return wrong != 0;
}
