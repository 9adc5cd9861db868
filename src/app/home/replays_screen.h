#pragma once
// The list of the last solo matches kept as replays, newest first: mode, board size, result,
// date and length, with "Watch" and "Export…" on each row. A file that cannot be played says why
// on its row.

#include "app/shell/navigator.h"
#include "app/storage/replay_store.h"

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class QLabel;

namespace tessalor {

struct Replay;

class ReplaysScreen : public QWidget, public BackHandler {
    Q_OBJECT

public:
    struct Hooks {
        // Opens the viewer of a replay; pushes a ReplayScreen by default.
        std::function<void(const Replay &)> watch;
        // Asks where to export a file to (empty: cancelled); a save dialog by default.
        std::function<QString(const QString &suggestedName)> exportPath;
    };

    explicit ReplaysScreen(ReplayStore store = ReplayStore(), QWidget *parent = nullptr, Hooks hooks = {});
    ~ReplaysScreen() override;

    // Reads the folder again.
    void reload();
    int rowCount() const { return m_rows; }

    bool handleBack() override;

signals:
    void closed();

private:
    void _addRow(const StoredReplay &stored);

    ReplayStore m_store;
    Hooks m_hooks;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_empty = nullptr;
    int m_rows = 0;
};

} // namespace tessalor
