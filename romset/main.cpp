// QuorVBoy: identifies, renames and lists Virtual Boy cartridge images.
#include "cmdline.h"

int main(int argc, char** argv) {
    return runQuorVBoy(argc, argv);
}
