// Every character the game shows has a font that draws it: the texts and symbols of the game's
// sources (string literals, \u escapes included, and the icon code points) are checked against
// the fonts the game can use on this machine, the embedded icon font among them. A character no
// font covers would be drawn as an empty box.
#include "app/hud/app_theme.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QtTest>

#include <cctype>
#include <map>
#include <set>

namespace {

// The private use area of the 16-bit range, both ends included. Unicode gives these code points no
// meaning, so what they look like depends on the font.
bool privateUse(char32_t cp) { return cp >= 0xE000 && cp <= 0xF8FF; }

struct Use {
    QString where; // file:line
};

// The code points inside the string literals of one source file, with where they appear.
void literalsOf(const QString &path, const QString &relative, std::map<char32_t, Use> &out)
{
    QFile file(path);
    // An unreadable file adds nothing and raises no error here; initTestCase checks the totals
    // instead.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString s = QString::fromUtf8(file.readAll());
    // Whole code points, so a character above U+FFFF is one element and not a surrogate pair that
    // would be looked up as two.
    const QList<uint> cps = s.toUcs4();
    int line = 1;
    // Skips control characters and keeps only the first place a character is seen. `line` is
    // captured by reference, so the place follows the scan.
    auto note = [&](char32_t cp) {
        if (cp >= 0x20 && cp != 0x7F && !out.contains(cp))
            out[cp] = {relative + QLatin1Char(':') + QString::number(line)};
    };
    // Reads exactly `digits` hex digits from `at`. On failure `value` keeps what it had, and the
    // caller treats the backslash as an ordinary escape.
    auto hexAt = [&](qsizetype at, int digits, char32_t &value) {
        if (at + digits > cps.size())
            return false;
        QString text;
        // The test for 128 comes first because std::isxdigit is undefined for values that do not
        // fit an unsigned char.
        for (int i = 0; i < digits; ++i) {
            if (cps[at + i] >= 128 || !std::isxdigit(int(cps[at + i])))
                return false;
            text += QChar(char16_t(cps[at + i]));
        }
        value = text.toUInt(nullptr, 16);
        return true;
    };
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < cps.size() && cps[i + 1] == '/') {
            while (i < cps.size() && cps[i] != '\n')
                ++i;
            // Steps back so that the outer loop's own step lands on the newline and counts it.
            --i;
        } else if (c == '/' && i + 1 < cps.size() && cps[i + 1] == '*') {
            for (i += 2; i + 1 < cps.size() && !(cps[i] == '*' && cps[i + 1] == '/'); ++i)
                line += cps[i] == '\n';
            ++i;
        } else if (c == '\'') {
            // Character literals are passed over so that '"' does not open a string. The extra
            // step after a backslash keeps '\'' from ending early.
            for (++i; i < cps.size() && cps[i] != '\''; ++i)
                i += cps[i] == '\\';
        } else if (c == '"') {
            // In a raw string a backslash is plain text and newlines are allowed, so it needs its
            // own scan up to its own end mark.
            const bool raw = i > 0 && cps[i - 1] == 'R';
            if (raw) {
                QString delimiter;
                for (++i; i < cps.size() && cps[i] != '('; ++i)
                    delimiter += QChar(char16_t(cps[i]));
                // R"x(text)x" ends at )x" and not at the first quote; without a delimiter the end
                // mark is )".
                const QString end = QLatin1Char(')') + delimiter + QLatin1Char('"');
                for (++i; i < cps.size(); ++i) {
                    // Compares the next end.size() characters with the end mark, cut short near
                    // the end of the file to stay within the list.
                    if (QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()) + i, std::min<qsizetype>(end.size(), cps.size() - i)) == end) {
                        i += end.size() - 1;
                        break;
                    }
                    line += cps[i] == '\n';
                    if (cps[i] != '\n')
                        note(cps[i]);
                }
                continue;
            }
            for (++i; i < cps.size() && cps[i] != '"' && cps[i] != '\n'; ++i) {
                char32_t value = 0;
                if (cps[i] == '\\' && i + 1 < cps.size()) {
                    const char32_t e = cps[i + 1];
                    if (e == 'u' && hexAt(i + 2, 4, value)) {
                        note(value);
                        i += 5;
                    } else if (e == 'U' && hexAt(i + 2, 8, value)) {
                        note(value);
                        i += 9;
                    } else {
                        ++i; // \n, \", \\ and the like are not shown as themselves
                    }
                    continue;
                }
                note(cps[i]);
            }
        }
    }
}

// The icon code points the sources name (`char16_t name = 0x…;` in the private use area).
void iconsOf(const QString &path, const QString &relative, std::map<char32_t, Use> &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression constant(QStringLiteral(R"(char16_t\s+\w+\s*=\s*0x([0-9A-Fa-f]{4}))"));
    const QString s = QString::fromUtf8(file.readAll());
    for (auto it = constant.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const char32_t cp = m.captured(1).toUInt(nullptr, 16);
        // Other char16_t constants are not icons and need not be in the icon font.
        if (!privateUse(cp))
            continue;
        // Newlines before the match, plus one: a match on the first line gives 1.
        const int line = int(s.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
        if (!out.contains(cp))
            out[cp] = {relative + QLatin1Char(':') + QString::number(line)};
    }
}

} // namespace

// initTestCase runs before the other slots and fills the maps and fonts once; the tests after it
// only read them.
class TestGlyphs : public QObject {
    Q_OBJECT

private:
    std::map<char32_t, Use> m_text;
    std::map<char32_t, Use> m_icons;
    std::vector<QRawFont> m_fonts;
    QRawFont m_iconFont;

    bool anyFontHas(char32_t cp) const
    {
        for (const QRawFont &f : m_fonts) {
            if (f.supportsCharacter(uint(cp)))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        const QDir root(QStringLiteral(TESSALOR_SOURCE_DIR));
        // What the game client shows comes from these folders; the servers show nothing.
        for (const char *folder : {"src/app", "src/match", "src/sim", "src/client"}) {
            QDirIterator it(root.filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                literalsOf(path, root.relativeFilePath(path), m_text);
                iconsOf(path, root.relativeFilePath(path), m_icons);
            }
        }
        // With empty maps the two coverage tests would pass without checking anything, so a wrong
        // source folder or a broken scan has to fail here.
        QVERIFY2(m_text.size() > 60, "the sources' texts were not found");
        QVERIFY2(m_icons.size() > 20, "the icon code points were not found");

        // The icon font is loaded before any font is looked up. The family comparison then shows
        // that Qt really picked it and did not substitute another.
        const QString iconFamily = tessalor::theme::loadIconFont();
        m_iconFont = QRawFont::fromFont(tessalor::theme::iconFont(24));
        QCOMPARE(m_iconFont.familyName(), iconFamily);
        for (const QString &family : QFontDatabase::families()) {
            QFont font(family);
            // Merging would let Qt fill gaps from other families, which would blur what this one
            // covers.
            font.setStyleStrategy(QFont::NoFontMerging);
            const QRawFont raw = QRawFont::fromFont(font);
            if (raw.isValid() && raw.familyName() == family)
                m_fonts.push_back(raw);
        }
        QVERIFY(!m_fonts.empty());
    }

    // The check itself tells a covered character from one no font has.
    void checkTellsCoveredFromMissing()
    {
        QVERIFY(anyFontHas(U'A'));
        QVERIFY(!anyFontHas(0xFDD0)); // a noncharacter: no font draws it
        // Both answers are asked of the icon font too, since a lookup that said yes to everything
        // would hide missing icons.
        QVERIFY(m_iconFont.supportsCharacter(uint(tessalor::theme::icon::close)));
        QVERIFY(!m_iconFont.supportsCharacter(uint(U'\u2620')));
    }

    void everyTextCharacterHasAFont()
    {
        // Gathers every gap before failing, so one run names them all.
        QStringList missing;
        for (const auto &[cp, use] : m_text) {
            // Another font may have an unrelated picture at a private use code point, so for these
            // only the icon font counts.
            const bool covered = privateUse(cp) ? m_iconFont.supportsCharacter(uint(cp)) : anyFontHas(cp);
            if (!covered)
                missing << QStringLiteral("U+%1 \"%2\" at %3")
                               .arg(uint(cp), 4, 16, QLatin1Char('0'))
                               .arg(QString::fromUcs4(&cp, 1), use.where)
                               .toUpper();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no font draws: ") + missing.join(QStringLiteral("; "))));
    }

    void everyIconIsInTheIconFont()
    {
        QStringList missing;
        for (const auto &[cp, use] : m_icons) {
            if (!m_iconFont.supportsCharacter(uint(cp)))
                missing << QStringLiteral("U+%1 at %2").arg(uint(cp), 4, 16, QLatin1Char('0')).arg(use.where);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("icon font lacks: ") + missing.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestGlyphs)
#include "test_glyphs.moc"
