/*
 * Passes the command line to exe_main and returns its result as the exit code.
 */
#include "startup.h"

int main(int argc, char** argv) { return exe_main(argc, argv); }
