/*
 * Expands a type string into the values it stands for, by recursive descent. walkTypeString starts
 * walk on the whole string; walk calls itself with `single` set for each array element and struct
 * field, so the nested call stops after one type and leaves the position just behind it. An array
 * element is first walked without the callback, to find its end and its number of values, and then
 * replayed once per count.
 */
#include "platform/archive/TypeString.h"

#include <algorithm>
#include <cstring>

namespace platform::archive
{

namespace
{

// Bounds the recursion, and so the stack, for strings that nest arrays or structs.
constexpr int maxTypeNesting = 32;
constexpr qint64 maxArrayCount = qint64(1) << 31;

// With `atom` null the type is only checked, and `atoms` receives how many values it stands
// for (saturating), so that nothing replays an element that yields no values.
bool walk(QByteArrayView type, qsizetype &pos, int depth, bool single,
          const std::function<bool(char, qint64)> *atom, qint64 &atoms)
{
    if (depth > maxTypeNesting)
        return false;
    auto addAtoms = [&atoms](qint64 n) { atoms = std::min<qint64>(atoms + n, maxArrayCount); };
    while (pos < type.size()) {
        const char c = type[pos];
        if (c == '[') {
            ++pos;
            qint64 count = 0;
            bool digits = false;
            while (pos < type.size() && type[pos] >= '0' && type[pos] <= '9') {
                count = count * 10 + (type[pos] - '0');
                // Tested after each digit, so `count` cannot overflow however many digits follow.
                if (count > maxArrayCount)
                    return false;
                ++pos;
                digits = true;
            }
            if (!digits || pos >= type.size())
                return false;
            // A char array is one atom: "[16c]" calls back once with ('r', 16), not sixteen times
            // with 'c'.
            if ((type[pos] == 'c' || type[pos] == 'C') && pos + 1 < type.size() && type[pos + 1] == ']') {
                pos += 2;
                addAtoms(1);
                if (atom && !(*atom)('r', count))
                    return false;
            } else {
                const qsizetype elementStart = pos;
                qsizetype elementEnd = pos;
                qint64 elementAtoms = 0;
                if (!walk(type, elementEnd, depth + 1, true, nullptr, elementAtoms))
                    return false;
                if (elementEnd >= type.size() || type[elementEnd] != ']')
                    return false;
                // Dividing first avoids overflow. For "[3{a=ii}]" the element yields 2 values, so
                // 6 are added.
                addAtoms(elementAtoms > 0 && count > maxArrayCount / elementAtoms ? maxArrayCount
                                                                                  : elementAtoms * count);
                // An element such as "[0i]" yields nothing, and a large count would only spin
                // here.
                if (atom && elementAtoms > 0) {
                    for (qint64 i = 0; i < count; ++i) {
                        qsizetype p = elementStart;
                        qint64 ignored = 0;
                        if (!walk(type, p, depth + 1, true, atom, ignored))
                            return false;
                    }
                }
                pos = elementEnd + 1;
            }
        } else if (c == '{') {
            const qsizetype eq = type.indexOf('=', pos);
            if (eq < 0)
                return false;
            pos = eq + 1;
            if (pos >= type.size() || type[pos] == '}')
                return false; // a struct without fields stands for nothing
            while (pos < type.size() && type[pos] != '}') {
                if (!walk(type, pos, depth + 1, true, atom, atoms))
                    return false;
            }
            if (pos >= type.size())
                return false;
            ++pos;
        } else if (isScalarCode(c)) {
            ++pos;
            addAtoms(1);
            if (atom && !(*atom)(c, 1))
                return false;
        } else {
            return false;
        }
        if (single)
            return true;
    }
    return true;
}

} // namespace

bool isScalarCode(char code)
{
    // strchr also finds the terminating zero, so code 0 has to be excluded first.
    return code != 0 && std::strchr("cCBsSiIlLqQfd@#*:+%", code) != nullptr;
}

bool walkTypeString(QByteArrayView type, const std::function<bool(char code, qint64 count)> &atom)
{
    // walk accepts an empty string, as its loop never runs.
    if (type.isEmpty())
        return false;
    qsizetype pos = 0;
    qint64 atoms = 0;
    return walk(type, pos, 0, false, &atom, atoms);
}

} // namespace platform::archive
