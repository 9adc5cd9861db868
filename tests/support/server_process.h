#pragma once
// A reference server started by a test as its own process, on 127.0.0.1 with an ephemeral port:
// its JSON log lines are collected (each must be one JSON object), and the "listening" line says
// where it is. Everything waits a bounded time.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <functional>

namespace tessalor::test {

class ServerProcess {
public:
    ~ServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

    // Starts `program` with `arguments` and waits for its "listening" line; false when it does
    // not come within 15 s.
    bool start(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { _read(); });
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10'000))
            return false;
        return waitFor([this] { return !m_url.isEmpty(); }, 15'000);
    }

    // ws://127.0.0.1:PORT or http://…, as the server announced it.
    QString url() const { return m_url; }
    quint16 port() const { return static_cast<quint16>(m_url.section(QLatin1Char(':'), -1).toUInt()); }

    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }

    // Log lines so far; lines that were not one JSON object each are counted in badLines().
    const QList<QJsonObject> &lines() const { return m_lines; }
    int badLines() const { return m_badLines; }
    QStringList badTexts() const { return m_badTexts; }
    QByteArray rawOutput() const { return m_raw; }
    bool hasEvent(const QString &event) const { return count(event) > 0; }
    int count(const QString &event) const
    {
        int n = 0;
        for (const QJsonObject &line : m_lines)
            n += line.value(QStringLiteral("event")).toString() == event;
        return n;
    }
    QJsonObject last(const QString &event) const
    {
        for (auto it = m_lines.crbegin(); it != m_lines.crend(); ++it)
            if (it->value(QStringLiteral("event")).toString() == event)
                return *it;
        return {};
    }

    // Spins the event loop until `done` or `ms` passed.
    static bool waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Waits for the process to end: its exit code, or -1 when it did not end within `ms`.
    int waitForExit(int ms)
    {
        if (!waitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms))
            return -1;
        _read();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

private:
    void _read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            m_raw += line;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                ++m_badLines;
                m_badTexts.append(QString::fromUtf8(line));
                continue;
            }
            const QJsonObject object = doc.object();
            m_lines.append(object);
            if (object.value(QStringLiteral("event")).toString() == QLatin1String("listening"))
                m_url = object.value(QStringLiteral("url")).toString();
        }
    }

    QProcess m_process;
    QList<QJsonObject> m_lines;
    int m_badLines = 0;
    QStringList m_badTexts;
    QByteArray m_raw;
    QString m_url;
};

} // namespace tessalor::test
