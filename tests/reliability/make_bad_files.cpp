// Writes the bad-file sweep's files into a folder, to try them on any host by hand.
#include <cstdio>
#include <exception>

#include "tests/reliability/bad_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bad_files DIR\n");
        return 2;
    }
    try {
        for (const murmelix_test::BadFile& f : murmelix_test::writeBadFiles(argv[1])) {
            std::printf("%-28s %-32s %s\n", f.name.c_str(), murmelix_test::expectName(f.expect),
                        f.what.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bad_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
