// Allocation of the run's tables. Running out of memory is reported as a
// comment line and exit status 255, never as an abort.
#pragma once

#include <cstddef>

[[noreturn]] void out_of_memory();

// Zero-filled array of n elements of size bytes each; never returns null.
void* checked_calloc(size_t n, size_t size);

// Uninitialised array of n elements of size bytes each; never returns null.
void* checked_malloc(size_t n, size_t size);

// Resizes an array from checked_malloc/checked_calloc to n elements of size
// bytes each; never returns null.
void* checked_realloc(void* p, size_t n, size_t size);

// Asks for 2 MB pages for the whole 2 MB pages inside an array of bytes
// bytes, when it is big enough to gain from them (the checked allocations
// above already do).
void prefer_huge_pages(void* p, size_t bytes);

// What the process may hold: the machine's memory, or less when a resource
// limit on address space or data is set.
size_t memory_limit_bytes();

template <typename T>
T* alloc_table(size_t n) {
    return static_cast<T*>(checked_calloc(n, sizeof(T)));
}

// Installs out_of_memory as the handler of failed operator new.
void install_out_of_memory_handler();
