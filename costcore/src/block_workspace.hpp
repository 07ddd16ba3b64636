// The tables of the blocks of eight (crossed_blocks.hpp), and the blocks of four's from which they
// are made, in one static workspace lent to one call at a time.
//
// Not on the stack: up to 34 KiB would exceed a small stack limit (a thread's, or `ulimit -s`), and
// stack-clash probing touches every page of a frame on entry, whether or not the blocks run.
// Static, not allocated: linecost must not allocate at run time, and a failed allocation would
// need a way out. Not thread_local: the C library carves static TLS out of every thread's stack,
// so a large one makes pthread_create fail for a small stack. One workspace, taken with a
// try-lock instead: a call that finds it taken (another thread is inside advance_rows) runs the
// blocks of four with their 2 KiB of tables on its own stack, so advance_rows stays exact,
// callable from any thread, and never waits; a call that finds it free keeps even those off the
// stack, which leaves a run's frames small enough for a stack limit of a few pages.
#pragma once

#include "blocks_of_four.hpp"
#include "crossed_blocks.hpp"

namespace costcore {

struct BlockWorkspace {
    blocks_of_four::FourBlockTables four;
    crossed_blocks::SplitEightTables split;      // AVX2's
    crossed_blocks::CrossedEightTables crossed;  // AVX-512's
};

// Holds the workspace from construction to destruction, if it was free.
class WorkspaceLease {
public:
    WorkspaceLease() noexcept;
    ~WorkspaceLease();
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    // The workspace while this lease holds it; null when another call held it first.
    BlockWorkspace* workspace() const noexcept { return workspace_; }

private:
    BlockWorkspace* workspace_;
};

// use(tables) with tables on the stack, made for these costs: out of line, so that their 2 KiB
// are taken only when the workspace is held elsewhere.
template <typename Use>
[[gnu::noinline]] void use_own_four_block_tables(StepCosts costs, const Use& use) noexcept {
    blocks_of_four::FourBlockTables tables;
    blocks_of_four::make_four_block_tables(tables, costs);
    use(static_cast<const blocks_of_four::FourBlockTables&>(tables));
}

// use(tables) with the blocks of four's tables made for these costs: in the workspace when it is
// free, else on the stack (use_own_four_block_tables).
template <typename Use>
[[gnu::always_inline]] inline void use_four_block_tables(StepCosts costs, const Use& use) noexcept {
    const WorkspaceLease lease;
    if (BlockWorkspace* const workspace = lease.workspace()) {
        blocks_of_four::make_four_block_tables(workspace->four, costs);
        use(static_cast<const blocks_of_four::FourBlockTables&>(workspace->four));
    } else {
        use_own_four_block_tables(costs, use);
    }
}

}  // namespace costcore
