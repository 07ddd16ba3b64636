// The least a C++ program can do with an instance: read all of standard input and exit. Built
// and linked like any small C++ program, it is the yardstick for linecost's start-up.
#include <unistd.h>

int main() {
    static char buffer[1 << 16];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
