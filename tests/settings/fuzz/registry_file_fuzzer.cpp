// Feeds arbitrary text to the registry file reader. Whatever it makes of the text must write out
// as a file that reads back as the same content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/registry_file.h"

namespace {

using orvexa::platform::registry_file::FormatRegistryText;
using orvexa::platform::registry_file::ParseRegistryText;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string written = FormatRegistryText(ParseRegistryText(text));
    const std::string rewritten = FormatRegistryText(ParseRegistryText(written));
    Require(written == rewritten);
    return 0;
}
