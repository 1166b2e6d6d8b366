// Mapping or reading an instance file, and the SIGBUS guard of a mapping.
#include "formula/file_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "util/memory.h"

namespace minfalse {

void (*instance_mapped_hook)(const char* path) = nullptr;

namespace {

// The one mapping of a file watched for SIGBUS, and whether zeros have
// been mapped over part of it. The handler touches nothing else.
char* volatile guarded_begin = nullptr;
volatile size_t guarded_size = 0;
volatile sig_atomic_t guarded_shrank = 0;
struct sigaction bus_before;
// The mapped file (a descriptor of its own) and its state when mapped.
int guarded_fd = -1;
struct stat guarded_stat;

void on_bus(int signo, siginfo_t* info, void* context) {
    char* at = static_cast<char*>(info->si_addr);
    char* begin = guarded_begin;
    if (begin != nullptr && at >= begin && at < begin + guarded_size) {
        // The file ends before this page now: zeros from here to the end of
        // the mapping, and the faulting read is made again over them.
        uintptr_t page = reinterpret_cast<uintptr_t>(at) & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
        char* from = reinterpret_cast<char*>(page);
        size_t rest = static_cast<size_t>(begin + guarded_size - from);
        if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guarded_shrank = 1;
            return;
        }
    }
    // Not a read of the guarded file: the fault as it would be without us.
    if (bus_before.sa_flags & SA_SIGINFO) {
        if (bus_before.sa_sigaction != nullptr) return bus_before.sa_sigaction(signo, info, context);
    } else if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
        return bus_before.sa_handler(signo);
    }
    signal(SIGBUS, SIG_DFL);  // the read is made again and ends the process
}

bool guard(void* mapping, size_t size, int fd, const struct stat& st) {
    if (guarded_begin != nullptr) return false;  // one at a time
    guarded_fd = dup(fd);
    if (guarded_fd < 0) return false;
    guarded_stat = st;
    struct sigaction action = {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &bus_before) != 0) {
        close(guarded_fd);
        guarded_fd = -1;
        return false;
    }
    guarded_size = size;
    guarded_shrank = 0;
    guarded_begin = static_cast<char*>(mapping);
    return true;
}

void unguard() {
    guarded_begin = nullptr;
    guarded_size = 0;
    sigaction(SIGBUS, &bus_before, nullptr);
    close(guarded_fd);
    guarded_fd = -1;
}

bool guarded_file_changed() {
    if (guarded_shrank) return true;
    struct stat now;
    if (fstat(guarded_fd, &now) != 0) return true;
    return now.st_size != guarded_stat.st_size || now.st_mtim.tv_sec != guarded_stat.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != guarded_stat.st_mtim.tv_nsec;
}

}  // namespace

void instance_bytes::release() {
    if (guarded) unguard();
    if (mapping != nullptr) munmap(mapping, mapping_size);
    data = nullptr;
    size = 0;
    mapping = nullptr;
    mapping_size = 0;
    guarded = false;
}

void instance_bytes::take(instance_bytes& other) {
    release();
    data = other.data;
    size = other.size;
    mapping = other.mapping;
    mapping_size = other.mapping_size;
    guarded = other.guarded;
    other.data = nullptr;
    other.size = 0;
    other.mapping = nullptr;
    other.mapping_size = 0;
    other.guarded = false;
}

bool instance_bytes::changed() const { return guarded && guarded_file_changed(); }

growing_buffer::growing_buffer(size_t initial) {
    capacity = std::max<size_t>(initial, 1);
    void* m = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) out_of_memory();
    data = static_cast<char*>(m);
    prefer_huge_pages(data, capacity);
}

growing_buffer::~growing_buffer() {
    if (data != nullptr) munmap(data, capacity);
}

void growing_buffer::reserve_more() {
    if (used < capacity) return;
    if (capacity > SIZE_MAX / 2) out_of_memory();
    void* m = mremap(data, capacity, capacity * 2, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) out_of_memory();
    data = static_cast<char*>(m);
    capacity *= 2;
    prefer_huge_pages(data, capacity);
}

void growing_buffer::hand_over(instance_bytes& out) {
    out.release();
    out.mapping = data;
    out.mapping_size = capacity;
    out.data = data;
    out.size = used;
    data = nullptr;
}

// Returns 0 on success, else the errno of the failed read.
int read_file_bytes(const char* path, int fd, instance_bytes& bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Every byte is read once, in order: the whole file is mapped up
        // front, in one call, rather than by a page fault per 64 KB.
        void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (m != MAP_FAILED) {
            if (guard(m, static_cast<size_t>(st.st_size), fd, st)) {
                madvise(m, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
                bytes.mapping = m;
                bytes.mapping_size = static_cast<size_t>(st.st_size);
                bytes.data = static_cast<const char*>(m);
                bytes.size = bytes.mapping_size;
                bytes.guarded = true;
                if (instance_mapped_hook != nullptr) instance_mapped_hook(path);
                return 0;
            }
            munmap(m, static_cast<size_t>(st.st_size));  // read below instead
        }
    }
    growing_buffer buffer(size_t{1} << 20);
    for (;;) {
        buffer.reserve_more();
        ssize_t n = read(fd, buffer.data + buffer.used, buffer.room());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        buffer.used += static_cast<size_t>(n);
    }
    buffer.hand_over(bytes);
    return 0;
}

}  // namespace minfalse
