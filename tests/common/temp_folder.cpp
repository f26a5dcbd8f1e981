// A fresh folder under the system's temporary folder, removed with its contents.
#include "tests/common/temp_folder.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace murmelix_test {

namespace {

// A nonzero result from remove ends the walk at that entry.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/murmelix-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp needs a terminated, writable string: it replaces the X's in place.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

// FTW_DEPTH visits a folder's contents before the folder, which remove takes only when empty;
// FTW_PHYS removes symbolic links without following them.
TempFolder::~TempFolder() { nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace murmelix_test
