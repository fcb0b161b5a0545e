// Feeds arbitrary bytes to CIni as a settings file and looks names up in what it built. The
// sanitizers catch any access outside the text; the checks below catch lookups that disagree.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/ini_parser.h"

namespace {

using orvexa::settings::CIni;

std::u16string NameFrom(FuzzedDataProvider& provider) {
    const std::string bytes = provider.ConsumeRandomLengthString(16);
    std::u16string name;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return name;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckLookup(const CIni& ini, std::u16string_view section, std::u16string_view key, int radix) {
    std::u16string value;
    const bool found = ini.GetString(section, key, value);
    Require(!found || value.size() <= ini.TextLength());
    std::int32_t number = 0;
    const bool isNumber = ini.GetNumber(section, key, number, radix);
    Require(!isNumber || found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::u16string section = NameFrom(provider);
    const std::u16string key = NameFrom(provider);
    const int radix = provider.ConsumeIntegralInRange<int>(0, 40);
    const std::vector<std::uint8_t> file = provider.ConsumeRemainingBytes<std::uint8_t>();
    const auto* bytes = reinterpret_cast<const std::byte*>(file.data());

    CIni ini;
    const bool loaded = ini.LoadFromMemory({bytes, file.size()});
    Require(loaded || ini.TextLength() == 0);
    CheckLookup(ini, section, key, radix);
    CheckLookup(ini, u"Gpu1", u"Id", 10);
    CheckLookup(ini, u"Gpu1", u"FanSpeed", 10);

    // The same bytes always give the same answer.
    CIni again;
    Require(again.LoadFromMemory({bytes, file.size()}) == loaded);
    std::u16string first;
    std::u16string second;
    Require(ini.GetString(section, key, first) == again.GetString(section, key, second));
    Require(first == second);
    return 0;
}
