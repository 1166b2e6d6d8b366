/*
 * Works out how much memory a run may use and measures what it holds. Readings go through
 * address_space_bytes(), which asks the scripted meter when one is set and /proc otherwise.
 * record_memory_at_start() has to run before budget_reading(false), since it stores the part that
 * reading subtracts. For a limit 0 means none, and a /proc reading that fails also comes back as
 * 0.
 */
#include "run/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace minfalse {

namespace {

constexpr uint64_t MB = uint64_t{1} << 20;

// A cgroup's limit from one of its files: a number of bytes, or "max" (v2)
// or a number near 2^63 (v1) for none.
uint64_t cgroup_limit(const char* path) {
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return 0;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, in) != nullptr;
    std::fclose(in);
    if (!read || std::strncmp(text, "max", 3) == 0) return 0;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    // Without any digits end stays at text. A number of 2^62 or more counts as no limit, which
    // takes in v1's value near 2^63.
    if (end == text || bytes >= (uint64_t{1} << 62)) return 0;
    return bytes;
}

// Reads a field of /proc/self/status ("VmPeak:"), in bytes, 0 when absent;
// with system calls alone, as the closing block may be written when memory
// is gone.
uint64_t status_field(const char* name) {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[8192];
    size_t used = 0;
    // One read may return less than asked, so this goes on until end of file, an error or a full
    // buffer, with a byte kept for the terminator strstr needs.
    for (ssize_t n; used + 1 < sizeof text && (n = read(fd, text + used, sizeof text - 1 - used)) > 0;)
        used += static_cast<size_t>(n);
    close(fd);
    text[used] = '\0';
    const char* at = std::strstr(text, name);
    // strtoull skips the blanks after the name and stops at the unit. The kernel counts in kB, so
    // 2048 becomes 2097152 bytes.
    return at == nullptr ? 0 : std::strtoull(at + std::strlen(name), nullptr, 10) * 1024;
}

// The address space and the resident memory from /proc/self/statm, read
// with system calls alone: the meter is read while memory may be short.
uint64_t own_address_space(uint64_t* resident = nullptr) {
    static const long page = sysconf(_SC_PAGESIZE);
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    const uint64_t size = std::strtoull(text, &end, 10) * static_cast<uint64_t>(page);
    // end stands just past the first number, so this parses the second one, the resident pages.
    if (resident != nullptr) *resident = std::strtoull(end, nullptr, 10) * static_cast<uint64_t>(page);
    return size;
}

memory_meter meter = nullptr;
uint64_t scripted_peak = 0;
uint64_t at_start = 0;
uint64_t unresident_at_start = 0;

}  // namespace

uint64_t memory_budget_bytes(bool option_given, uint64_t option_mb, bool* address_space, bool* shared) {
    *address_space = false;
    *shared = false;
    // The option wins even when it is 0, which then means no budget whatever limits the system
    // sets.
    if (option_given) return option_mb * MB;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        *address_space = true;
        return limit.rlim_cur;
    }
    uint64_t bytes = cgroup_limit("/sys/fs/cgroup/memory.max");
    if (bytes == 0) bytes = cgroup_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes");
    *shared = bytes != 0;
    return bytes;
}

uint64_t address_space_bytes() {
    if (meter == nullptr) return own_address_space();
    const uint64_t bytes = meter();
    // A scripted peak is only as high as the readings taken through here.
    if (bytes > scripted_peak) scripted_peak = bytes;
    return bytes;
}

void set_memory_meter(memory_meter m) {
    meter = m;
    scripted_peak = 0;
}

uint64_t peak_address_space_bytes() { return meter != nullptr ? scripted_peak : status_field("VmPeak:"); }

void record_memory_at_start() {
    uint64_t resident = 0;
    at_start = meter != nullptr ? address_space_bytes() : own_address_space(&resident);
    // 100 MB mapped with 30 MB resident gives 70 MB, so a later reading of 150 MB counts as 80 MB.
    // The test on resident keeps the unsigned difference from wrapping.
    unresident_at_start = meter != nullptr || resident > at_start ? 0 : at_start - resident;
}

uint64_t budget_reading(bool address_space) {
    const uint64_t bytes = address_space_bytes();
    if (address_space) return bytes;
    // Memory unmapped since the start can bring the reading below the recorded part; the result is
    // then 0, not a huge wrapped number.
    return bytes > unresident_at_start ? bytes - unresident_at_start : 0;
}
uint64_t memory_at_start() { return at_start; }

void print_memory_figures(int search, const memory_figures& f) {
    if (!f.set) return;
    auto mb = [](uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(MB); };
    if (search < 0)
        std::printf("c memory: ");
    else
        std::printf("c search %d memory: ", search + 1);
    std::printf("peak = %.1f MB, formula = %.1f MB, walk = %.1f MB, SAT solver = %.1f MB, engine = %.1f MB",
                mb(f.peak), mb(f.formula), mb(f.walk), mb(f.sat), mb(f.engine));
    if (f.budget != 0)
        std::printf(", budget = %.1f MB (%s)", mb(f.budget), f.budget_address_space ? "address space" : "resident");
    if (f.sat_stopped) std::printf(", SAT solver stopped for memory");
    std::printf("\n");
}

}  // namespace minfalse
