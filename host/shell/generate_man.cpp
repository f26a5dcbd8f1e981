// Writes the manual page: its template with the option list from the option table.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/shell/usage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: murmelix_generate_man TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    std::stringstream page;
    page << input.rdbuf();
    if (!input) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    const std::string marker = "\n@OPTIONS@\n";
    std::string text = page.str();
    const size_t at = text.find(marker);
    if (at == std::string::npos) {
        std::cerr << argv[1] << ": no @OPTIONS@ line\n";
        return 1;
    }
    text.replace(at + 1, marker.size() - 1, host::manualOptions());
    std::ofstream output(argv[2]);
    output << text;
    output.close();
    if (!output) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
