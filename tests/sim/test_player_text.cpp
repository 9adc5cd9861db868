/*
 * Tests for cleaning text typed by players and for counting its length in code points. The
 * cleaning table gives an input, a limit and the expected result: characters that draw nothing
 * vanish, line breaks turn into a space, the ends are trimmed and the rest is cut to the limit.
 * Inputs that are awkward to write as literals are built by two small helpers, one from code
 * points and one from raw UTF-16 units. Each cleaning row is also run through the UTF-8 overload
 * where possible, and then cleaned a second time.
 */
#include "sim/player_text.h"

#include <QtTest>

using namespace tessalor;

namespace {

// Values above 0xFFFF become a surrogate pair in the result. Passing a length of 1 keeps a zero
// code point as a real character, where a C string would end there.
QString points(std::initializer_list<char32_t> cs)
{
    QString s;
    for (char32_t c : cs)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// Appends each unit unchecked, so it can produce unpaired surrogates, which valid code points
// cannot express.
QString units(std::initializer_list<char16_t> us)
{
    QString s;
    for (char16_t u : us)
        s += QChar(u);
    return s;
}

const QString kFire = QString::fromUtf8("\xF0\x9F\x94\xA5"); // U+1F525, two UTF-16 units

} // namespace

class TestPlayerText : public QObject {
    Q_OBJECT

private slots:
    void cleans_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain kept") << "Ann Lee" << 24 << "Ann Lee";
        QTest::newRow("inner spaces kept") << "Ann  Lee" << 24 << "Ann  Lee";
        QTest::newRow("trimmed") << " \u00a0Ann\u3000 " << 24 << "Ann";
        // Controls are removed without leaving a space behind: seven code points go in and the
        // three letters come out joined.
        QTest::newRow("controls") << points({'A', 0, 'n', 0x1b, 'n', 0x7f, 0x9b}) << 24 << "Ann";
        QTest::newRow("bidi override") << points({'a', 0x202e, 'b', 0x202c, 0x2066, 'c', 0x2069, 0x200f})
                                       << 24 << "abc";
        QTest::newRow("zero width") << points({'a', 0x200b, 'b', 0x200c, 0x200d, 'c', 0xfeff, 0x2060, 0xad})
                                    << 24 << "abc";
        // These lie above 0xFFFF, so each takes two UTF-16 units and both must go; dropping one
        // would leave a lone surrogate.
        QTest::newRow("tag characters") << points({'a', 0xe0041, 0xe007f, 'b'}) << 24 << "ab";
        QTest::newRow("unassigned") << points({'a', 0x0378, 'b', 0xfffe, 0x10ffff}) << 24 << "ab";
        QTest::newRow("private use") << points({'a', 0xe000, 'b', 0xf0000, 0x100001, 'c'}) << 24 << "abc";
        // Covers a high half before a letter, a low half after a letter, and a high half at the
        // very end, where there is no next unit to look at.
        QTest::newRow("lone surrogates") << units({'a', 0xd83d, 'b', 0xdd25, 'c', 0xd83d}) << 24 << "abc";
        // CR LF, a tab and the Unicode separators each become one space per run, unlike typed
        // spaces, which keep their number.
        QTest::newRow("line breaks read as one space")
            << points({'a', '\r', '\n', 'b', '\t', 'c', 0x2028, 0x2029, 'd', 0x85, 'e'}) << 24 << "a b c d e";
        // The zero-width character vanishes without ending the run, so the breaks on both sides of
        // it still merge into one space.
        QTest::newRow("break after removed characters") << points({'a', '\n', 0x200b, '\n', 'b'}) << 24 << "a b";
        QTest::newRow("only what draws nothing") << points({0x202e, '\n', 0x200b, 0xe000}) << 24 << "";
        QTest::newRow("combining marks and emoji kept")
            << QString::fromUtf8("e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") << 24
            << QString::fromUtf8("e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");

        QTest::newRow("at the limit") << QString(24, 'x') << 24 << QString(24, 'x');
        QTest::newRow("over the limit") << QString(30, 'y') << 24 << QString(24, 'y');
        // 25 emoji are 50 UTF-16 units; the limit counts code points, so 24 emoji, or 48 units,
        // remain.
        QTest::newRow("emoji count once") << kFire.repeated(25) << 24 << kFire.repeated(24);
        // 23 letters and the emoji make 24 code points but 25 units. A cut at 24 units would keep
        // half of the emoji.
        QTest::newRow("cut before an emoji, not inside it") << QString(23, 'a') + kFire + "b" << 24
                                                            << QString(23, 'a') + kFire;
        QTest::newRow("limit counts after cleaning")
            << QString(10, QChar(0x200b)) + QString(24, 'z') << 24 << QString(24, 'z');
        // The first five characters are "abc" and two spaces; trimming again after the cut leaves
        // three.
        QTest::newRow("trimmed after the cut") << "abc   def" << 5 << "abc";
        QTest::newRow("limit zero") << "abc" << 0 << "";
        QTest::newRow("chat limit") << QString(250, QChar(0xe9)) << int(kMaxChatChars)
                                    << QString(kMaxChatChars, QChar(0xe9));
    }
    void cleans()
    {
        QFETCH(QString, given);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const QString clean = cleanPlayerText(given, limit);
        QCOMPARE(clean, expected);
        // The UTF-8 form agrees wherever the text is valid UTF-16.
        if (given.isValidUtf16())
            QCOMPARE(QString::fromStdString(cleanPlayerText(given.toStdString(), limit)), expected);
        // Cleaning is settled: a clean text stays as it is.
        QCOMPARE(cleanPlayerText(clean, limit), clean);
    }

    void countsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("latin") << "héllo" << 5;
        QTest::newRow("emoji") << kFire + kFire + "a" << 3;
        // An unpaired surrogate counts as one, so it and the letter give 2.
        QTest::newRow("lone surrogate") << units({0xd83d, 'a'}) << 2;
    }
    void countsCodePoints()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(codePointCount(text), qsizetype(count));
    }
};

QTEST_GUILESS_MAIN(TestPlayerText)
#include "test_player_text.moc"
