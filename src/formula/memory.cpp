#include "formula/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <new>

void out_of_memory() {
    // Whatever stdio still holds goes out first, so that no line is cut; the
    // message itself bypasses stdio, which may want memory for its buffer.
    std::fflush(stdout);
    static const char MESSAGE[] = "c out of memory\n";
    ssize_t written = write(1, MESSAGE, sizeof MESSAGE - 1);
    (void)written;  // nothing more can be done about a failed write here
    _exit(255);
}

void* checked_calloc(size_t n, size_t size) {
    void* p = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
    if (p == nullptr) out_of_memory();
    return p;
}

void* checked_malloc(size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) out_of_memory();
    void* p = std::malloc(n == 0 || size == 0 ? 1 : n * size);
    if (p == nullptr) out_of_memory();
    return p;
}

void* checked_realloc(void* p, size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) out_of_memory();
    void* q = std::realloc(p, n == 0 || size == 0 ? 1 : n * size);
    if (q == nullptr) out_of_memory();
    return q;
}

size_t memory_limit_bytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    size_t limit = pages > 0 && page_size > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page_size) : SIZE_MAX;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit r;
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < limit)
            limit = static_cast<size_t>(r.rlim_cur);
    }
    return limit;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }
