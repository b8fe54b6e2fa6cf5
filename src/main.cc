/*
 * Passes the command line to RunZarlo and returns its exit status.
 */
#include "run.h"

int main(int argc, char** argv) { return RunZarlo(argc, argv); }
