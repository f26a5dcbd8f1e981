// Golden regression: fixed input through fixed parameter sets, output hashed and checked against
// golden.sha256.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "module_host.h"
#include "sha256.h"
#include "tests/common/golden_sets.h"

#ifndef MURMELIX_SOURCE_DIR
#error "MURMELIX_SOURCE_DIR must name the repository root"
#endif
#ifndef MURMELIX_GOLDEN_ACTUAL
#error "MURMELIX_GOLDEN_ACTUAL must name the file that receives this build's hashes"
#endif

namespace {

using murmelix_test::GoldenSet;

// Renders each parameter set through its own LoadedModule, always with the same input, rate and
// block size, and hashes the raw bytes of the output, so a change of one bit in one sample changes
// the hash. The test first writes all hashes to a file in the layout that readGoldenFile parses,
// then looks up each set by name among the checked-in ones. The digest code is tested on its own,
// so a golden mismatch can be told from a broken hash.
std::string renderAndHash(const GoldenSet& set) {
    modtest::LoadedModule module;
    module.init(murmelix_test::kGoldenRateHz);
    module.setParams(set.params);
    std::vector<float> buffer = murmelix_test::goldenInput();
    module.processInBlocks(buffer, murmelix_test::kGoldenBlockFrames);
    modtest::Sha256 sha;
    sha.update(buffer.data(), buffer.size() * sizeof(float));
    return sha.finishHex();
}

// A missing file gives an empty map, which the caller reports. Each line holds a hash, white space
// and a name without spaces; if a name comes twice, the later hash counts.
std::map<std::string, std::string> readGoldenFile() {
    std::map<std::string, std::string> expected;
    std::ifstream in(std::string(MURMELIX_SOURCE_DIR) + "/tests/module/golden.sha256");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hash, name;
        fields >> hash >> name;
        expected[name] = hash;
    }
    return expected;
}

TEST(Sha256, KnownDigests) {
    modtest::Sha256 empty;
    EXPECT_EQ(empty.finishHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    modtest::Sha256 abc;
    abc.update("abc", 3);
    EXPECT_EQ(abc.finishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks, fed in uneven pieces.
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    modtest::Sha256 split;
    // The text has 56 bytes; with the padding byte and the 8-byte length that makes 65, one more
    // than a block holds.
    split.update(text.data(), 5);
    split.update(text.data() + 5, text.size() - 5);
    EXPECT_EQ(split.finishHex(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Golden, OutputHashesMatchTheCheckedInFile) {
    const std::vector<GoldenSet> sets = murmelix_test::goldenSets();
    std::vector<std::string> actual;
    for (const GoldenSet& set : sets) actual.push_back(renderAndHash(set));

    // Written before comparing, so the builds can be compared even when this fails;
    // binary, so that every system writes the same bytes (Windows would end lines in CR LF).
    std::ofstream out(MURMELIX_GOLDEN_ACTUAL, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < sets.size(); ++i) out << actual[i] << "  " << sets[i].name << "\n";
    // Closing flushes what is still buffered, so a write that fails only then also shows in the
    // check below.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << MURMELIX_GOLDEN_ACTUAL;

    const std::map<std::string, std::string> expected = readGoldenFile();
    ASSERT_FALSE(expected.empty()) << "tests/module/golden.sha256 is missing or empty";
    for (size_t i = 0; i < sets.size(); ++i) {
        const auto found = expected.find(sets[i].name);
        ASSERT_NE(found, expected.end()) << "no golden hash for " << sets[i].name;
        EXPECT_EQ(actual[i], found->second) << "output of set " << sets[i].name << " changed";
    }
}

}  // namespace
