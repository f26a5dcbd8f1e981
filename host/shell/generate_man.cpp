// Writes the manual page: its template with the option list from the option table and the
// parameters from the parameter list.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "host/shell/usage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: murmelix_generate_man TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    std::stringstream page;
    page << input.rdbuf();
    // A template that did not open has its failbit set here; an empty one passes and ends at the
    // missing marker below.
    if (!input) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::string text = page.str();
    const std::pair<const char*, std::string> parts[] = {
        {"\n@OPTIONS@\n", host::manualOptions()}, {"\n@PARAMETERS@\n", host::manualParameters()}};
    for (const auto& [marker, part] : parts) {
        const size_t at = text.find(marker);
        if (at == std::string::npos) {
            std::cerr << argv[1] << ": no " << std::string(marker).substr(1) << " line\n";
            return 1;
        }
        // The newline before the marker stays, as at + 1 skips it; for @OPTIONS@ the 10 characters
        // replaced include the newline after it, so each part must end its own last line.
        text.replace(at + 1, std::string(marker).size() - 1, part);
    }
    std::ofstream output(argv[2]);
    output << text;
    // Closing flushes the buffer, so a late write error still shows in the test below.
    output.close();
    if (!output) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
