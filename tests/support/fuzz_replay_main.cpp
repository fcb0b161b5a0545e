// Runs a fuzz target over its stored corpus once, as an ordinary test: every file of the folders
// (or the files) named on the command line goes through LLVMFuzzerTestOneInput in name order.
// Built with the project's own compiler and sanitizers, so every input that ever found a fault
// is tried again on every build without needing libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Corpus inputs are small by design; a larger file is a mistake in the corpus, not an input.
constexpr std::uintmax_t kLargestInput = 1U << 20U;

std::vector<fs::path> InputsOf(const fs::path& named) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_directory(named, error)) {
        for (const auto& entry : fs::directory_iterator(named, error)) {
            if (entry.is_regular_file(error)) {
                inputs.push_back(entry.path());
            }
        }
        std::sort(inputs.begin(), inputs.end());
    } else if (fs::is_regular_file(named, error)) {
        inputs.push_back(named);
    }
    return inputs;
}

bool Replay(const fs::path& input) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(input, error);
    if (error || size > kLargestInput) {
        std::fprintf(stderr, "%s: not a usable corpus input\n", input.c_str());
        return false;
    }
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // A pointer past an empty vector is still a valid argument with size 0.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& input : InputsOf(argv[i])) {
            usable = Replay(input) && usable;
            ++replayed;
        }
    }
    std::printf("replayed %zu corpus inputs\n", replayed);
    // An empty or missing corpus would make this test pass while testing nothing.
    return usable && replayed > 0 ? 0 : 1;
}
