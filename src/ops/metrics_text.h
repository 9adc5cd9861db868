#pragma once
// Metrics in the Prometheus text exposition format (version 0.0.4): counters, gauges and
// histograms with labels, written family by family with their HELP and TYPE lines.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace tessalor {

using MetricLabels = std::vector<std::pair<QString, QString>>;

// Cumulative-bucket histogram: observe() adds a value to the first bucket whose upper bound
// holds it (and every later one when written); +Inf is implicit.
class Histogram {
public:
    explicit Histogram(std::vector<double> upperBounds);
    void observe(double value);
    void reset();

    const std::vector<double> &bounds() const { return m_bounds; }
    // Per bucket, not cumulative; one more than bounds() for +Inf.
    const std::vector<std::uint64_t> &counts() const { return m_counts; }
    double sum() const { return m_sum; }
    std::uint64_t count() const { return m_count; }

private:
    std::vector<double> m_bounds;
    std::vector<std::uint64_t> m_counts;
    double m_sum = 0;
    std::uint64_t m_count = 0;
};

class MetricsText {
public:
    // The content type a scraper expects.
    static const char *contentType() { return "text/plain; version=0.0.4; charset=utf-8"; }

    // Starts a family: its HELP and TYPE ("counter", "gauge", "histogram"). Samples follow.
    void family(const char *name, const char *type, const char *help);
    void sample(const char *name, double value, const MetricLabels &labels = {});
    // A whole histogram family of one sample set.
    void histogram(const char *name, const char *help, const Histogram &h, const MetricLabels &labels = {});
    // Histogram samples inside a family already started.
    void histogramSamples(const char *name, const Histogram &h, const MetricLabels &labels = {});

    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

} // namespace tessalor
