#include "driver/driver.h"

int main(int argc, char** argv) { return solver_main(argc, argv); }
