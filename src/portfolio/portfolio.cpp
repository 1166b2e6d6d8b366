#include "portfolio/portfolio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "portfolio/board.h"
#include "portfolio/writer.h"
#include "run/clock.h"
#include "run/output.h"
#include "run/stop.h"
#include "solve/channel.h"
#include "solve/member.h"

namespace minfalse {

namespace {

// A forked search's view of the group: the shared board, and the pipe to
// the parent. Notes are 16 bytes, below PIPE_BUF, so the writes of all the
// searches into the one pipe never interleave.
class fork_channel final : public group_channel {
public:
    // searches: the group's size; deterministic: it exchanges at fixed
    // points of work (--deterministic).
    fork_channel(const board& shared, int search, int searches, bool deterministic, int pipe_out)
        : board_(shared), search_(search), out_(pipe_out), searches_(searches), deterministic_(deterministic) {}

    int64_t group_best() override { return board_.group().best_cost.load(std::memory_order_relaxed); }
    bool second_phase() override { return board_.group().second_phase.load(std::memory_order_relaxed) != 0; }
    bool stop() override { return board_.group().stop.load(std::memory_order_relaxed) != 0; }
    bool take_save_request() override { return board_.slot(search_).save_request.exchange(0) != 0; }
    bool writer_is_local() const override { return false; }

    void tell(member_note note, int64_t cost) override {
        member_message m{search_, note, cost};
        // A full pipe blocks until the parent reads; a parent gone ends the
        // search (SIGPIPE, or the death signal).
        while (write(out_, &m, sizeof m) < 0 && errno == EINTR) {
        }
    }
    void save(const int* values, const saved_stats& stats) override { board_.save(search_, values, stats); }
    void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) override {
        slot_header& s = board_.slot(search_);
        s.best_cost.store(best_cost, std::memory_order_relaxed);
        s.flips.store(flips, std::memory_order_relaxed);
        s.cpu_ticks.store(cpu_ticks, std::memory_order_relaxed);
    }
    void finish(search_end how) override {
        board_.slot(search_).ended.store(static_cast<int>(how), std::memory_order_release);
        tell(member_note::finished, board_.slot(search_).saved.cost);
    }
    // The parent writes the answer from the board, as for any search that
    // ended; the child only leaves its best there.
    int last_words(const int* values, const saved_stats& stats) override {
        if (values != nullptr) save(values, stats);
        finish(search_end::memory);
        return 0;
    }

    bool exchanges() const override { return deterministic_; }

    bool exchange(uint64_t epoch, const epoch_state& mine, epoch_view& view,
                  const std::function<bool()>& stopped) override {
        slot_header& own = board_.slot(search_);
        own.epoch_states[epoch % 2] = mine;
        own.epochs.store(epoch, std::memory_order_release);
        // Every other search at this exchange or ended. The wait is short
        // beside the work between exchanges; a sleep of 50 microseconds
        // keeps the waiting process off the core the others need.
        for (int i = 0; i < searches_; ++i) {
            while (board_.slot(i).epochs.load(std::memory_order_acquire) < epoch) {
                if (stopped()) return false;
                struct timespec pause = {0, 50000};
                nanosleep(&pause, nullptr);
            }
        }
        // The same view in every search: a proof is told by its prover (an
        // infeasibility first, then the lowest proved cost), else the best
        // by the first search that has it.
        view = {};
        int infeasible_by = -1, proved_by = -1;
        for (int i = 0; i < searches_; ++i) {
            const epoch_state& st = state_at(i, epoch);
            if (st.proof == 2 && infeasible_by < 0) infeasible_by = i;
            if (st.proof == 1 && (proved_by < 0 || below(st.cost, state_at(proved_by, epoch).cost))) proved_by = i;
            if (below(st.cost, view.best)) {
                view.best = st.cost;
                view.holder = i;
            }
            if (st.lower > view.lower) view.lower = st.lower;
        }
        if (infeasible_by >= 0) {
            view.end = true;
            view.holder = infeasible_by;
        } else if (proved_by >= 0) {
            view.end = true;
            view.holder = proved_by;
            view.best = state_at(proved_by, epoch).cost;
        }
        if (view.best >= 0 && view.lower >= view.best) view.end = true;
        return true;
    }

    void exchange_end(const epoch_state& last) override {
        slot_header& own = board_.slot(search_);
        own.epoch_states[0] = last;
        own.epoch_states[1] = last;
        own.epochs.store(UINT64_MAX, std::memory_order_release);
    }

private:
    // Search i's state at exchange epoch (its last one, once it has ended).
    const epoch_state& state_at(int i, uint64_t epoch) const {
        const slot_header& s = board_.slot(i);
        const bool ended = s.epochs.load(std::memory_order_acquire) == UINT64_MAX;
        return s.epoch_states[ended ? 0 : epoch % 2];
    }

    const board& board_;
    int search_;
    int out_;
    const int searches_;
    const bool deterministic_;
};

// In a search, SIGTERM and SIGINT only ask for a stop, however many come:
// the parent decides when the group ends, and a search killed outright
// would lose its unsaved best. A search never outlives the parent: it gets
// SIGKILL when the parent dies.
void on_member_stop(int signo) { stop_signal = signo; }

[[noreturn]] void run_child(const run_settings& settings, const formula& f, const board& shared, int search, int searches,
                            int pipe_out, pid_t parent, cpu_clock clock, const struct tms& parent_at_fork) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // the parent died before the line above
    struct sigaction action = {};
    action.sa_handler = on_member_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Standard output belongs to the parent; the out-of-memory message of a
    // search would land in the middle of its lines.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    // The budget counts from the start of the run, as for a single search:
    // the parent's reading, then this process's own time.
    clock.continue_from_fork(parent_at_fork);
    fork_channel channel(shared, search, searches, settings.deterministic, pipe_out);
    run_member(settings, f, settings.seed + static_cast<uint32_t>(search), channel, clock, search);
    _exit(0);
}

double monotonic_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct member_process {
    pid_t pid = -1;
    int pidfd = -1;  // readable once the process has ended
    bool running = false;
    std::string ended = "not started";
};

class group_parent {
public:
    group_parent(const run_settings& settings, const formula& f, int searches)
        : settings_(settings),
          f_(f),
          searches_(searches),
          board_(searches, f.num_vars),
          members_(static_cast<size_t>(searches)),
          writer_(settings, f, board_, searches, [this](int i) { request_save(i); }) {}

    int run(const cpu_clock& clock) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            std::printf("c cannot start the searches: no pipe\n");
            std::fflush(stdout);
            return -1;
        }
        struct tms at_fork;
        read_process_times(&at_fork);
        allow_graceful_stop();  // from here on a signal stops the group
        std::fflush(stdout);    // nothing buffered may be written twice
        pid_t self = getpid();
        for (int i = 0; i < searches_; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                run_child(settings_, f_, board_, i, searches_, fds[1], self, clock, at_fork);
            }
            member_process& m = members_[static_cast<size_t>(i)];
            if (pid > 0) {
                m.pid = pid;
                m.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
                m.running = true;
                ++running_;
            }
        }
        close(fds[1]);
        in_ = fds[0];
        fcntl(in_, F_SETFL, O_NONBLOCK);
        watch();
        read_notes();  // whatever the last ones wrote before they ended
        close(in_);
        std::vector<std::string> ended;
        for (const member_process& m : members_) ended.push_back(m.ended);
        writer_.close(ended, stop_requested());
        return 0;
    }

private:
    void request_save(int search) { board_.slot(search).save_request.store(1); }

    // Until every search has ended: notes to the writer, stops, deaths.
    // The parent sleeps until a note comes, a search ends (its pidfd becomes
    // readable) or a signal cuts the wait short: it takes no core from the
    // searches while they search. The searches tell at most one new best per
    // block of flips, so a descent wakes it a few hundred times a second at
    // most. The timeout only bounds the wait where pidfds are missing and
    // the look at a closed standard output.
    void watch() {
        std::vector<struct pollfd> fds;
        while (running_ > 0) {
            fds.assign(1, {in_, POLLIN, 0});
            for (const member_process& m : members_)
                if (m.running && m.pidfd >= 0) fds.push_back({m.pidfd, POLLIN, 0});
            poll(fds.data(), fds.size(), stopping_ ? 20 : 1000);
            read_notes();
            // A deterministic group's searches end together at an exchange
            // on their own: a stop from here would fall where it may.
            if ((writer_.stop_wanted() && !settings_.deterministic) || stop_requested()) stop_all();
            reap();
            if (stopping_ && monotonic_seconds() > kill_at_) {
                for (member_process& m : members_)
                    if (m.running) kill(m.pid, SIGKILL);
            }
            stop_if_output_closed();
        }
    }

    void read_notes() {
        member_message batch[256];
        for (;;) {
            ssize_t got = read(in_, batch, sizeof batch);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                return;
            }
            for (ssize_t k = 0; k < got / static_cast<ssize_t>(sizeof batch[0]); ++k) writer_.note(batch[k]);
        }
    }

    void stop_all() {
        if (stopping_) return;
        stopping_ = true;
        kill_at_ = monotonic_seconds() + 0.6;  // a stopped search saves and ends within a few flips
        board_.group().stop.store(1);
        for (member_process& m : members_)
            if (m.running) kill(m.pid, SIGTERM);
    }

    void reap() {
        for (size_t i = 0; i < members_.size(); ++i) {
            member_process& m = members_[i];
            int status = 0;
            if (!m.running || waitpid(m.pid, &status, WNOHANG) != m.pid) continue;
            m.running = false;
            --running_;
            if (m.pidfd >= 0) ::close(m.pidfd);
            // A deterministic group's searches must not wait at an exchange
            // for one that died before it.
            board_.slot(static_cast<int>(i)).epochs.store(UINT64_MAX, std::memory_order_release);
            int ended = board_.slot(static_cast<int>(i)).ended.load(std::memory_order_acquire);
            char text[64];
            if (WIFSIGNALED(status)) {
                std::snprintf(text, sizeof text, "lost (signal %d)", WTERMSIG(status));
            } else if (WEXITSTATUS(status) != 0 || ended == 0) {
                std::snprintf(text, sizeof text, "lost (status %d)", WEXITSTATUS(status));
            } else {
                std::snprintf(text, sizeof text, "%s", end_name(ended));
            }
            m.ended = text;
        }
    }

    const run_settings& settings_;
    const formula& f_;
    int searches_;
    board board_;
    std::vector<member_process> members_;
    group_writer writer_;
    int in_ = -1;
    int running_ = 0;
    bool stopping_ = false;
    double kill_at_ = 0.0;
};

}  // namespace

int searches_for_jobs(int jobs) {
    if (jobs > 0) return jobs;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : static_cast<int>(online);
}

int run_portfolio(const run_settings& settings, const formula& f, const cpu_clock& clock) {
    group_parent group(settings, f, searches_for_jobs(settings.jobs));
    return group.run(clock);
}

}  // namespace minfalse
