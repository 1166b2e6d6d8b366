#include "util/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

namespace minfalse {

namespace {
thread_local int throwing_scopes = 0;
}  // namespace

namespace {
uint64_t fault_countdown = 0;
bool fault_in_scope = false;
}  // namespace

void fail_allocation(uint64_t n, bool in_throwing_scope) {
    fault_countdown = n;
    fault_in_scope = in_throwing_scope;
}

bool injected_failure(bool table) {
    if (fault_countdown == 0 || (throwing_scopes > 0) != fault_in_scope) return false;
    if (!fault_in_scope && !table) return false;
    return --fault_countdown == 0;
}

out_of_memory_throws::out_of_memory_throws() { ++throwing_scopes; }
out_of_memory_throws::~out_of_memory_throws() { --throwing_scopes; }

namespace {

void* reserve = nullptr;
size_t reserve_bytes = 0;
bool memory_short = false;
// Per thread: a library's solves on several threads each set theirs (and
// never say them: they run inside out_of_memory_throws).
thread_local last_words_fn words = nullptr;
thread_local void* words_context = nullptr;
bool saying_last_words = false;

[[noreturn]] void say_last_words() {
    // Whatever stdio still holds goes out first, so that no line is cut.
    std::fflush(stdout);
    // Room the words themselves might want (stdio's own buffers): the
    // reserve, should it still be there, goes now.
    release_memory_reserve();
    int status = -1;
    if (words != nullptr && !saying_last_words) {
        saying_last_words = true;  // the words' own failure ends them here
        status = words(words_context);
        std::fflush(stdout);
    }
    if (status < 0) {
        status = 255;
        // The message bypasses stdio, which may want memory for its buffer.
        static const char MESSAGE[] = "c out of memory\n";
        ssize_t written = write(1, MESSAGE, sizeof MESSAGE - 1);
        (void)written;  // nothing more can be done about a failed write here
    }
    _exit(status);
}

}  // namespace

void out_of_memory() {
    if (throwing_scopes > 0) throw std::bad_alloc();
    say_last_words();
}

void allocation_failed() {
    if (throwing_scopes > 0) throw std::bad_alloc();
    if (reserve != nullptr && !saying_last_words) {
        release_memory_reserve();
        memory_short = true;
        return;
    }
    say_last_words();
}

bool hold_memory_reserve(size_t bytes) {
    if (reserve != nullptr) release_memory_reserve();
    reserve_bytes = bytes;
    return restore_memory_reserve();
}

bool restore_memory_reserve() {
    if (reserve != nullptr) return true;
    const size_t bytes = reserve_bytes;
    if (bytes == 0) return false;
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return false;
    reserve = m;
    return true;
}

void release_memory_reserve() {
    if (reserve == nullptr) return;
    munmap(reserve, reserve_bytes);
    reserve = nullptr;
}

bool take_memory_short() {
    const bool was = memory_short;
    memory_short = false;
    return was;
}

last_words_scope::last_words_scope(last_words_fn w, void* context)
    : previous_words_(words), previous_context_(words_context) {
    words = w;
    words_context = context;
}

last_words_scope::~last_words_scope() {
    words = previous_words_;
    words_context = previous_context_;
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
    void* p;
    while (injected_failure() || (p = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size)) == nullptr) allocation_failed();
    prefer_huge_pages(p, n * size);
    return p;
}

void* checked_malloc(size_t n, size_t size) {
    size_t bytes = checked_bytes(n, size);
    void* p;
    while (injected_failure() || (p = std::malloc(bytes)) == nullptr) allocation_failed();
    prefer_huge_pages(p, bytes);
    return p;
}

void* checked_realloc(void* p, size_t n, size_t size) {
    size_t bytes = checked_bytes(n, size);
    void* q;
    while (injected_failure() || (q = std::realloc(p, bytes)) == nullptr) allocation_failed();
    prefer_huge_pages(q, bytes);
    return q;
}

// Under AddressSanitizer every table comes from the heap, where the
// sanitizer sees its bounds (it cannot see into a mapping of our own); the
// header in front of a table and the part a shrunk table gave up are
// poisoned, so reaching before or past a table is caught as it was with
// plain calloc and realloc.
#if defined(__SANITIZE_ADDRESS__)
#define MINFALSE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MINFALSE_ASAN 1
#endif
#endif
#ifdef MINFALSE_ASAN
#include <malloc.h>
#include <sanitizer/asan_interface.h>
#endif

namespace {

#ifdef MINFALSE_ASAN
constexpr bool HEAP_TABLES_ONLY = true;
void poison_bytes(void* p, size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
void unpoison_bytes(void* p, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
// The whole heap block of a table, header and any part given up included.
void unpoison_block(void* block) { ASAN_UNPOISON_MEMORY_REGION(block, malloc_usable_size(block)); }
#else
constexpr bool HEAP_TABLES_ONLY = false;
void poison_bytes(void*, size_t) {}
void unpoison_bytes(void*, size_t) {}
void unpoison_block(void*) {}
#endif

// In front of every table, the 16 bytes just before it: the length of its
// own mapping and how far into the mapping the table starts; for a table
// from the heap, a length of 0 and the size of the table.
struct table_header {
    size_t mapping_length;
    size_t offset_or_size;
};

constexpr size_t PAGE = 4096;
constexpr size_t HEADER_ROOM = PAGE;  // the page in front of a mapped table

table_header* header_of(void* p) { return static_cast<table_header*>(p) - 1; }

table_header read_header(void* p) {
    unpoison_bytes(header_of(p), sizeof(table_header));
    table_header h = *header_of(p);
    poison_bytes(header_of(p), sizeof(table_header));
    return h;
}

void* write_header(void* table, table_header h) {
    unpoison_bytes(header_of(table), sizeof(table_header));
    *header_of(table) = h;
    poison_bytes(header_of(table), sizeof(table_header));
    return table;
}

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) & ~(unit - 1); }

// Length a mapped table of bytes bytes takes from its start: whole 2 MB
// pages when the last one is nearly full, else whole 4 KB pages.
size_t table_span(size_t bytes) {
    size_t huge = round_up(bytes, HUGE_PAGE);
    return huge - bytes <= bytes / 32 ? huge : round_up(bytes, PAGE);
}

// The advice covers the whole mapping, header page and all: a 2 MB page
// only ever fills a whole aligned 2 MB inside it (so the header page and a
// short tail keep 4 KB pages anyway), and advice on part of a mapping
// would split it in pieces that mremap cannot grow as one.
void advise_mapping(uintptr_t start, size_t length) {
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
}

void* heap_table(size_t bytes) {
    void* block;
    while (injected_failure() || (block = std::calloc(1, sizeof(table_header) + bytes)) == nullptr) allocation_failed();
    return write_header(static_cast<table_header*>(block) + 1, table_header{0, bytes});
}

}  // namespace

void* map_table_bytes(size_t bytes) {
    void* p;
    while (injected_failure() || (p = map_table_bytes_or_null(bytes)) == nullptr) allocation_failed();
    return p;
}

void* map_table_bytes_or_null(size_t bytes) {
    if (bytes < HUGE_PAGE || HEAP_TABLES_ONLY) return heap_table(bytes);
    if (bytes > SIZE_MAX / 2) return nullptr;
    size_t span = table_span(bytes);
    // Enough to find a 2 MB boundary with a page in front of it; the rest
    // is handed back at once.
    size_t reserve = HEADER_ROOM + HUGE_PAGE + span;
    void* m = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(m);
    uintptr_t table = (base + HEADER_ROOM + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t start = table - HEADER_ROOM;
    uintptr_t end = table + span;
    if (start > base) munmap(m, start - base);
    if (base + reserve > end) munmap(reinterpret_cast<void*>(end), base + reserve - end);
    advise_mapping(start, end - start);
    return write_header(reinterpret_cast<void*>(table), table_header{end - start, HEADER_ROOM});
}

void* resize_table_bytes(void* p, size_t bytes) {
    table_header h = read_header(p);
    if (h.mapping_length == 0) {
        if (bytes <= h.offset_or_size) {
            // In place; under the sanitizer the part given up is poisoned,
            // so that reaching past the new end is caught.
            poison_bytes(static_cast<char*>(p) + bytes, h.offset_or_size - bytes);
            return write_header(p, table_header{0, bytes});
        }
        if (bytes >= HUGE_PAGE && !HEAP_TABLES_ONLY) {
            void* q = map_table_bytes(bytes);
            std::memcpy(q, p, std::min(bytes, h.offset_or_size));
            release_table(p);
            return q;
        }
        unpoison_block(header_of(p));
        void* block;
        while (injected_failure() || (block = std::realloc(header_of(p), sizeof(table_header) + bytes)) == nullptr) allocation_failed();
        return write_header(static_cast<table_header*>(block) + 1, table_header{0, bytes});
    }
    if (bytes > SIZE_MAX / 2) out_of_memory();
    size_t offset = h.offset_or_size;
    char* start = static_cast<char*>(p) - offset;
    size_t length = offset + round_up(bytes, PAGE);
    if (length <= h.mapping_length) {
        // Shrinking in place: the pages past the new end go back.
        if (length < h.mapping_length) munmap(start + length, h.mapping_length - length);
    } else {
        void* m;
        while ((m = mremap(start, h.mapping_length, length, MREMAP_MAYMOVE)) == MAP_FAILED) allocation_failed();
        start = static_cast<char*>(m);
        advise_mapping(reinterpret_cast<uintptr_t>(start), length);
    }
    return write_header(start + offset, table_header{length, offset});
}

void release_table(void* p) {
    if (p == nullptr) return;
    table_header h = read_header(p);
    if (h.mapping_length == 0) {
        unpoison_block(header_of(p));
        std::free(header_of(p));
    } else {
        munmap(static_cast<char*>(p) - h.offset_or_size, h.mapping_length);
    }
}

namespace {
// Far more than a run ever has (one SAT side fails once); past them the
// object is simply dropped.
std::atomic<const void*> half_made[64];
std::atomic<unsigned> half_made_count{0};
}  // namespace

void keep_half_made(const void* object) {
    if (object == nullptr) return;
    const unsigned slot = half_made_count.fetch_add(1, std::memory_order_relaxed);
    if (slot < std::size(half_made)) half_made[slot].store(object, std::memory_order_relaxed);
}

void install_out_of_memory_handler() { std::set_new_handler(allocation_failed); }

}  // namespace minfalse
