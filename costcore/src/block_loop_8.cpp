// The workspace of the blocks of eight (block_loop_8.hpp): one static set of tables and the flag
// that lends it. Both are constant-initialised (zeroed memory and a clear flag), so a call from
// another static object's constructor finds them ready.
#include "block_loop_8.hpp"

#include <atomic>

namespace costcore::block_loop_8 {

namespace {

CrossedTables workspace;
std::atomic_flag workspace_taken;

}  // namespace

CrossedTablesLease::CrossedTablesLease() noexcept
    : tables_(workspace_taken.test_and_set(std::memory_order_acquire) ? nullptr : &workspace) {}

CrossedTablesLease::~CrossedTablesLease() {
    if (tables_ != nullptr) {
        workspace_taken.clear(std::memory_order_release);
    }
}

}  // namespace costcore::block_loop_8
