#include "portfolio/mpi_group.h"

#include <mpi.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/output.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "portfolio/board.h"
#include "portfolio/member.h"
#include "portfolio/writer.h"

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

// A rank other than 0: its notes and saves go to rank 0.
class remote_channel final : public group_channel {
public:
    remote_channel(int rank, int vars)
        : rank_(rank), vars_(vars), packed_(sizeof(saved_stats) + static_cast<size_t>(vars) + 1) {}

    ~remote_channel() { wait_for_save(); }

    void refresh() override {
        send_pending();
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

    // A descent improves on almost every flip, and rank 0 reads only at its
    // checkpoints: a message for each would fill the transport's buffers
    // and block the search. New bests go out once per checkpoint, the last
    // one only; every other note goes at once, after it.
    void tell(member_note note, int64_t cost) override {
        if (note == member_note::improved || note == member_note::improved_saved) {
            unsent_ = {rank_, note, cost};
            has_unsent_ = true;
            return;
        }
        send_pending();
        member_message m{rank_, note, cost};
        MPI_Send(&m, sizeof m, MPI_BYTE, 0, TAG_NOTE, MPI_COMM_WORLD);
    }
    // The one buffer of the last save stays with MPI until that send is
    // done; saves are rare (on demand), so waiting for it costs nothing.
    void save(const int* values, const saved_stats& stats) override {
        wait_for_save();
        std::memcpy(packed_.data(), &stats, sizeof stats);
        board::pack(values, vars_, packed_.data() + sizeof stats);
        MPI_Isend(packed_.data(), static_cast<int>(packed_.size()), MPI_BYTE, 0, TAG_SAVE, MPI_COMM_WORLD, &pending_);
        sending_ = true;
    }
    void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) override {
        finish_.best_cost = best_cost;
        finish_.flips = flips;
        finish_.cpu_ticks = cpu_ticks;
    }
    void finish(search_end how) override {
        send_pending();
        finish_.ended = static_cast<int32_t>(how);
        MPI_Send(&finish_, sizeof finish_, MPI_BYTE, 0, TAG_FINISH, MPI_COMM_WORLD);
        wait_for_save();
    }

private:
    void send_pending() {
        if (!has_unsent_) return;
        has_unsent_ = false;
        MPI_Send(&unsent_, sizeof unsent_, MPI_BYTE, 0, TAG_NOTE, MPI_COMM_WORLD);
    }

    void wait_for_save() {
        if (sending_) MPI_Wait(&pending_, MPI_STATUS_IGNORE);
        sending_ = false;
    }

    int rank_;
    int vars_;
    std::vector<uint8_t> packed_;
    MPI_Request pending_ = MPI_REQUEST_NULL;
    bool sending_ = false;
    bool save_requested_ = false;
    member_message unsent_{};
    bool has_unsent_ = false;
    control_message control_{INT64_MAX, 0, 0};
    finish_message finish_{};
};

// Rank 0: its own search writes into the board and the writer directly;
// at each of its checkpoints, and after its search has ended, it takes in
// what the other ranks sent and tells them what changed.
class writer_channel final : public group_channel {
public:
    writer_channel(const run_settings& settings, const formula& instance, int ranks)
        : ranks_(ranks),
          board_(ranks, instance.num_vars),
          writer_(settings, instance, board_, ranks, [this](int r) { request_save(r); }),
          ended_(static_cast<size_t>(ranks), "lost"),
          buffer_(sizeof(saved_stats) + static_cast<size_t>(instance.num_vars) + 1) {}

    void refresh() override {
        take_messages();
        if (stop_requested() || writer_.stop_wanted()) board_.group().stop.store(1);
        send_control();
        stop_if_output_closed();
    }
    int64_t group_best() override { return board_.group().best_cost.load(std::memory_order_relaxed); }
    bool second_phase() override { return board_.group().second_phase.load() != 0; }
    bool stop() override { return board_.group().stop.load() != 0; }
    bool take_save_request() override { return board_.slot(0).save_request.exchange(0) != 0; }

    void tell(member_note note, int64_t cost) override { writer_.note({0, note, cost}); }
    void save(const int* values, const saved_stats& stats) override { board_.save(0, values, stats); }
    void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) override {
        record_progress(0, best_cost, flips, cpu_ticks);
    }
    void finish(search_end how) override {
        board_.slot(0).ended.store(static_cast<int>(how));
        ended_[0] = end_name(static_cast<int>(how));
        --running_;
        writer_.note({0, member_note::finished, board_.slot(0).saved.cost});
    }

    // After this rank's search: serves the others until every one ended,
    // then writes the closing block.
    void close() {
        while (running_ > 0) {
            refresh();
            pause_briefly();
        }
        writer_.close(ended_);
    }

private:
    void record_progress(int r, int64_t best_cost, uint64_t flips, int64_t cpu_ticks) {
        slot_header& s = board_.slot(r);
        s.best_cost.store(best_cost);
        s.flips.store(flips);
        s.cpu_ticks.store(cpu_ticks);
    }

    void request_save(int r) {
        if (r == 0) {
            board_.slot(0).save_request.store(1);
            return;
        }
        int nothing = 0;
        MPI_Send(&nothing, 1, MPI_INT, r, TAG_SAVE_REQUEST, MPI_COMM_WORLD);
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
            if (ended_[static_cast<size_t>(r)] == "lost") MPI_Send(&now, sizeof now, MPI_BYTE, r, TAG_CONTROL, MPI_COMM_WORLD);
    }

    int ranks_;
    board board_;
    group_writer writer_;
    std::vector<std::string> ended_;  // "lost" while running
    std::vector<uint8_t> buffer_;
    int running_ = ranks_;
    control_message sent_{INT64_MAX, 0, 0};
};

}  // namespace

int run_mpi_group(const run_settings& settings, const formula& instance, int rank, int ranks) {
    allow_graceful_stop();
    uint32_t seed = settings.seed + static_cast<uint32_t>(rank);
    if (rank == 0) {
        writer_channel channel(settings, instance, ranks);
        run_member(settings, instance, seed, channel);
        channel.close();
    } else {
        remote_channel channel(rank, instance.num_vars);
        run_member(settings, instance, seed, channel);
    }
    return 0;
}

}  // namespace minfalse
