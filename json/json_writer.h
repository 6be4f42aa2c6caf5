#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds compact JSON text: objects, arrays, keys and values, with the commas placed for the
// caller. Strings are escaped byte by byte: quotes, backslashes, control bytes and every byte
// outside ASCII become escapes (\u00XX), so any byte string gives valid JSON.
class JsonWriter
{
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next member of the current object.
    JsonWriter& Key(std::string_view key);

    JsonWriter& String(std::string_view text);
    JsonWriter& Int(int64_t value);
    JsonWriter& UInt(uint64_t value);
    // Shortest text that reads back as the same float; NaN and infinities become null.
    JsonWriter& Float(float value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    JsonWriter& FloatArray(const float* values, size_t count);

    const std::string& Text() const { return text; }

private:
    // Puts the comma before a value or key that is not the first of its container.
    void Separate();

    std::string text;
    std::vector<bool> firstInLevel;
    bool afterKey = false;
};

// s as a JSON string literal, with its quotes.
std::string JsonQuote(std::string_view s);
