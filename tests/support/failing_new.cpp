// The test binary's operator new and delete: the runtime's, but a new asks
// the allocator's fault seam first (util/memory.h), so that a test can make
// an allocation of the SAT solver itself fail where it stands; and the
// bytes they hold are counted, the meter of the memory budget's tests.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/memory_meter.h"
#include "util/memory.h"

namespace {

std::atomic<uint64_t> live_bytes{0};

void* allocate(size_t n) {
    for (;;) {
        void* p = minfalse::injected_failure(false) ? nullptr : std::malloc(n == 0 ? 1 : n);
        if (p != nullptr) {
            live_bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release(void* p) {
    if (p == nullptr) return;
    live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

uint64_t operator_new_live_bytes() { return live_bytes.load(std::memory_order_relaxed); }

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
