// The system's language in the terms the catalogue works with: the system default language id
// (a Windows language id, which is how the program has always named languages), taken on Linux
// from the locale variables, and the catalogue language that id stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace orvexa {

// The language ids the detection tells apart; every other locale reports US English.
inline constexpr std::uint16_t kLangIdEnglishUnitedStates = 0x0409;
inline constexpr std::uint16_t kLangIdChineseTaiwan = 0x0404;
inline constexpr std::uint16_t kLangIdChineseHongKong = 0x0C04;
inline constexpr std::uint16_t kLangIdChineseSingapore = 0x1004;
inline constexpr std::uint16_t kLangIdChineseMacao = 0x1404;
inline constexpr std::uint16_t kLangIdChinesePrc = 0x0804;

// Reads one environment variable, null when it is not set. Injected so that tests choose the
// locale without touching the real environment.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The process environment.
const char* ReadProcessEnvironment(const char* name);

// The language id of a locale name as the locale variables hold it:
// language[_TERRITORY][.codeset][@modifier].
std::uint16_t LanguageIdFromLocale(std::string_view locale);

// The system default language id: the locale of the first non-empty of LC_ALL, LC_MESSAGES and
// LANG, the same order in which the C library picks the language of messages.
std::uint16_t GetSystemDefaultLangId(const EnvironmentLookup& lookupEnvironment);

// The catalogue language (kLanguageEnglish, ...) a language id stands for.
std::int32_t LanguageIndexFromLangId(std::uint16_t langId);

}  // namespace orvexa
