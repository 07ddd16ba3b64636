// The tables of the blocks of eight (crossed_blocks.hpp), and the blocks of four's from which they
// are made, in one static workspace lent to one call at a time.
//
// Not on the stack: 34 KiB would exceed a small stack limit (a thread's, or `ulimit -s`), and
// stack-clash probing touches every page of a frame on entry, whether or not the blocks run.
// Static, not allocated: linecost must not allocate at run time, and a failed allocation would
// need a way out. Not thread_local: the C library carves static TLS out of every thread's stack,
// so a large one makes pthread_create fail for a small stack. One workspace, taken with a
// try-lock instead: a call that finds it taken (another thread is inside advance_rows) runs the
// blocks of four, whose 2 KiB of tables stay on its stack, so advance_rows stays exact, callable
// from any thread, and never waits.
#pragma once

#include "blocks_of_four.hpp"
#include "crossed_blocks.hpp"

namespace costcore {

struct BlockWorkspace {
    blocks_of_four::FourBlockTables four;
    crossed_blocks::CrossedEightTables eight;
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

}  // namespace costcore
