#pragma once
// What the frame-timing tools share: an application that times every event the UI thread
// handles, the processor time of the whole process and of the main thread over the measured
// interval, and the report of frame intervals, frame costs and processor use.
//
// A frame is one repaint of the window (Qt's update request on the top-level widget: the paint of
// every widget that asked for it, then the flush to the screen).

#include <QApplication>
#include <QElapsedTimer>
#include <QSize>

#include <pthread.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

class QTextStream;
class QWidget;

namespace tessalor::frames {

// Nanoseconds of the given clock (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID, or a thread's
// own clock from pthread_getcpuclockid).
std::int64_t clockNs(clockid_t which);

// The q-quantile (0 … 1) of `v`, interpolated between neighbours; 0 for an empty list.
double percentile(std::vector<double> v, double q);

class TimingApp : public QApplication {
public:
    TimingApp(int &argc, char **argv);

    // The top-level widget whose repaints count as frames.
    void setWindow(QWidget *window) { m_window = window; }

    // Starts the measured interval: clears what was recorded and reads the clocks.
    void startRecording();
    // Ends it; the figures below then hold still.
    void stopRecording();
    bool recording() const { return m_recording; }

    double wallSeconds() const { return static_cast<double>(m_wallNs) / 1e9; }
    std::size_t frames() const { return m_frameStartsNs.size(); }
    // Share of one core, in percent, over the measured interval.
    double processCpuPercent() const;    // every thread of the process
    double mainThreadCpuPercent() const; // the UI thread alone
    // Of a thread started elsewhere (an in-process server, say), by its processor clock.
    void watchThread(pthread_t thread);
    double watchedThreadCpuPercent() const;
    // Shares of the wall time, in percent.
    double framesShare() const;
    double timersShare() const { return share(m_timerNs); }
    double otherEventsShare() const { return share(m_otherNs); }
    double share(std::int64_t ns) const;

    // The frame lines: count, interval median/p90/p99/max, cost, main-thread CPU per frame, and
    // the process's and main thread's processor use.
    void report(QTextStream &out) const;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QWidget *m_window = nullptr;
    bool m_recording = false;
    int m_depth = 0;
    QElapsedTimer m_clock;
    std::int64_t m_wallNs = 0;
    std::int64_t m_processCpuStart = 0, m_processCpuNs = 0;
    std::int64_t m_threadCpuStart = 0, m_threadCpuNs = 0;
    bool m_watching = false;
    clockid_t m_watchedClock{};
    std::int64_t m_watchedStart = 0, m_watchedNs = 0;
    std::vector<std::int64_t> m_frameStartsNs; // start of each window repaint
    std::vector<std::int64_t> m_frameCostNs;   // its duration
    std::vector<std::int64_t> m_frameCpuNs;    // main-thread processor time it took
    std::int64_t m_timerNs = 0;                // timer events
    std::int64_t m_otherNs = 0;                // everything else the event loop handed out
};

// The painting baseline of this machine at this moment: the median and p99 milliseconds of copying
// one opaque picture of `size` device pixels onto another, over `count` copies.
struct BlitBaseline {
    double medianMs = 0;
    double p99Ms = 0;
};
BlitBaseline measureBlit(QSize size, int count = 200);
// The line of that baseline for the window's size in device pixels.
void reportBlitBaseline(QTextStream &out, const QWidget &window);

// Runs the event loop: lets the window settle for `settleMs` (mapped, caches warm), then measures
// for `seconds` and returns; `onStart` runs as the measurement starts.
void runMeasured(TimingApp &app, double seconds, const std::function<void()> &onStart = {}, int settleMs = 1000);

} // namespace tessalor::frames
