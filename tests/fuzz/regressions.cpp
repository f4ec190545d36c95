// The regression runner of one fuzz target in the normal test build: every file kept under
// tests/fuzz/regressions/<target> once crashed, hung or tripped a sanitizer in that target,
// and is fed to the target's entry function again (a crash fails the test by ending it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> RegressionFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KELVO_FUZZ_REGRESSIONS, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(FuzzRegressions, EveryKeptInputIsRejectedOrAcceptedCleanly)
{
    const std::vector<std::filesystem::path> files = RegressionFiles();
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    // Also the empty input and a lone zero byte, the two every reader must refuse quietly.
    const uint8_t zero = 0;
    LLVMFuzzerTestOneInput(&zero, 0);
    LLVMFuzzerTestOneInput(&zero, 1);
    RecordProperty("inputs", int(files.size()) + 2);
}
