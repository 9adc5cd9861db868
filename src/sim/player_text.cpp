/*
 * Reduces typed text to one visible line of limited length, and counts code points.
 * cleanPlayerText() walks the UTF-16 units once, joining surrogate pairs, turning line breaks into
 * spaces and dropping what draws nothing, and only then trims and cuts. The UTF-8 overload
 * converts and goes through the same path.
 */
#include "sim/player_text.h"

#include <QChar>

namespace tessalor {

namespace {

// Characters that end a line or jump to a tab stop; each run of them reads as one space.
bool breaksLine(char32_t c)
{
    switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool drawsNothing(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

} // namespace

QString cleanPlayerText(const QString &text, qsizetype maxChars)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar u = text.at(i);
        char32_t c = u.unicode();
        if (u.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(u, text.at(++i));
        else if (u.isSurrogate())
            continue; // unpaired
        // Tested before drawsNothing(), which would drop tabs and newlines as control characters
        // and glue the words together.
        if (breaksLine(c)) {
            if (!inBreak)
                out.append(QLatin1Char(' '));
            inBreak = true;
            continue;
        }
        // Leaves inBreak alone, so two newlines with a zero-width space between them still give
        // one space.
        if (drawsNothing(c))
            continue;
        inBreak = false;
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    out = out.trimmed();

    // Only surrogate pairs are left, so a cut before the maxChars-th code point is a whole one.
    qsizetype points = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // With maxChars 3, "ab cd" is cut to "ab " and the second trim leaves "ab".
        if (points == maxChars) {
            out.truncate(i);
            return out.trimmed();
        }
        if (out.at(i).isHighSurrogate())
            ++i;
        ++points;
    }
    return out;
}

std::string cleanPlayerText(std::string_view utf8, qsizetype maxChars)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return cleanPlayerText(s, maxChars).toStdString();
}

qsizetype codePointCount(const QString &text)
{
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Raw text may hold unpaired surrogates, so the low half is checked before it is skipped.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++points;
    }
    return points;
}

} // namespace tessalor
