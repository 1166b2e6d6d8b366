// Allocation of the run's tables, and what happens when memory runs out:
// never an abort. Inside the SAT solver the failure throws (it retires);
// elsewhere a reserve takes it, and with the reserve gone the run says its
// last words, the protocol's end from its best, or "c out of memory" and
// status 255 when it has none to give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace minfalse {

// An allocation failed and cannot be tried again (its size overflows, or a
// reader's library gave up): inside an out_of_memory_throws scope this
// throws std::bad_alloc; otherwise the run says its last words (below).
[[noreturn]] void out_of_memory();

// An allocation failed and may be tried again. Inside an
// out_of_memory_throws scope it throws std::bad_alloc. Otherwise, while the
// reserve is held, the reserve goes back to the system, memory_short() is
// raised and it returns, for the allocation to be tried once more: the run
// then gives up what it can spare (the SAT solver) at its next checkpoint.
// With no reserve left, the run says its last words.
void allocation_failed();

// Room held back for the run's own needs after an allocation failed
// outside the SAT solver (a try's tables, the closing block): address
// space mapped but never touched, so that it costs no memory until given
// back. Holding it again after it went is how the run recovers its margin
// once it has freed memory; false when the room cannot be had.
bool hold_memory_reserve(size_t bytes);
// Holds the reserve again at the size last asked for.
bool restore_memory_reserve();
void release_memory_reserve();
// An allocation failed and the reserve went to it since the last call.
bool take_memory_short();

// What the run writes when memory is gone for good: the protocol's end from
// the best it holds, with no allocation at all. The words return the exit
// status. With none set, "c out of memory" and status 255.
using last_words_fn = int (*)(void* context);
// Sets the run's last words while it lives; the one it replaced comes back
// at its end.
class last_words_scope {
public:
    last_words_scope(last_words_fn words, void* context);
    ~last_words_scope();
    last_words_scope(const last_words_scope&) = delete;
    last_words_scope& operator=(const last_words_scope&) = delete;

private:
    last_words_fn previous_words_;
    void* previous_context_;
};

// Inside a library the process belongs to the host: while one of these
// lives, running out of memory on this thread throws std::bad_alloc, for
// the library to report, instead of ending the process.
class out_of_memory_throws {
public:
    out_of_memory_throws();
    ~out_of_memory_throws();
    out_of_memory_throws(const out_of_memory_throws&) = delete;
    out_of_memory_throws& operator=(const out_of_memory_throws&) = delete;
};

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


template <typename T>
T* alloc_table(size_t n) {
    return static_cast<T*>(checked_calloc(n, sizeof(T)));
}

// Tables that are filled whole and read at random by the search or by the
// loading passes: each is mapped on its own and starts on a 2 MB boundary,
// so every whole 2 MB page of it can be a huge page (a table placed anywhere
// has a stretch of 4 KB pages, up to 1000 more page faults, at either end).
// The last 2 MB page takes a huge page too when at most a 32nd of the
// table would be left unused in it. Tables under 2 MB come from the heap.
// Zero-filled; never returns null; released only by release_table.
void* map_table_bytes(size_t bytes);
// The same, but null when the room cannot be had.
void* map_table_bytes_or_null(size_t bytes);
// Grows or shrinks a table of map_table_bytes to bytes, keeping what fits
// (a grown part holds anything). A table that grows may move; one that
// shrinks stays where it is (a mapped one hands back its pages past the new
// end).
void* resize_table_bytes(void* p, size_t bytes);
void release_table(void* p);

template <typename T>
T* map_table(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) out_of_memory();
    return static_cast<T*>(map_table_bytes(n * sizeof(T)));
}

template <typename T>
T* resize_table(T* p, size_t n) {
    if (n > SIZE_MAX / sizeof(T)) out_of_memory();
    return static_cast<T*>(resize_table_bytes(p, n * sizeof(T)));
}

// Tests: the nth allocation from now of one kind fails once, as if the
// system had refused it: those made inside out_of_memory_throws scopes (the
// SAT solver's, every one), or the run's tables outside them (those of this
// file: the reader's, the search's). n = 0 disarms. Every allocation of this
// file asks injected_failure(true); a test's operator new asks
// injected_failure(false).
void fail_allocation(uint64_t n, bool in_throwing_scope);
bool injected_failure(bool table = true);

// An object whose allocation failed halfway (a SAT solver, an engine) may be
// half made: it is never used again nor taken apart, only kept, here, with
// no allocation of its own (so that a leak check sees it held, not lost).
void keep_half_made(const void* object);

// Installs allocation_failed as the handler of failed operator new.
void install_out_of_memory_handler();

// Changes to a table far bigger than the cache, met at random, made DELAY
// changes after they are known: the caller asks for each change's target
// (a prefetch) as it passes the change in, and by the time the change comes
// back out the target has arrived, where making each change at once would
// wait on a miss every time. Changes come out in the order they went in,
// the drain included. The ring starts holding DELAY changes T{}, which the
// caller makes harmless (a scratch entry 0, reset afterwards).
template <typename T, uint32_t DELAY>
class delay_ring {
public:
    // Takes a change and hands back the one taken DELAY calls earlier.
    T swap(T change) {
        T& slot = due_[next_++ % DELAY];
        T out = slot;
        slot = change;
        return out;
    }
    // Hands back the changes still held, oldest first.
    template <typename F>
    void drain(F make) {
        for (uint32_t k = 0; k < DELAY; ++k) make(due_[next_++ % DELAY]);
    }

private:
    T due_[DELAY] = {};
    uint32_t next_ = 0;
};

}  // namespace minfalse
