#include "portfolio/board.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "util/memory.h"

namespace minfalse {

namespace {

constexpr size_t ALIGN = 64;
// Rounds up to a multiple of 64: 1 and 64 give 64, 65 gives 128. Each slot therefore starts on a
// 64-byte boundary of the mapping.
size_t round_up(size_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; }
size_t header_bytes() { return round_up(sizeof(group_header)); }

}  // namespace

board::board(int searches, int vars)
    : searches_(searches), vars_(vars < 0 ? 0 : vars) {
    slot_bytes_ = round_up(sizeof(slot_header)) + round_up(static_cast<size_t>(vars_) + 1);
    bytes_ = header_bytes() + slot_bytes_ * static_cast<size_t>(searches_);
    region_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (region_ == MAP_FAILED) {
        region_ = nullptr;
        checked_malloc(SIZE_MAX / 2, 1);  // fails: the run ends as on any exhausted memory
    }
    group_ = new (region_) group_header();
    // group_header gives best_cost no initial value of its own; -1 means no cost yet.
    group_->best_cost.store(-1);
    for (int i = 0; i < searches_; ++i) new (&slot(i)) slot_header();
}

board::~board() {
    if (region_ != nullptr) munmap(region_, bytes_);
}

slot_header& board::slot(int search) const {
    char* base = static_cast<char*>(region_) + header_bytes() + slot_bytes_ * static_cast<size_t>(search);
    return *reinterpret_cast<slot_header*>(base);
}

uint8_t* board::values_of(int search) const {
    return reinterpret_cast<uint8_t*>(&slot(search)) + round_up(sizeof(slot_header));
}

// A sequence lock between one writer (the search) and one reader (the
// parent): the reader retries while the count is odd or has moved.
void board::save(int search, const int* values, const saved_stats& stats) const {
    slot_header& s = slot(search);
    // Makes the count odd, say 4 to 5, and the fence keeps the writes below from showing before
    // it. The closing add makes it 6, with release order so that a reader who sees 6 also sees the
    // data. Saves to one slot must not overlap.
    s.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    pack(values, vars_, values_of(search));
    s.saved = stats;
    s.sequence.fetch_add(1, std::memory_order_release);
}

void board::save_packed(int search, const uint8_t* values, const saved_stats& stats) const {
    slot_header& s = slot(search);
    s.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(values_of(search) + 1, values + 1, static_cast<size_t>(vars_));
    s.saved = stats;
    s.sequence.fetch_add(1, std::memory_order_release);
}

void board::pack(const int* values, int vars, uint8_t* out) {
    out[0] = 0;
    for (int v = 1; v <= vars; ++v) out[v] = static_cast<uint8_t>(values[v] != 0);
}

bool board::load(int search, int* values, saved_stats* stats) const {
    const slot_header& s = slot(search);
    const uint8_t* in = values_of(search);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint64_t before = s.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            usleep(100);  // a copy of a million variables takes about a millisecond
            continue;
        }
        saved_stats copy = s.saved;
        if (copy.cost < 0) {
            // No best saved, but its figures (the SAT solver's, the
            // memory's) are the closing block's all the same.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (s.sequence.load(std::memory_order_relaxed) != before) continue;
            *stats = copy;
            return false;
        }
        values[0] = 0;
        for (int v = 1; v <= vars_; ++v) values[v] = in[v];
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.sequence.load(std::memory_order_relaxed) == before) {
            *stats = copy;
            return true;
        }
    }
    return false;
}

}  // namespace minfalse
