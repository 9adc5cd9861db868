#pragma once
// "Leave game?" confirmation shared by the match screens. Answers accepted for "Leave"; the close
// button, Escape or a click outside reject it. Open it with open() and listen to finished(), so
// the match screen keeps its event loop.

#include <QDialog>

namespace tessalor {

class LeaveGameDialog : public QDialog {
    Q_OBJECT
public:
    // `message`: the consequence shown under the title, e.g. "Your progress in this match will be lost.".
    explicit LeaveGameDialog(const QString &message, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tessalor
