// Reading a machine description's JSON fields with checks, for the description parser and the
// parts of it that live beside their driver functions.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace orvexa::vdriver {

using nlohmann::json;

// Walks a JSON tree and remembers the first problem with the field's path, so a bad description
// is refused with a message naming the file and the field. Never throws.
class FieldReader {
  public:
    explicit FieldReader(std::string fileName) : fileName_(std::move(fileName)) {}

    [[nodiscard]] bool Failed() const { return !error_.empty(); }
    [[nodiscard]] const std::string& Error() const { return error_; }

    // Keeps only the first failure, formatted as file: field: problem. Later reads still run but
    // cannot replace it.
    void Fail(const std::string& field, const std::string& problem) {
        if (error_.empty()) {
            error_ = fileName_ + ": " + field + ": " + problem;
        }
    }

    // Integers are JSON numbers or "0x.." / decimal strings, within [min, max].
    template <typename T>
    void ReadInteger(const json& object, const std::string& path, const char* key, T& out,
                     bool required = false, std::uint64_t max = std::numeric_limits<T>::max()) {
        const std::string field = Join(path, key);
        // An absent key that is not required leaves out untouched, so callers set their defaults
        // in out beforehand.
        if (!object.contains(key)) {
            if (required) {
                Fail(field, "missing");
            }
            return;
        }
        std::uint64_t value = 0;
        // max bounds the value before the narrowing cast. Its default is the largest value of T,
        // for example 255 for std::uint8_t, so "0x1FF" fails there.
        if (!ToUnsigned(object.at(key), value) || value > max) {
            Fail(field, "expected an integer from 0 to " + std::to_string(max) +
                            " (a number or a \"0x..\" text)");
            // On failure, out keeps its earlier value.
            return;
        }
        out = static_cast<T>(value);
    }

    void ReadDouble(const json& object, const std::string& path, const char* key, double& out) {
        if (!object.contains(key)) {
            return;
        }
        // Any JSON number is accepted, integers included; text such as "1.5" is refused.
        if (!object.at(key).is_number()) {
            Fail(Join(path, key), "expected a number");
            return;
        }
        out = object.at(key).get<double>();
    }

    void ReadBool(const json& object, const std::string& path, const char* key, bool& out) {
        if (!object.contains(key)) {
            return;
        }
        if (!object.at(key).is_boolean()) {
            Fail(Join(path, key), "expected true or false");
            return;
        }
        out = object.at(key).get<bool>();
    }

    void ReadText(const json& object, const std::string& path, const char* key, std::string& out,
                  bool required = false, std::size_t maxLength = 63) {
        const std::string field = Join(path, key);
        if (!object.contains(key)) {
            if (required) {
                Fail(field, "missing");
            }
            return;
        }
        if (!object.at(key).is_string()) {
            Fail(field, "expected a text");
            return;
        }
        out = object.at(key).get<std::string>();
        // A text that is too long is still stored in out, but the reader is marked as failed. The
        // default limit is 63 characters.
        if (out.size() > maxLength) {
            Fail(field, "longer than " + std::to_string(maxLength) + " characters");
        }
    }

    // Returns a pointer into object, valid only as long as object is. It returns null when the key
    // is absent or is not a list.
    const json* Array(const json& object, const std::string& path, const char* key,
                      bool required = false) {
        if (!object.contains(key)) {
            if (required) {
                Fail(Join(path, key), "missing");
            }
            return nullptr;
        }
        if (!object.at(key).is_array()) {
            Fail(Join(path, key), "expected a list");
            return nullptr;
        }
        return &object.at(key);
    }

    // An object is never required: when it is absent, this returns null without recording a
    // failure.
    const json* Object(const json& object, const std::string& path, const char* key) {
        if (!object.contains(key)) {
            return nullptr;
        }
        if (!object.at(key).is_object()) {
            Fail(Join(path, key), "expected an object");
            return nullptr;
        }
        return &object.at(key);
    }

    bool ExpectObject(const json& value, const std::string& field) {
        if (!value.is_object()) {
            Fail(field, "expected an object");
            return false;
        }
        return true;
    }

    // Builds dotted paths: Join("gpus[0]", "pci") gives "gpus[0].pci", and an empty path gives
    // just the key.
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }
    // Example: Index("gpus", 2) gives "gpus[2]".
    static std::string Index(const std::string& path, std::size_t index) {
        return path + "[" + std::to_string(index) + "]";
    }

    static bool ToUnsigned(const json& value, std::uint64_t& out) {
        // nlohmann stores non-negative parsed integers as unsigned, so they take this branch, and
        // an integer that remains afterwards is negative. A float such as 3.0 matches no branch
        // and fails.
        if (value.is_number_unsigned()) {
            out = value.get<std::uint64_t>();
            return true;
        }
        if (value.is_number_integer()) {
            return false;  // negative
        }
        if (!value.is_string()) {
            return false;
        }
        return ParseUnsignedText(value.get<std::string>(), out);
    }

    static bool ParseUnsignedText(const std::string& text, std::uint64_t& out) {
        // Only a 0x or 0X prefix followed by at least one character switches to hexadecimal. "0x"
        // on its own stays base 10 and fails at the x.
        int base = 10;
        std::size_t start = 0;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            start = 2;
        }
        const char* first = text.data() + start;
        const char* last = text.data() + text.size();
        // from_chars accepts no sign, spaces or further prefix, so "+5", " 5" and "0x-1" fail. A
        // value beyond 64 bits returns result_out_of_range.
        const auto [end, error] = std::from_chars(first, last, out, base);
        // The whole text must be consumed and must not be empty, so "12ab" and "" both fail.
        return error == std::errc{} && end == last && first != last;
    }

  private:
    std::string fileName_;
    std::string error_;
};

}  // namespace orvexa::vdriver
