#include "formula/memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

void out_of_memory() {
    // Whatever stdio still holds goes out first, so that no line is cut.
    std::fputs("c out of memory\n", stdout);
    std::fflush(stdout);
    _exit(255);
}

void* checked_calloc(size_t n, size_t size) {
    void* p = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
    if (p == nullptr) out_of_memory();
    return p;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }
