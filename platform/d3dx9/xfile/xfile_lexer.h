// The two token streams of the .x format over an in-memory buffer: text and binary. Both give
// the parser the same operations: the next structural token, and the numbers and strings of a
// data object read as one stream with separators skipped, however the file splits them. Nothing
// is allocated per token and nothing is read past the end of the buffer.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace d3dx::detail
{

enum class TokenKind : std::uint8_t
{
    End,
    Error,
    Name,
    String,
    Number,
    Guid,
    OpenBrace,
    CloseBrace,
    Separator,
    // The template keyword of binary files (text files spell it as a name).
    Template,
    // Any other punctuation, keyword or list that carries no structure.
    Other
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string_view text;
};

// A word ends at white space or at punctuation of the format.
inline bool IsWordEnd(char c)
{
    switch (c)
    {
    case '{':
    case '}':
    case ';':
    case ',':
    case '"':
    case '<':
    case '>':
    case '[':
    case ']':
        return true;
    default:
        return static_cast<unsigned char>(c) <= ' ';
    }
}

// Zero bytes may pad the end of a file (at most 64 KiB of them); a zero anywhere else is not
// data, so a huge file of zeros after its header is refused at its first zero.
inline bool IsZeroPadding(const void* from, const void* end)
{
    const auto* p = static_cast<const unsigned char*>(from);
    const auto* last = static_cast<const unsigned char*>(end);
    if (last - p > 65536) return false;
    for (; p != last; ++p)
        if (*p != 0) return false;
    return true;
}

class TextLexer
{
public:
    TextLexer(const char* begin, const char* end) : p(begin), end(end), begin(begin) {}

    // Where the stream stands: bytes read, and the line (from 1) they reached.
    std::size_t Offset() const { return static_cast<std::size_t>(p - begin); }
    std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
    // Nothing but white space and separators left.
    bool AtEnd()
    {
        SkipSeparators();
        return p == end;
    }
    std::size_t Line() const { return 1 + static_cast<std::size_t>(std::count(begin, p, '\n')); }

    Token Next()
    {
        SkipSpace();
        if (p == end) return {TokenKind::End, {}};
        const char c = *p;
        if (c == '\0') return {TokenKind::Error, {}};
        switch (c)
        {
        case '{':
            ++p;
            return {TokenKind::OpenBrace, {}};
        case '}':
            ++p;
            return {TokenKind::CloseBrace, {}};
        case ';':
        case ',':
            ++p;
            return {TokenKind::Separator, {}};
        case '[':
        case ']':
        case '>':
            ++p;
            return {TokenKind::Other, {}};
        case '"':
        {
            const char* start = ++p;
            const void* close = std::memchr(p, '"', static_cast<std::size_t>(end - p));
            if (!close) return {TokenKind::Error, {}};
            p = static_cast<const char*>(close) + 1;
            return {TokenKind::String, {start, static_cast<std::size_t>(p - 1 - start)}};
        }
        case '<':
        {
            const char* start = ++p;
            while (p != end && *p != '>' && p - start < 64)
                ++p;
            if (p == end || *p != '>') return {TokenKind::Error, {}};
            std::string_view text(start, static_cast<std::size_t>(p - start));
            ++p;
            return {TokenKind::Guid, text};
        }
        default:
            break;
        }
        const char* start = p;
        while (p != end && !IsWordEnd(*p))
            ++p;
        const bool numeric = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        return {numeric ? TokenKind::Number : TokenKind::Name,
                {start, static_cast<std::size_t>(p - start)}};
    }

    bool ReadUInt(std::uint32_t& value)
    {
        SkipSeparators();
        const char* s = p;
        bool negative = false;
        if (s != end && (*s == '-' || *s == '+')) negative = *s++ == '-';
        std::uint64_t v = 0;
        const char* digits = s;
        while (s != end && *s >= '0' && *s <= '9' && s - digits < 20)
            v = v * 10 + static_cast<std::uint64_t>(*s++ - '0');
        if (s == digits) return false;
        // A count written as a float: take its integer part.
        if (s != end && (*s == '.' || *s == 'e' || *s == 'E'))
        {
            float f;
            if (!ReadFloat(f)) return false;
            value = f > 0 && f < 4294967040.0f ? static_cast<std::uint32_t>(f) : 0;
            return true;
        }
        if (s != end && !IsWordEnd(*s)) return false;
        p = s;
        value = static_cast<std::uint32_t>(negative ? 0 - v : v);
        return true;
    }

    bool ReadFloat(float& value)
    {
        SkipSeparators();
        // plain decimals ("-12.345678") directly; exponents and odd forms through from_chars
        const char* s = p;
        const bool negative = s != end && *s == '-';
        if (s != end && (*s == '-' || *s == '+')) ++s;
        std::uint64_t mantissa = 0;
        int digits = 0, scale = 0;
        while (s != end && static_cast<unsigned>(*s - '0') < 10)
        {
            if (digits < 19)
                mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0'), ++digits;
            else
                ++scale;
            ++s;
        }
        bool any = digits > 0;
        if (s != end && *s == '.')
        {
            ++s;
            while (s != end && static_cast<unsigned>(*s - '0') < 10)
            {
                if (digits < 19)
                    mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0'), ++digits, --scale;
                ++s;
                any = true;
            }
        }
        if (any && (s == end || IsWordEnd(*s)) && mantissa < (std::uint64_t{1} << 53) &&
            scale >= -22 && scale <= 0)
        {
            static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double v = static_cast<double>(mantissa) / powers[-scale];
            value = static_cast<float>(negative ? -v : v);
            p = s;
            return true;
        }
        return ReadFloatSlow(value);
    }

    bool ReadFloatSlow(float& value)
    {
        const char* s = p;
        if (s != end && *s == '+') ++s;
        auto [next, error] = std::from_chars(s, end, value);
        if (error == std::errc::result_out_of_range)
            value = 0;
        else if (error != std::errc())
            return false;
        // Invalid floats written as 1.#IND00, -1.#QNAN0 or 1.#INF read as 0.
        if (next != end && *next == '#')
        {
            value = 0;
            while (next != end && !IsWordEnd(*next))
                ++next;
        }
        else if (next != end && !IsWordEnd(*next))
            return false;
        p = next;
        return true;
    }

    bool ReadFloats(float* out, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (!ReadFloat(out[i])) return false;
        return true;
    }

    bool ReadUInts(std::uint32_t* out, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (!ReadUInt(out[i])) return false;
        return true;
    }

    // A quoted string; doubled backslashes become one.
    bool ReadString(std::string& out)
    {
        SkipSeparators();
        if (p == end || *p != '"') return false;
        Token t = Next();
        if (t.kind != TokenKind::String) return false;
        out.clear();
        out.reserve(t.text.size());
        for (std::size_t i = 0; i < t.text.size(); ++i)
        {
            out.push_back(t.text[i]);
            if (t.text[i] == '\\' && i + 1 < t.text.size() && t.text[i + 1] == '\\') ++i;
        }
        return true;
    }

    // Whether what is left could hold this many more numbers: each takes a character and a
    // separator at least.
    bool CanHold(std::uint64_t numbers) const
    {
        return numbers <= (static_cast<std::uint64_t>(end - p) + 1) / 2;
    }

private:
    void SkipSpace() { Skip<false>(); }
    void SkipSeparators() { Skip<true>(); }

    // Skips white space and comments, and commas and semicolons too when Separators is set.
    template <bool Separators> void Skip()
    {
        while (p != end)
        {
            const char c = *p;
            if ((Separators && (c == ';' || c == ',')) || static_cast<unsigned char>(c) <= ' ')
            {
                if (c == '\0')
                {
                    if (IsZeroPadding(p, end)) p = end;
                    return;
                }
                ++p;
            }
            else if (c == '#' || (c == '/' && p + 1 != end && p[1] == '/'))
            {
                const void* eol = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                p = eol ? static_cast<const char*>(eol) + 1 : end;
            }
            else
                return;
        }
    }

    const char* p;
    const char* end;
    const char* begin;
};

// Token ids of the binary form.
enum BinaryToken : std::uint16_t
{
    TokenName = 1,
    TokenString = 2,
    TokenInteger = 3,
    TokenGuid = 5,
    TokenIntegerList = 6,
    TokenFloatList = 7,
    TokenOpenBrace = 0x0A,
    TokenCloseBrace = 0x0B,
    TokenComma = 0x13,
    TokenSemicolon = 0x14,
    TokenTemplate = 0x1F,
    TokenLastKeyword = 0x34
};

class BinaryLexer
{
public:
    BinaryLexer(const std::uint8_t* begin, const std::uint8_t* end, unsigned floatSize)
        : p(begin), end(end), begin(begin), floatSize(floatSize)
    {
    }

    // Bytes read so far, and whether they are all.
    std::size_t Offset() const { return static_cast<std::size_t>(p - begin); }
    std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
    bool AtEnd() const { return p == end; }

    Token Next()
    {
        // Numbers of a list nobody asked for are extra data.
        if (listLeft)
        {
            if (listLeft != ~0u) p += static_cast<std::size_t>(listLeft) * ElementSize();
            listLeft = 0;
        }
        if (p == end) return {TokenKind::End, {}};
        std::uint16_t id;
        if (!Take16(id)) return {TokenKind::Error, {}};
        switch (id)
        {
        case 0:
            // no token is zero: the end of the file, or no data
            if (!IsZeroPadding(p - 2, end)) return {TokenKind::Error, {}};
            p = end;
            return {TokenKind::End, {}};
        case TokenName:
        case TokenString:
        {
            std::uint32_t length;
            if (!Take32(length) || length > Left()) return {TokenKind::Error, {}};
            std::string_view text(reinterpret_cast<const char*>(p), length);
            p += length;
            // Strings may carry their terminating zero.
            if (const auto zero = text.find('\0'); zero != std::string_view::npos)
                text = text.substr(0, zero);
            return {id == TokenName ? TokenKind::Name : TokenKind::String, text};
        }
        case TokenInteger:
            if (Left() < 4) return {TokenKind::Error, {}};
            p += 4;
            return {TokenKind::Number, {}};
        case TokenGuid:
            if (Left() < 16) return {TokenKind::Error, {}};
            p += 16;
            return {TokenKind::Guid, {reinterpret_cast<const char*>(p - 16), 16}};
        case TokenIntegerList:
        case TokenFloatList:
        {
            std::uint32_t count;
            if (!Take32(count)) return {TokenKind::Error, {}};
            const std::uint64_t bytes =
                static_cast<std::uint64_t>(count) * (id == TokenIntegerList ? 4 : floatSize);
            if (bytes > Left()) return {TokenKind::Error, {}};
            p += bytes;
            return {TokenKind::Number, {}};
        }
        case TokenOpenBrace:
            return {TokenKind::OpenBrace, {}};
        case TokenCloseBrace:
            return {TokenKind::CloseBrace, {}};
        case TokenComma:
        case TokenSemicolon:
            return {TokenKind::Separator, {}};
        case TokenTemplate:
            return {TokenKind::Template, {}};
        default:
            if (id > TokenLastKeyword || id == 4 || id == 8 || id == 9)
                return {TokenKind::Error, {}};
            return {TokenKind::Other, {}};
        }
    }

    bool ReadUInt(std::uint32_t& value)
    {
        if (!listLeft && !StartNumbers()) return false;
        if (listLeft == ~0u)
        {
            listLeft = 0;
            std::memcpy(&value, p - 4, 4);
            return true;
        }
        --listLeft;
        if (listKind == TokenIntegerList)
        {
            std::memcpy(&value, p, 4);
            p += 4;
        }
        else
        {
            const double f = TakeListFloat();
            value = f > 0 && f < 4294967295.0 ? static_cast<std::uint32_t>(f) : 0;
        }
        return true;
    }

    bool ReadFloat(float& value)
    {
        if (!listLeft && !StartNumbers()) return false;
        if (listLeft == ~0u)
        {
            listLeft = 0;
            std::uint32_t v;
            std::memcpy(&v, p - 4, 4);
            value = static_cast<float>(v);
            return true;
        }
        --listLeft;
        if (listKind == TokenIntegerList)
        {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            p += 4;
            value = static_cast<float>(v);
        }
        else
            value = static_cast<float>(TakeListFloat());
        return true;
    }

    bool ReadFloats(float* out, std::size_t count) { return ReadNumbers(out, count); }
    bool ReadUInts(std::uint32_t* out, std::size_t count) { return ReadNumbers(out, count); }

    bool ReadString(std::string& out)
    {
        if (listLeft) return false;
        for (;;)
        {
            std::uint16_t id;
            if (!Peek16(id)) return false;
            if (id == TokenComma || id == TokenSemicolon)
            {
                p += 2;
                continue;
            }
            if (id != TokenString && id != TokenName) return false;
            Token t = Next();
            if (t.kind != TokenKind::String && t.kind != TokenKind::Name) return false;
            out.assign(t.text);
            return true;
        }
    }

    // Whether what is left could hold this many more numbers of 4 bytes at least.
    bool CanHold(std::uint64_t numbers) const
    {
        const std::uint64_t inList = listLeft == ~0u ? 0 : listLeft;
        return numbers <= inList + Left() / 4;
    }

private:
    // Reads numbers one by one, copying whole runs at once where the open list holds them as
    // 4-byte values of the type asked for.
    template <typename T> bool ReadNumbers(T* out, std::size_t count)
    {
        constexpr bool floats = std::is_same_v<T, float>;
        while (count)
        {
            const bool raw = floats ? listKind == TokenFloatList && floatSize == 4
                                    : listKind == TokenIntegerList;
            if (listLeft && listLeft != ~0u && raw)
            {
                const std::size_t n = count < listLeft ? count : listLeft;
                std::memcpy(out, p, n * 4);
                p += n * 4;
                listLeft -= static_cast<std::uint32_t>(n);
                out += n;
                count -= n;
                continue;
            }
            bool read;
            if constexpr (floats)
                read = ReadFloat(*out++);
            else
                read = ReadUInt(*out++);
            if (!read) return false;
            --count;
        }
        return true;
    }

    std::size_t Left() const { return static_cast<std::size_t>(end - p); }
    std::size_t ElementSize() const { return listKind == TokenIntegerList ? 4 : floatSize; }

    bool Peek16(std::uint16_t& v) const
    {
        if (Left() < 2) return false;
        std::memcpy(&v, p, 2);
        return true;
    }
    bool Take16(std::uint16_t& v)
    {
        if (!Peek16(v)) return false;
        p += 2;
        return true;
    }
    bool Take32(std::uint32_t& v)
    {
        if (Left() < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    }

    double TakeListFloat()
    {
        if (floatSize == 8)
        {
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            return d;
        }
        float f;
        std::memcpy(&f, p, 4);
        p += 4;
        return f;
    }

    // Moves to the next number token, skipping separators and empty lists. A single integer
    // sets listLeft to ~0 with its value just behind p.
    bool StartNumbers()
    {
        for (;;)
        {
            std::uint16_t id;
            if (!Peek16(id)) return false;
            if (id == TokenComma || id == TokenSemicolon)
            {
                p += 2;
                continue;
            }
            if (id == TokenInteger)
            {
                if (Left() < 6) return false;
                p += 6;
                listLeft = ~0u;
                return true;
            }
            if (id != TokenIntegerList && id != TokenFloatList) return false;
            std::uint32_t count;
            if (Left() < 6) return false;
            std::memcpy(&count, p + 2, 4);
            const std::uint64_t bytes =
                static_cast<std::uint64_t>(count) * (id == TokenIntegerList ? 4 : floatSize);
            if (bytes > Left() - 6) return false;
            p += 6;
            listKind = id;
            listLeft = count;
            if (count) return true;
        }
    }

    const std::uint8_t* p;
    const std::uint8_t* end;
    const std::uint8_t* begin;
    unsigned floatSize;
    std::uint16_t listKind = 0;
    std::uint32_t listLeft = 0;
};

} // namespace d3dx::detail
