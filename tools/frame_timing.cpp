/*
 * Measures how a Qt program spends its UI thread during a set interval. Events from the main loop
 * pass through notify, which times them and sorts them into window repaints, timers and the rest;
 * startRecording and stopRecording bracket that with clock readings. The shares and the report
 * depend on the wall time that stopRecording stores, so they describe an interval only once it has
 * ended. runMeasured drives the whole sequence, and a separate image-copy loop gives a figure to
 * compare frame costs with.
 */
#include "frame_timing.h"

#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tessalor::frames {

std::int64_t clockNs(clockid_t which)
{
    timespec ts{};
    clock_gettime(which, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Takes the list by value because it sorts it. For 10, 20, 30, 40 and q 0.5, pos is 1.5, so the
// result lies halfway between 20 and 30: 25. q must stay within 0 to 1, or the index leaves the
// list.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    // At q 1 lo is already the last element; the min keeps hi on it too.
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

TimingApp::TimingApp(int &argc, char **argv) : QApplication(argc, argv) {}

void TimingApp::startRecording()
{
    m_frameStartsNs.clear();
    m_frameCostNs.clear();
    m_frameCpuNs.clear();
    m_timerNs = m_otherNs = 0;
    m_processCpuStart = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    m_threadCpuStart = clockNs(CLOCK_THREAD_CPUTIME_ID);
    // watchThread has to be called before this, otherwise the difference taken at the stop has no
    // matching start reading.
    if (m_watching)
        m_watchedStart = clockNs(m_watchedClock);
    m_clock.start();
    m_recording = true;
}

void TimingApp::stopRecording()
{
    // A second call must not overwrite the figures: runMeasured stops once in its timer and again
    // after the loop.
    if (!m_recording)
        return;
    m_recording = false;
    m_wallNs = m_clock.nsecsElapsed();
    m_processCpuNs = clockNs(CLOCK_PROCESS_CPUTIME_ID) - m_processCpuStart;
    m_threadCpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID) - m_threadCpuStart;
    if (m_watching)
        m_watchedNs = clockNs(m_watchedClock) - m_watchedStart;
}

void TimingApp::watchThread(pthread_t thread)
{
    m_watching = pthread_getcpuclockid(thread, &m_watchedClock) == 0;
}

// CPU time summed over several threads can exceed 100: 3 s of it in 2 s of wall time gives 150.
// Before the first stop the wall time is zero and so is the result.
double TimingApp::share(std::int64_t ns) const
{
    return m_wallNs > 0 ? 100.0 * static_cast<double>(ns) / static_cast<double>(m_wallNs) : 0;
}

double TimingApp::processCpuPercent() const { return share(m_processCpuNs); }
double TimingApp::mainThreadCpuPercent() const { return share(m_threadCpuNs); }
double TimingApp::watchedThreadCpuPercent() const { return m_watching ? share(m_watchedNs) : 0; }

double TimingApp::framesShare() const
{
    std::int64_t total = 0;
    for (const std::int64_t c : m_frameCostNs)
        total += c;
    return share(total);
}

// Only events handed out by the UI thread's event loop count; the ones sent while handling them
// (the paint events of a repaint, say) are part of their parent's time. Other threads (an
// in-process server) pass through untouched: the counters belong to the UI thread.
bool TimingApp::notify(QObject *receiver, QEvent *event)
{
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    // Depth is counted even when not recording, because startRecording may itself run inside an
    // event handler; events nested in that handler then stay uncounted until it returns.
    if (!m_recording || m_depth > 0) {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }
    const std::int64_t start = m_clock.nsecsElapsed();
    const std::int64_t cpuStart = clockNs(CLOCK_THREAD_CPUTIME_ID);
    ++m_depth;
    const bool result = QApplication::notify(receiver, event);
    --m_depth;
    const std::int64_t spent = m_clock.nsecsElapsed() - start;
    // The handler may have deleted the receiver, so it is only compared by address here. The three
    // lists grow together, so one index describes one frame.
    if (event->type() == QEvent::UpdateRequest && receiver == m_window) {
        m_frameStartsNs.push_back(start);
        m_frameCostNs.push_back(spent);
        m_frameCpuNs.push_back(clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    } else if (event->type() == QEvent::Timer) {
        m_timerNs += spent;
    } else {
        m_otherNs += spent;
    }
    return result;
}

void TimingApp::report(QTextStream &out) const
{
    std::vector<double> intervals;
    // Starting at 1 copes with empty lists; n frames give n - 1 intervals.
    for (std::size_t i = 1; i < m_frameStartsNs.size(); ++i)
        intervals.push_back(static_cast<double>(m_frameStartsNs[i] - m_frameStartsNs[i - 1]) / 1e6);
    std::vector<double> costs, cpu;
    for (const std::int64_t c : m_frameCostNs)
        costs.push_back(static_cast<double>(c) / 1e6);
    for (const std::int64_t c : m_frameCpuNs)
        cpu.push_back(static_cast<double>(c) / 1e6);

    const double seconds = wallSeconds();
    out << "frames " << frames() << " (" << (seconds > 0 ? static_cast<double>(frames()) / seconds : 0)
        << " per second) in " << seconds << " s measured\n";
    out << "frame interval ms: median " << percentile(intervals, 0.5) << ", p90 " << percentile(intervals, 0.9)
        << ", p99 " << percentile(intervals, 0.99) << ", max " << percentile(intervals, 1.0) << "\n";
    out << "frame cost ms (paint + flush): median " << percentile(costs, 0.5) << ", p99 " << percentile(costs, 0.99)
        << ", max " << percentile(costs, 1.0) << "\n";
    out << "frame main-thread CPU ms: median " << percentile(cpu, 0.5) << ", p99 " << percentile(cpu, 0.99) << "\n";
    out << "process CPU (all threads): " << processCpuPercent() << " % of one core; main thread "
        << mainThreadCpuPercent() << " %\n";
}

BlitBaseline measureBlit(QSize size, int count)
{
    QImage target(size, QImage::Format_RGB32);
    // Both images share one opaque format, so the copy needs no blending or conversion.
    QImage picture(size, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(20, 24, 32));
        g.setColorAt(1, QColor(60, 40, 90));
        p.fillRect(picture.rect(), g);
    }
    std::vector<double> ms;
    QPainter p(&target);
    QElapsedTimer t;
    for (int i = 0; i < count; ++i) {
        t.start();
        p.drawImage(0, 0, picture);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return {percentile(ms, 0.5), percentile(ms, 0.99)};
}

void reportBlitBaseline(QTextStream &out, const QWidget &window)
{
    // Scales before rounding: 801 logical pixels at ratio 1.5 make 1201.5, then 1202.
    const QSize device = (QSizeF(window.size()) * window.devicePixelRatioF()).toSize();
    const BlitBaseline blit = measureBlit(device);
    out << "baseline, full-window blit of " << device.width() << "x" << device.height() << ": median " << blit.medianMs
        << " ms, p99 " << blit.p99Ms << " ms\n";
}

void runMeasured(TimingApp &app, double seconds, const std::function<void()> &onStart, int settleMs)
{
    // Precise timers: a coarse one may come 5 % late, which would stretch the measured interval.
    QTimer::singleShot(settleMs, Qt::PreciseTimer, &app, [&app, onStart, seconds] {
        // Runs before the clocks are read, so its own cost stays out of the interval.
        if (onStart)
            onStart();
        app.startRecording();
        QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &app, [&app] {
            app.stopRecording();
            QApplication::quit();
        });
    });
    app.exec();
    // Closes the interval if the loop ended before the second timer fired.
    app.stopRecording();
}

} // namespace tessalor::frames
