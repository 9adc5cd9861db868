#pragma once
// The bottom notice: one short sentence shown over the bottom of the window for 4 seconds, for
// the small failures of a screen ("Couldn't save — please try again"). One overlay per window,
// shared by every page; a new notice replaces the one on screen.

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace tessalor {

class Notice : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultMs = 4000;

    explicit Notice(QWidget *parent, int durationMs = kDefaultMs);

    // `color`: the text's colour when not the usual one (light red for failures that matter).
    void showText(const QString &text, QColor color = {});
    QString text() const;
    bool showing() const { return isVisible(); }
    // Lays itself out along the bottom of its parent (called on resize).
    void place();

private:
    QLabel *m_label = nullptr;
    QTimer m_timer;
};

// Shows `text` in the notice of the window `from` belongs to.
void showNotice(QWidget *from, const QString &text, QColor color = {});

} // namespace tessalor
