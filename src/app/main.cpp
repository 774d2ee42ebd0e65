/*
 * Hands the arguments to RunQuorvel and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    return quorvel::RunQuorvel(argc, argv);
}
