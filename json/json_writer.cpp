/*
 * Appends JSON tokens to one string as the calls arrive, with no tree kept in memory. Keys and
 * values pass through Separate, which decides on a comma from one flag per open container and from
 * afterKey; containers push and pop those flags. The caller keeps the calls nested, with a Key
 * before the value of each object member.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>

std::string JsonQuote(std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : s)
    {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte >= 0x7F)
        {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
        else
            out += c;
    }
    out += '"';
    return out;
}

void JsonWriter::Separate()
{
    // The key already placed the comma, so its value follows the colon directly.
    if (afterKey)
    {
        afterKey = false;
        return;
    }
    if (!firstInLevel.empty())
    {
        if (!firstInLevel.back()) text += ',';
        firstInLevel.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    Separate();
    text += '{';
    firstInLevel.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    text += '}';
    firstInLevel.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    Separate();
    text += '[';
    firstInLevel.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    text += ']';
    firstInLevel.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    Separate();
    text += JsonQuote(key);
    text += ':';
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value)
{
    Separate();
    text += JsonQuote(value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value)
{
    Separate();
    text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::UInt(uint64_t value)
{
    Separate();
    text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Float(float value)
{
    // Null calls Separate itself; calling it here first could put a stray comma before the value.
    if (!std::isfinite(value)) return Null();
    Separate();
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the end pointer gives the length.
    text.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    Separate();
    text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    Separate();
    text += "null";
    return *this;
}

JsonWriter& JsonWriter::FloatArray(const float* values, size_t count)
{
    BeginArray();
    for (size_t i = 0; i < count; ++i)
        Float(values[i]);
    return EndArray();
}
