// Plain-text helpers the whole program shares: ASCII case folding, the same in every locale, and
// a heap copy of a C string for the structures that own bare character arrays.
//
//   if (host::EqualIgnoringCase(entry->name, "Ranger.BMP")) ...
//   frame->Name = host::CopyString(name); // delete[] when done; nullptr when out of memory
#pragma once

namespace host
{

// The letter in lower case; every other byte, those of multibyte characters included, as it is.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The texts are equal once A to Z are folded to lower case; a null text equals only null.
bool EqualIgnoringCase(const char* a, const char* b);

// A copy of the text made with new[], or nullptr when it cannot be allocated.
char* CopyString(const char* text);

} // namespace host
