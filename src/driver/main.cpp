/*
 * Runs the solver with the default limits and no MPI job.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return minfalse::solver_main(argc, argv); }
