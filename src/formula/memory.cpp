#include "formula/memory.h"

#include <sys/mman.h>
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

namespace {

constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;

// n elements of size bytes, or the end of the process when that overflows;
// at least one byte, so that a null result always means no memory.
size_t checked_bytes(size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) out_of_memory();
    return n == 0 || size == 0 ? 1 : n * size;
}

}  // namespace

// The search reads its big tables at random: with 4 KB pages almost every
// access on a large instance also misses the TLB, and filling them costs a
// page fault per 4 KB. Big arrays therefore ask for 2 MB pages where the
// system grants them on request; the whole 2 MB pages inside the array are
// advised, so nothing outside it is affected.
void prefer_huge_pages(void* p, size_t bytes) {
    if (bytes < 2 * HUGE_PAGE) return;
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* checked_calloc(size_t n, size_t size) {
    void* p = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
    if (p == nullptr) out_of_memory();
    prefer_huge_pages(p, n * size);
    return p;
}

void* checked_malloc(size_t n, size_t size) {
    size_t bytes = checked_bytes(n, size);
    void* p = std::malloc(bytes);
    if (p == nullptr) out_of_memory();
    prefer_huge_pages(p, bytes);
    return p;
}

void* checked_realloc(void* p, size_t n, size_t size) {
    size_t bytes = checked_bytes(n, size);
    void* q = std::realloc(p, bytes);
    if (q == nullptr) out_of_memory();
    prefer_huge_pages(q, bytes);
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
