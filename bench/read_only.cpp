// The least a C++ program can do with an instance: read all of standard input and exit. Built
// and linked like any small C++ program, it is the yardstick for linecost's start-up. Its buffer
// starts on a page boundary, as the programs' do (common::read_buffer_alignment says why).
#include <unistd.h>

int main() {
    alignas(4096) static char buffer[1 << 16];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
