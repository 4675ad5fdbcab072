#include "platform/archive/TypeString.h"

#include <cstring>

namespace platform::archive {

namespace {

constexpr int maxTypeNesting = 32;
constexpr qint64 maxArrayCount = qint64(1) << 31;

bool walk(QByteArrayView type, qsizetype &pos, int depth, bool single,
          const std::function<bool(char, qint64)> &atom)
{
    if (depth > maxTypeNesting)
        return false;
    while (pos < type.size()) {
        const char c = type[pos];
        if (c == '[') {
            ++pos;
            qint64 count = 0;
            bool digits = false;
            while (pos < type.size() && type[pos] >= '0' && type[pos] <= '9') {
                count = count * 10 + (type[pos] - '0');
                if (count > maxArrayCount)
                    return false;
                ++pos;
                digits = true;
            }
            if (!digits || pos >= type.size())
                return false;
            if ((type[pos] == 'c' || type[pos] == 'C') && pos + 1 < type.size() && type[pos + 1] == ']') {
                pos += 2;
                if (!atom('r', count))
                    return false;
            } else {
                const qsizetype elementStart = pos;
                qsizetype elementEnd = pos;
                // Validate the element once, then replay it `count` times.
                if (!walk(type, elementEnd, depth + 1, true, [](char, qint64) { return true; }))
                    return false;
                if (elementEnd >= type.size() || type[elementEnd] != ']')
                    return false;
                for (qint64 i = 0; i < count; ++i) {
                    qsizetype p = elementStart;
                    if (!walk(type, p, depth + 1, true, atom))
                        return false;
                }
                pos = elementEnd + 1;
            }
        } else if (c == '{') {
            const qsizetype eq = type.indexOf('=', pos);
            if (eq < 0)
                return false;
            pos = eq + 1;
            while (pos < type.size() && type[pos] != '}') {
                if (!walk(type, pos, depth + 1, true, atom))
                    return false;
            }
            if (pos >= type.size())
                return false;
            ++pos;
        } else if (isScalarCode(c)) {
            ++pos;
            if (!atom(c, 1))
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
    return code != 0 && std::strchr("cCBsSiIlLqQfd@#*:+%", code) != nullptr;
}

bool walkTypeString(QByteArrayView type, const std::function<bool(char code, qint64 count)> &atom)
{
    if (type.isEmpty())
        return false;
    qsizetype pos = 0;
    return walk(type, pos, 0, false, atom);
}

} // namespace platform::archive
