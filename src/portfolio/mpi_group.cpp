#include "portfolio/mpi_group.h"

#include <mpi.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "portfolio/board.h"
#include "portfolio/local_writer.h"
#include "portfolio/writer.h"
#include "run/stop.h"
#include "solve/member.h"

namespace minfalse {

namespace {

enum tag : int {
    TAG_NOTE = 1,          // a member_message, rank r to 0
    TAG_SAVE = 2,          // saved_stats then one byte per variable, r to 0
    TAG_FINISH = 3,        // a finish_message, r to 0
    TAG_CONTROL = 4,       // a control_message, 0 to r
    TAG_SAVE_REQUEST = 5,  // an int, 0 to r
};

struct finish_message {
    int32_t ended;
    int32_t unused;
    int64_t best_cost;
    uint64_t flips;
    int64_t cpu_ticks;
};

struct control_message {
    int64_t group_best;
    int32_t second_phase;
    int32_t stop;
};

void pause_briefly() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// Sends that never make the sender wait: each message is copied into a
// buffer of its own and handed to MPI_Isend; the buffers are given back as
// the sends complete (looked at every checkpoint). An assignment above the
// transport's eager limit completes only once rank 0 takes it in, at one of
// its checkpoints: the search goes on meanwhile. Messages from one rank
// to another are matched in the order they were sent, so rank 0 still sees
// a save before the note that refers to it.
class send_queue {
public:
    void post(int to, int tag, const void* data, size_t bytes) {
        pending& p = sends_.emplace_back();
        p.buffer.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        MPI_Isend(p.buffer.data(), static_cast<int>(bytes), MPI_BYTE, to, tag, MPI_COMM_WORLD, &p.request);
    }
    // Forgets the sends that completed; never waits.
    void reap() {
        for (size_t i = 0; i < sends_.size();) {
            int done = 0;
            MPI_Test(&sends_[i].request, &done, MPI_STATUS_IGNORE);
            if (done) {
                sends_[i] = std::move(sends_.back());
                sends_.pop_back();
            } else {
                ++i;
            }
        }
    }
    // At the end of the search: every message must arrive.
    void wait_all() {
        for (pending& p : sends_) MPI_Wait(&p.request, MPI_STATUS_IGNORE);
        sends_.clear();
    }

private:
    struct pending {
        std::vector<uint8_t> buffer;
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::vector<pending> sends_;
};

// A rank other than 0: its notes and saves go to rank 0.
class remote_channel final : public group_channel {
public:
    remote_channel(int rank, int vars)
        : rank_(rank), vars_(vars), packed_(sizeof(saved_stats) + static_cast<size_t>(vars) + 1) {}

    ~remote_channel() { sends_.wait_all(); }

    void refresh() override {
        sends_.reap();
        for (;;) {
            int arrived = 0;
            MPI_Status status;
            MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
            if (!arrived) return;
            if (status.MPI_TAG == TAG_CONTROL) {
                control_message c;
                MPI_Recv(&c, sizeof c, MPI_BYTE, 0, TAG_CONTROL, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                control_ = c;
            } else {
                int unused;
                MPI_Recv(&unused, 1, MPI_INT, 0, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                if (status.MPI_TAG == TAG_SAVE_REQUEST) save_requested_ = true;
            }
        }
    }
    int64_t group_best() override { return control_.group_best; }
    bool second_phase() override { return control_.second_phase != 0; }
    bool stop() override { return control_.stop != 0; }
    bool take_save_request() override {
        bool requested = save_requested_;
        save_requested_ = false;
        return requested;
    }
    bool writer_is_local() const override { return false; }

    void tell(member_note note, int64_t cost) override {
        member_message m{rank_, note, cost};
        sends_.post(0, TAG_NOTE, &m, sizeof m);
    }
    void save(const int* values, const saved_stats& stats) override {
        std::memcpy(packed_.data(), &stats, sizeof stats);
        board::pack(values, vars_, packed_.data() + sizeof stats);
        sends_.post(0, TAG_SAVE, packed_.data(), packed_.size());
    }
    void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) override {
        finish_.best_cost = best_cost;
        finish_.flips = flips;
        finish_.cpu_ticks = cpu_ticks;
    }
    void finish(search_end how) override {
        finish_.ended = static_cast<int32_t>(how);
        sends_.post(0, TAG_FINISH, &finish_, sizeof finish_);
        sends_.wait_all();
    }

private:
    int rank_;
    int vars_;
    std::vector<uint8_t> packed_;
    send_queue sends_;
    bool save_requested_ = false;
    control_message control_{-1, 0, 0};
    finish_message finish_{};
};

// Rank 0: its own search writes into the board and the writer directly;
// at each of its checkpoints, and after its search has ended, it takes in
// what the other ranks sent and tells them what changed.
class rank0_channel final : public local_writer_channel {
public:
    rank0_channel(const run_settings& settings, const formula& f, int ranks)
        : local_writer_channel(settings, f, ranks, [this](int r) { request_save(r); }, false),
          ranks_(ranks),
          buffer_(sizeof(saved_stats) + static_cast<size_t>(f.num_vars) + 1) {}

    void refresh() override {
        take_messages();
        if (stop_requested() || writer_.stop_wanted()) board_.group().stop.store(1);
        send_control();
        sends_.reap();
        local_writer_channel::refresh();
    }
    void finish(search_end how) override {
        --running_;
        local_writer_channel::finish(how);
    }

    // After this rank's search: serves the others until every one ended,
    // then writes the closing block.
    void close_group() {
        while (running_ > 0) {
            refresh();
            pause_briefly();
        }
        sends_.wait_all();
        close(stop_requested());
    }

private:
    void record_progress(int r, int64_t best_cost, uint64_t flips, int64_t cpu_ticks) {
        slot_header& s = board_.slot(r);
        s.best_cost.store(best_cost);
        s.flips.store(flips);
        s.cpu_ticks.store(cpu_ticks);
    }

    void request_save(int r) {
        int nothing = 0;
        sends_.post(r, TAG_SAVE_REQUEST, &nothing, sizeof nothing);
    }

    // Messages from one rank are taken in the order it sent them, so a save
    // always comes before the note that refers to it.
    void take_messages() {
        for (;;) {
            int arrived = 0;
            MPI_Status status;
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
            if (!arrived) return;
            int from = status.MPI_SOURCE;
            if (status.MPI_TAG == TAG_NOTE) {
                member_message m;
                MPI_Recv(&m, sizeof m, MPI_BYTE, from, TAG_NOTE, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                m.search = from;
                writer_.note(m);
            } else if (status.MPI_TAG == TAG_SAVE) {
                MPI_Recv(buffer_.data(), static_cast<int>(buffer_.size()), MPI_BYTE, from, TAG_SAVE, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE);
                saved_stats stats;
                std::memcpy(&stats, buffer_.data(), sizeof stats);
                board_.save_packed(from, buffer_.data() + sizeof stats, stats);
            } else if (status.MPI_TAG == TAG_FINISH) {
                finish_message f;
                MPI_Recv(&f, sizeof f, MPI_BYTE, from, TAG_FINISH, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                record_progress(from, f.best_cost, f.flips, f.cpu_ticks);
                ended_[static_cast<size_t>(from)] = end_name(f.ended);
                --running_;
                writer_.note({from, member_note::finished, board_.slot(from).saved.cost});
            } else {
                int unused;
                MPI_Recv(&unused, 1, MPI_INT, from, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            }
        }
    }

    // Only what changed, and only to ranks still searching.
    void send_control() {
        control_message now{group_best(), second_phase() ? 1 : 0, stop() ? 1 : 0};
        if (now.group_best == sent_.group_best && now.second_phase == sent_.second_phase && now.stop == sent_.stop)
            return;
        sent_ = now;
        for (int r = 1; r < ranks_; ++r)
            if (ended_[static_cast<size_t>(r)] == "lost") sends_.post(r, TAG_CONTROL, &now, sizeof now);
    }

    int ranks_;
    std::vector<uint8_t> buffer_;
    send_queue sends_;
    int running_ = ranks_;
    control_message sent_{-1, 0, 0};
};

}  // namespace

int run_mpi_group(const run_settings& settings, const formula& f, int rank, int ranks, cpu_clock& clock) {
    allow_graceful_stop();
    uint32_t seed = settings.seed + static_cast<uint32_t>(rank);
    if (rank == 0) {
        rank0_channel channel(settings, f, ranks);
        run_member(settings, f, seed, channel, clock, 0);
        channel.close_group();
    } else {
        remote_channel channel(rank, f.num_vars);
        run_member(settings, f, seed, channel, clock, rank);
    }
    return 0;
}

}  // namespace minfalse
