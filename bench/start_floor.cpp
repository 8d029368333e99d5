// zelvo-start-floor: the floor of a command's start, a program that starts,
// writes one line and ends.  It uses the C library alone (linked as needed,
// no C++ runtime), with the hardening every program of the project has, so
// that what a command adds to it is the command's own.
#include <cstdio>

int main() { return std::fputs("zelvo-start-floor\n", stdout) < 0 ? 1 : 0; }
