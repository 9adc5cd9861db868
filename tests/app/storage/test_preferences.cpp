#include "app/storage/app_config.h"
#include "app/storage/preferences.h"

#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cmath>
#include <limits>

using namespace tessalor;

namespace {

// Opens a copy of the store's file under a name this process has never opened, so what it sees
// comes from disk and not from values shared in memory with the writer.
std::unique_ptr<Preferences> fromDisk(const QString &path, const QString &scratchDir)
{
    static int n = 0;
    const QString copy = scratchDir + QStringLiteral("/disk-copy-%1.ini").arg(++n);
    if (!QFile::copy(path, copy))
        return nullptr;
    return std::make_unique<Preferences>(copy);
}

// Makes writes to `path` fail while keeping its contents, as a full or read-only disk would: the
// file is moved aside and a directory takes its place, until the returned call puts it back.
bool blockFile(const QString &path)
{
    return QFile::rename(path, path + QStringLiteral(".aside")) && QDir().mkpath(path);
}
bool unblockFile(const QString &path)
{
    return QDir(path).removeRecursively() && QFile::rename(path + QStringLiteral(".aside"), path);
}

void makeFile(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void valuesRoundTripThroughDisk()
    {
        const QString file = path(QStringLiteral("roundtrip.ini"));
        const QString awkward = QStringLiteral("s:=;#[x]\n\"q\" @Variant(1) ü 😀 ,a,b");
        const double tiny = std::numeric_limits<double>::denorm_min();
        {
            Preferences p(file);
            QVERIFY(p.setString(QStringLiteral("text"), awkward));
            QVERIFY(p.setString(QStringLiteral("empty"), QString()));
            QVERIFY(p.setInt(QStringLiteral("max"), std::numeric_limits<std::int64_t>::max()));
            QVERIFY(p.setInt(QStringLiteral("min"), std::numeric_limits<std::int64_t>::min()));
            QVERIFY(p.setDouble(QStringLiteral("third"), 1.0 / 3.0));
            QVERIFY(p.setDouble(QStringLiteral("tiny"), tiny));
            QVERIFY(p.setDouble(QStringLiteral("huge"), -1e308));
            QVERIFY(p.setBool(QStringLiteral("yes"), true));
            QVERIFY(p.setBool(QStringLiteral("no"), false));
            QVERIFY(p.setString(QStringLiteral("group/like"), QStringLiteral("flat")));
        }
        const auto p = fromDisk(file, m_dir.path());
        QVERIFY(p);
        QCOMPARE(p->getString(QStringLiteral("text")), awkward);
        QCOMPARE(p->getString(QStringLiteral("empty")), QString());
        QCOMPARE(p->getInt(QStringLiteral("max")), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(p->getInt(QStringLiteral("min")), std::numeric_limits<std::int64_t>::min());
        QCOMPARE(p->getDouble(QStringLiteral("third")), 1.0 / 3.0); // bit-exact, not fuzzy
        QCOMPARE(p->getDouble(QStringLiteral("tiny")), tiny);
        QCOMPARE(p->getDouble(QStringLiteral("huge")), -1e308);
        QCOMPARE(p->getBool(QStringLiteral("yes")), true);
        QCOMPARE(p->getBool(QStringLiteral("no")), false);
        QCOMPARE(p->getString(QStringLiteral("group/like")), QStringLiteral("flat"));
        QVERIFY(!p->contains(QStringLiteral("never")));
        QVERIFY(!p->getString(QStringLiteral("never")));
    }

    void wrongTypeReadsAbsent_data()
    {
        QTest::addColumn<QString>("written"); // which setter
        QTest::newRow("string \"42\"") << "string";
        QTest::newRow("int 1") << "int";
        QTest::newRow("double 1.0") << "double";
        QTest::newRow("bool true") << "bool";
    }
    void wrongTypeReadsAbsent()
    {
        QFETCH(QString, written);
        Preferences p(path(QStringLiteral("types-%1.ini").arg(written)));
        const QString k = QStringLiteral("k");
        if (written == QLatin1String("string"))
            QVERIFY(p.setString(k, QStringLiteral("42")));
        else if (written == QLatin1String("int"))
            QVERIFY(p.setInt(k, 1));
        else if (written == QLatin1String("double"))
            QVERIFY(p.setDouble(k, 1.0));
        else
            QVERIFY(p.setBool(k, true));

        QVERIFY(p.contains(k));
        QCOMPARE(p.getString(k).has_value(), written == QLatin1String("string"));
        QCOMPARE(p.getInt(k).has_value(), written == QLatin1String("int"));
        QCOMPARE(p.getDouble(k).has_value(), written == QLatin1String("double"));
        QCOMPARE(p.getBool(k).has_value(), written == QLatin1String("bool"));
    }

    void foreignValuesReadAbsent()
    {
        // A hand-edited or damaged file must not turn into values of the wrong meaning.
        const QString file = path(QStringLiteral("foreign.ini"));
        makeFile(file, "[General]\nplain=42\nbadint=i:12abc\nbadbool=b:yes\nbaddouble=d:\nshort=i\n");
        Preferences p(file);
        QVERIFY(!p.getInt(QStringLiteral("plain")));
        QVERIFY(!p.getString(QStringLiteral("plain")));
        QVERIFY(!p.getInt(QStringLiteral("badint")));
        QVERIFY(!p.getBool(QStringLiteral("badbool")));
        QVERIFY(!p.getDouble(QStringLiteral("baddouble")));
        QVERIFY(!p.getInt(QStringLiteral("short")));
    }

    // Hosts are often written into the file by hand, without the "s:" in front.
    void textWrittenByHand_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected"); // null: absent
        QTest::newRow("tagged") << QByteArray("s:play.example.org:9443") << QStringLiteral("play.example.org:9443");
        QTest::newRow("by hand") << QByteArray("play.example.org:9443") << QStringLiteral("play.example.org:9443");
        QTest::newRow("by hand, scheme") << QByteArray("\"https://accounts.example.org\"")
                                         << QStringLiteral("https://accounts.example.org");
        QTest::newRow("an integer") << QByteArray("i:7470") << QString();
        QTest::newRow("a boolean") << QByteArray("b:true") << QString();
    }
    void textWrittenByHand()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        const QString file = path(QStringLiteral("hand%1.ini").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')));
        makeFile(file, "[General]\ngame_server_host=" + line + "\n");
        Preferences p(file);
        const std::optional<QString> text = p.getText(QStringLiteral("game_server_host"));
        QCOMPARE(text.has_value(), !expected.isNull());
        if (text)
            QCOMPARE(*text, expected);
        QVERIFY(!p.getText(QStringLiteral("missing")));
        // The game's server is the one the file names, or the built-in default.
        Preferences::setDefaultFilePath(file);
        const QString host = config::gameServerHost();
        Preferences::setDefaultFilePath({});
        QCOMPARE(host, expected.isNull() ? QString::fromLatin1(config::kDefaultGameServerHost) : expected);
    }

    void removeReachesDisk()
    {
        const QString file = path(QStringLiteral("remove.ini"));
        Preferences p(file);
        QVERIFY(p.setInt(QStringLiteral("gone"), 7));
        QVERIFY(p.setInt(QStringLiteral("kept"), 8));
        QVERIFY(p.remove(QStringLiteral("gone")));
        QVERIFY(p.remove(QStringLiteral("never-there")));
        QVERIFY(!p.contains(QStringLiteral("gone")));
        const auto disk = fromDisk(file, m_dir.path());
        QVERIFY(disk);
        QVERIFY(!disk->contains(QStringLiteral("gone")));
        QCOMPARE(disk->getInt(QStringLiteral("kept")), 8);
    }

    void writeSurvivesImmediateKill()
    {
        // The child writes one value and is killed the moment setString returns: no destructor,
        // no event loop, no exit handler gets a chance to flush anything afterwards.
        const QString file = path(QStringLiteral("killed.ini"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--write-and-die"), file, QStringLiteral("last words")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        Preferences p(file); // never opened by this process before
        QCOMPARE(p.getString(QStringLiteral("token")), QStringLiteral("last words"));
    }

    void unwritableStoreAnswersFalse_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("parent is a regular file") << QStringLiteral("blocker/prefs.ini");
        QTest::newRow("directory where the file belongs") << QStringLiteral("dir.ini");
    }
    void unwritableStoreAnswersFalse()
    {
        QFETCH(QString, file);
        makeFile(path(QStringLiteral("blocker")), "not a directory");
        QVERIFY(QDir().mkpath(path(QStringLiteral("dir.ini"))));

        Preferences p(path(file));
        QVERIFY(!p.setString(QStringLiteral("s"), QStringLiteral("v")));
        QVERIFY(!p.setInt(QStringLiteral("i"), 1));
        QVERIFY(!p.setDouble(QStringLiteral("d"), 1.5));
        QVERIFY(!p.setBool(QStringLiteral("b"), true));
        // What was refused is not visible afterwards, in this instance or another one.
        QVERIFY(!p.contains(QStringLiteral("s")));
        QVERIFY(!p.getInt(QStringLiteral("i")));
        QVERIFY(!Preferences(path(file)).contains(QStringLiteral("b")));
    }

    void eachWriteIsJudgedAlone()
    {
        // After one failed sync QSettings reports an error forever; a later write that reaches
        // the disk must still answer true, and the refused value must not ride along with it.
        const QString file = path(QStringLiteral("recover.ini"));
        Preferences p(file);
        QVERIFY(p.setString(QStringLiteral("before"), QStringLiteral("a")));

        QVERIFY(blockFile(file));
        QVERIFY(!p.setString(QStringLiteral("refused"), QStringLiteral("b")));
        QVERIFY(!p.remove(QStringLiteral("before")));
        QCOMPARE(p.getString(QStringLiteral("before")), QStringLiteral("a"));

        QVERIFY(unblockFile(file));
        QVERIFY(p.setString(QStringLiteral("after"), QStringLiteral("c")));
        QVERIFY(p.setInt(QStringLiteral("again"), 2));

        const auto disk = fromDisk(file, m_dir.path());
        QVERIFY(disk);
        QCOMPARE(disk->getString(QStringLiteral("after")), QStringLiteral("c"));
        QCOMPARE(disk->getInt(QStringLiteral("again")), 2);
        QCOMPARE(disk->getString(QStringLiteral("before")), QStringLiteral("a"));
        QVERIFY(!disk->contains(QStringLiteral("refused")));
        QVERIFY(!p.contains(QStringLiteral("refused")));
    }

    void batchIsAllOrNothing()
    {
        const QString file = path(QStringLiteral("batch.ini"));
        Preferences p(file);
        QVERIFY(p.setInt(QStringLiteral("a"), 1));
        QVERIFY(p.setInts({{QStringLiteral("a"), 10}, {QStringLiteral("b"), 20}}));
        QVERIFY(p.setInts({}));

        QVERIFY(blockFile(file));
        QVERIFY(!p.setInts({{QStringLiteral("a"), 100}, {QStringLiteral("c"), 300}}));
        QCOMPARE(p.getInt(QStringLiteral("a")), 10);
        QVERIFY(!p.contains(QStringLiteral("c")));

        QVERIFY(unblockFile(file));
        QVERIFY(p.setInt(QStringLiteral("d"), 4));
        const auto disk = fromDisk(file, m_dir.path());
        QVERIFY(disk);
        QCOMPARE(disk->getInt(QStringLiteral("a")), 10);
        QCOMPARE(disk->getInt(QStringLiteral("b")), 20);
        QVERIFY(!disk->contains(QStringLiteral("c")));
        QCOMPARE(disk->getInt(QStringLiteral("d")), 4);
    }

    void malformedFileDoesNotFailWrites()
    {
        // QSettings flags a file it could not parse, and keeps the flag after a good write.
        const QString file = path(QStringLiteral("malformed.ini"));
        makeFile(file, "[General\ngarbage\n=x\n\"open quote\n");
        Preferences p(file);
        QVERIFY(p.setInt(QStringLiteral("n"), 5));
        QVERIFY(p.setInt(QStringLiteral("m"), 6));
        const auto disk = fromDisk(file, m_dir.path());
        QVERIFY(disk);
        QCOMPARE(disk->getInt(QStringLiteral("n")), 5);
        QCOMPARE(disk->getInt(QStringLiteral("m")), 6);
    }

    void fileIsOwnerOnly()
    {
        // The session token may live here when no keyring answers.
        constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        const QString fresh = path(QStringLiteral("nested/new/prefs.ini"));
        QVERIFY(Preferences(fresh).setString(QStringLiteral("cvl_token"), QStringLiteral("t")));
        QCOMPARE(QFile::permissions(fresh) & others, QFileDevice::Permissions());

        const QString wide = path(QStringLiteral("wide.ini"));
        makeFile(wide, "");
        QVERIFY(QFile::setPermissions(wide, QFile::permissions(wide) | QFileDevice::ReadOther));
        QVERIFY(Preferences(wide).setBool(QStringLiteral("x"), true));
        QCOMPARE(QFile::permissions(wide) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(wide) & QFileDevice::ReadOwner);
    }

    void staleLockIsTakenOverAtOnce_data()
    {
        QTest::addColumn<bool>("empty");
        // Left by a run killed between creating the lock and filling it.
        QTest::newRow("empty lock") << true;
        // Left by a run whose process id, under the same program name, is now this process's.
        QTest::newRow("lock naming a live process") << false;
    }
    void staleLockIsTakenOverAtOnce()
    {
        QFETCH(bool, empty);
        const QString file = path(QStringLiteral("locked.ini"));
        QVERIFY(Preferences(file).setInt(QStringLiteral("before"), 1));
        QByteArray contents;
        if (!empty) {
            // The exact lock this process would write, taken from a lock it holds elsewhere.
            QLockFile own(path(QStringLiteral("own.lock")));
            QVERIFY(own.tryLock(0));
            QFile held(path(QStringLiteral("own.lock")));
            QVERIFY(held.open(QIODevice::ReadOnly));
            contents = held.readAll();
            QVERIFY(!contents.isEmpty());
        }
        makeFile(file + QStringLiteral(".lock"), contents);

        // Waiting the lock out took 30 s; a generous bound still tells the two apart.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Preferences(file).setInt(QStringLiteral("after"), 2));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
        const auto disk = fromDisk(file, m_dir.path());
        QVERIFY(disk);
        QCOMPARE(disk->getInt(QStringLiteral("before")), 1);
        QCOMPARE(disk->getInt(QStringLiteral("after")), 2);
    }

    void leftoverCopiesAreRemoved()
    {
        // Beside the store: a copy a killed write left a minute ago, one a write may be making
        // right now, and files that only look alike.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("store.ini"));
        makeFile(file, "[General]\ncvl_token=s:secret\n");
        const QString old = file + QStringLiteral(".aB3xYz");
        const QString young = file + QStringLiteral(".Qw7Rt2");
        const QStringList unrelated{file + QStringLiteral(".lock"), file + QStringLiteral(".bak"),
                                    file + QStringLiteral(".ab-cd1"), dir.filePath(QStringLiteral("other.ini.aB3xYz"))};
        for (const QString &f : QStringList{old, young} + unrelated)
            makeFile(f, "[General]\ncvl_token=s:secret\n");
        QFile aged(old);
        QVERIFY(aged.open(QIODevice::ReadWrite));
        QVERIFY(aged.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        aged.close();

        Preferences opened(file); // the first store opened on the file in this run
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(young));
        QCOMPARE(Preferences::removeLeftoverCopies(file, std::chrono::seconds(0)), 1);
        QVERIFY(!QFile::exists(young));
        for (const QString &f : unrelated)
            QVERIFY2(QFile::exists(f), qPrintable(f));
        QCOMPARE(opened.getString(QStringLiteral("cvl_token")), QStringLiteral("secret"));
    }

    void defaultPathCanBeRedirected()
    {
        const QString file = path(QStringLiteral("default.ini"));
        Preferences::setDefaultFilePath(file);
        QCOMPARE(Preferences().filePath(), file);
        QVERIFY(Preferences().setInt(QStringLiteral("k"), 3));
        QCOMPARE(Preferences(file).getInt(QStringLiteral("k")), 3);
        Preferences::setDefaultFilePath({});
        QVERIFY(Preferences::defaultFilePath() != file);
        QVERIFY(Preferences::defaultFilePath().endsWith(QLatin1String("/tessalor.ini")));
    }
};

int main(int argc, char **argv)
{
    // Child mode of writeSurvivesImmediateKill.
    if (argc == 4 && qstrcmp(argv[1], "--write-and-die") == 0) {
        QCoreApplication app(argc, argv);
        Preferences p(QString::fromLocal8Bit(argv[2]));
        if (!p.setString(QStringLiteral("token"), QString::fromLocal8Bit(argv[3])))
            return 1;
        std::raise(SIGKILL);
        return 2;
    }
    QCoreApplication app(argc, argv);
    TestPreferences tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_preferences.moc"
