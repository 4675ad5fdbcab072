// Builds archive bytes in tests from hex text and quoted ASCII: bytes("84 01 'abc' 86").
#pragma once

#include <QByteArray>

#include <string>

namespace archivetest
{

// Each opening quote needs a closing one, and quoted text cannot itself contain a quote. Hex bytes
// take exactly two digits.
inline QByteArray bytes(const std::string &text)
{
    QByteArray out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '|' || c == '\n') {
            ++i;
        } else if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            out.append(text.substr(i + 1, end - i - 1).c_str());
            i = end + 1;
        } else {
            out.append(char(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// The trailing space lets a test append further hex text directly. The last two bytes swap places
// between the two headers.
inline const std::string littleHeader = "04 0b 'streamtyped' 81 e8 03 ";
inline const std::string bigHeader = "04 0b 'typedstream' 81 03 e8 ";

} // namespace archivetest
