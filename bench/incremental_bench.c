/* The cost of many small incremental solves through the library against
 * re-running the program on the grown formula each time.
 *
 *   minfalse_incremental_bench SOLVES VARS SEED PROGRAM [PROGRAM_SOLVES]
 *
 * A weighted formula over VARS variables (variable v true costs 1 + v % 7)
 * grows by one random hard clause of three literals before each of SOLVES
 * solves through IPAMIR. Then the first PROGRAM_SOLVES (default: all) of the
 * same formulas are written as WCNF files and solved by PROGRAM (the
 * minfalse binary), one process each. Prints per side the solves, the CPU
 * seconds (this process's, or the children's) and the wall seconds, the
 * statuses, and whether the costs of the common solves agree. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include "minfalse/ipamir.h"

static uint64_t state;
static uint32_t next_random(void) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (uint32_t)(state >> 33);
}

static double wall_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double cpu_of(int who) {
    struct rusage u;
    getrusage(who, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s SOLVES VARS SEED PROGRAM [PROGRAM_SOLVES]\n", argv[0]);
        return 2;
    }
    int solves = atoi(argv[1]), vars = atoi(argv[2]);
    state = strtoull(argv[3], NULL, 10);
    const char* program = argv[4];
    int program_solves = argc > 5 ? atoi(argv[5]) : solves;
    int* clauses = malloc(sizeof(int) * 3 * (size_t)solves);
    uint64_t* costs = malloc(sizeof(uint64_t) * (size_t)solves);
    for (int i = 0; i < 3 * solves; ++i) {
        int v = 1 + (int)(next_random() % (uint32_t)vars);
        clauses[i] = next_random() % 2 ? v : -v;
    }

    int count[5] = {0};
    void* s = ipamir_init();
    for (int v = 1; v <= vars; ++v) ipamir_add_soft_lit(s, v, (uint64_t)(1 + v % 7));
    double wall = wall_now(), cpu = cpu_of(RUSAGE_SELF), common_cpu = 0;
    for (int i = 0; i < solves; ++i) {
        if (i == program_solves) common_cpu = cpu_of(RUSAGE_SELF) - cpu;
        for (int k = 0; k < 3; ++k) ipamir_add_hard(s, clauses[3 * i + k]);
        ipamir_add_hard(s, 0);
        int status = ipamir_solve(s);
        count[status / 10]++;
        costs[i] = status == 10 || status == 30 ? ipamir_val_obj(s) : UINT64_MAX;
    }
    double all_cpu = cpu_of(RUSAGE_SELF) - cpu;
    if (program_solves >= solves) common_cpu = all_cpu;
    printf("library: %d solves, cpu %.3f s (the first %d: %.3f s), wall %.3f s, status 0/10/20/30/40: %d/%d/%d/%d/%d\n",
           solves, all_cpu, program_solves, common_cpu, wall_now() - wall, count[0], count[1], count[2], count[3],
           count[4]);
    ipamir_release(s);

    char path[] = "/tmp/minfalse_incremental_XXXXXX.wcnf";
    int fd = mkstemps(path, 5);
    if (fd < 0) return 1;
    memset(count, 0, sizeof count);
    int disagree = 0;
    wall = wall_now();
    cpu = cpu_of(RUSAGE_CHILDREN);
    for (int i = 0; i < program_solves; ++i) {
        FILE* f = fopen(path, "w");
        for (int v = 1; v <= vars; ++v) fprintf(f, "%d -%d 0\n", 1 + v % 7, v);
        for (int j = 0; j <= i; ++j) fprintf(f, "h %d %d %d 0\n", clauses[3 * j], clauses[3 * j + 1], clauses[3 * j + 2]);
        fclose(f);
        char command[4096];
        snprintf(command, sizeof command, "'%s' '%s'", program, path);
        FILE* out = popen(command, "r");
        char line[1 << 16];
        uint64_t cost = UINT64_MAX;
        int status = 0;
        while (fgets(line, sizeof line, out) != NULL) {
            if (line[0] == 'o') cost = strtoull(line + 2, NULL, 10);
            if (strncmp(line, "s OPTIMUM", 9) == 0) status = 30;
            if (strncmp(line, "s SATISFIABLE", 13) == 0) status = 10;
            if (strncmp(line, "s UNSATISFIABLE", 15) == 0) status = 20;
        }
        pclose(out);
        count[status / 10]++;
        if ((status == 10 || status == 30 ? cost : UINT64_MAX) != costs[i]) ++disagree;
    }
    printf("program: %d solves, cpu %.3f s, wall %.3f s, status 0/10/20/30/40: %d/%d/%d/%d/%d; costs disagree: %d\n",
           program_solves, cpu_of(RUSAGE_CHILDREN) - cpu, wall_now() - wall, count[0], count[1], count[2], count[3],
           count[4], disagree);
    remove(path);
    free(clauses);
    free(costs);
    return 0;
}
