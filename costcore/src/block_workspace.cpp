// The one workspace of the blocks and the flag that lends it (block_workspace.hpp). Both are
// constant-initialised (zeroed memory and a clear flag), so a call from another static object's
// constructor finds them ready.
#include "block_workspace.hpp"

#include <atomic>

namespace costcore {

namespace {

BlockWorkspace the_workspace;
std::atomic_flag workspace_taken;

}  // namespace

WorkspaceLease::WorkspaceLease() noexcept
    : workspace_(workspace_taken.test_and_set(std::memory_order_acquire) ? nullptr : &the_workspace) {}

WorkspaceLease::~WorkspaceLease() {
    if (workspace_ != nullptr) {
        workspace_taken.clear(std::memory_order_release);
    }
}

}  // namespace costcore
