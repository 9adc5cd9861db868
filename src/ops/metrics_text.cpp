/*
 * Formats metrics by appending to a single text buffer, so the order of calls is the order of the
 * output and a family must be started before its samples. Histograms count each observation in one
 * bucket only, which keeps observing cheap; the running totals the format wants are worked out
 * when the samples are written.
 */
#include "ops/metrics_text.h"

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

QByteArray number(double value)
{
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    // Whole numbers are printed in full, since twelve digits would round 1234567890123. The limit
    // also keeps the cast within the range of qint64.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QByteArray::number(static_cast<qint64>(value));
    return QByteArray::number(value, 'g', 12);
}

// A label value as the format quotes it: backslash, double quote and line feed escaped.
QByteArray labelValue(const QString &value)
{
    QByteArray out;
    // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character never equal an
    // ASCII one.
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out.append("\\\\");
        else if (c == '"')
            out.append("\\\"");
        else if (c == '\n')
            out.append("\\n");
        else
            out.append(c);
    }
    return out;
}

void appendLabels(QByteArray &out, const MetricLabels &labels)
{
    if (labels.empty())
        return;
    out.append('{');
    bool first = true;
    for (const auto &[key, value] : labels) {
        if (!first)
            out.append(',');
        first = false;
        out.append(key.toLatin1()).append("=\"").append(labelValue(value)).append('"');
    }
    out.append('}');
}

} // namespace

Histogram::Histogram(std::vector<double> upperBounds) : m_bounds(std::move(upperBounds))
{
    // Both the binary search in observe() and the running totals need ascending bounds.
    std::sort(m_bounds.begin(), m_bounds.end());
    m_counts.assign(m_bounds.size() + 1, 0);
}

void Histogram::observe(double value)
{
    // Finds the first bound not below the value, so a value equal to a bound belongs to it. With
    // bounds 1 and 5, the value 1 goes to bucket 0, 3 to bucket 1, and 9 to bucket 2, the +Inf
    // one.
    const auto it = std::lower_bound(m_bounds.begin(), m_bounds.end(), value);
    ++m_counts[static_cast<std::size_t>(it - m_bounds.begin())];
    m_sum += value;
    ++m_count;
}

void Histogram::reset()
{
    // The bounds and the number of buckets stay as they are.
    std::fill(m_counts.begin(), m_counts.end(), 0);
    m_sum = 0;
    m_count = 0;
}

void MetricsText::family(const char *name, const char *type, const char *help)
{
    m_text.append("# HELP ").append(name).append(' ').append(help).append('\n');
    m_text.append("# TYPE ").append(name).append(' ').append(type).append('\n');
}

void MetricsText::sample(const char *name, double value, const MetricLabels &labels)
{
    m_text.append(name);
    appendLabels(m_text, labels);
    m_text.append(' ').append(number(value)).append('\n');
}

void MetricsText::histogram(const char *name, const char *help, const Histogram &h, const MetricLabels &labels)
{
    family(name, "histogram", help);
    histogramSamples(name, h, labels);
}

// Writes no HELP or TYPE lines, so several label sets can share one family.
void MetricsText::histogramSamples(const char *name, const Histogram &h, const MetricLabels &labels)
{
    const QByteArray base(name);
    std::uint64_t cumulative = 0;
    // Runs one past the bounds to reach the +Inf bucket. Counts of 2, 1 and 4 are written as 2, 3
    // and 7, the last being equal to the _count sample.
    for (std::size_t i = 0; i <= h.bounds().size(); ++i) {
        cumulative += h.counts()[i];
        MetricLabels withLe = labels;
        withLe.emplace_back(QStringLiteral("le"), QString::fromLatin1(number(i < h.bounds().size() ? h.bounds()[i]
                                                                                                     : INFINITY)));
        sample((base + "_bucket").constData(), static_cast<double>(cumulative), withLe);
    }
    sample((base + "_sum").constData(), h.sum(), labels);
    sample((base + "_count").constData(), static_cast<double>(h.count()), labels);
}

} // namespace tessalor
