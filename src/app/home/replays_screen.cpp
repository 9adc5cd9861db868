/*
 * Lists the stored replays as rows and lets the user watch or export each one. The constructor
 * fills in default hooks, builds the page and calls reload, which empties the list and adds a row
 * for each file the store reports. Each row reads and decodes its file while it is built, and that
 * result decides which buttons work. Watching and exporting go through the hooks, so a caller can
 * replace the viewer or the save dialog. Leaving is signalled with closed; the screen does not
 * remove itself.
 */
#include "app/home/replays_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"
#include "app/match/replay_screen.h"
#include "app/shell/notice.h"
#include "match/match_replay.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

ReplaysScreen::ReplaysScreen(ReplayStore store, QWidget *parent, Hooks hooks)
    : QWidget(parent), m_store(std::move(store)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("replaysScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(pageStyle());
    // A hook supplied by the caller wins. The default captures this, which is sound because it is
    // stored in a member of the same object.
    if (!m_hooks.watch) {
        m_hooks.watch = [this](const Replay &r) {
            auto *viewer = new ReplayScreen(r);
            // Looked up at the click and not in the constructor, as the screen may be placed in a
            // navigator later.
            if (Navigator *nav = Navigator::of(this)) {
                nav->push(viewer);
                viewer->setFocus();
            } else {
                // Without a navigator the viewer opens as a window of its own, still owned by this
                // screen and destroyed with it.
                viewer->setParent(this, Qt::Window);
                viewer->show();
            }
        };
    }
    if (!m_hooks.exportPath) {
        m_hooks.exportPath = [this](const QString &suggested) {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            return QFileDialog::getSaveFileName(this, QStringLiteral("Export replay"), dir + QLatin1Char('/') + suggested,
                                                QStringLiteral("Tessalor replays (*.tsrp)"));
        };
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Replays"), this);
    connect(bar, &AppBar::backClicked, this, [this] { emit closed(); });
    outer->addWidget(bar);
    QScrollArea *scroll = nullptr;
    m_list = scrollingColumn(this, 720, &scroll);
    outer->addWidget(scroll, 1);
    // Needs m_list, so it comes after the column has been made.
    reload();
}

ReplaysScreen::~ReplaysScreen() = default;

// Can be called repeatedly: the old rows and the stretch are cleared and the count restarts at
// zero before anything is added.
void ReplaysScreen::reload()
{
    clearLayout(m_list);
    m_rows = 0;
    const std::vector<StoredReplay> all = m_store.list();
    if (all.empty()) {
        m_list->addWidget(new Message(theme::icon::play,
                                      QStringLiteral("No replays yet. Every solo match you play is kept here, the last %1 of them.")
                                          .arg(ReplayStore::kKept),
                                      {}, this));
        m_list->addStretch();
        return;
    }
    for (const StoredReplay &stored : all)
        _addRow(stored);
    // Takes up the spare height, so that a few rows stay at the top.
    m_list->addStretch();
}

void ReplaysScreen::_addRow(const StoredReplay &stored)
{
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("replayRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#replayRow { background: rgba(255, 255, 255, 14); border-radius: 10px; }"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 10, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    line->addLayout(texts, 1);

    ReplayFile::Error error = ReplayFile::Error::none;
    const auto bytes = ReplayStore::read(stored.path);
    const std::optional<Replay> replay = bytes ? ReplayFile::decode(*bytes, &error) : std::nullopt;
    // Decoding did not run in this case, so error would still say none and the row could not give
    // a reason.
    if (!bytes)
        error = ReplayFile::Error::damaged;
    const QString when = QLocale().toString(stored.saved.toLocalTime(), QLocale::ShortFormat);
    auto *title = plainLabel(replay ? replayDescription(*replay) : QStringLiteral("Replay"),
                             QStringLiteral("color: white; font-size: 15px; font-weight: 600;"), row);
    title->setObjectName(QStringLiteral("replayRowTitle"));
    texts->addWidget(title);
    // Both tests are needed: decode reports through its result and through error, and a replay
    // that came with an error keeps its description but cannot be watched.
    const bool playable = replay && error == ReplayFile::Error::none;
    const QString detail = playable ? when : when + QStringLiteral(" · ") + ReplayFile::errorText(error);
    auto *sub = plainLabel(detail, QStringLiteral("color: %1; font-size: 12px;").arg(QColor::fromRgba(theme::kTextDim).name()), row);
    sub->setObjectName(QStringLiteral("replayRowDetail"));
    texts->addWidget(sub);

    auto *watch = new QPushButton(QStringLiteral("Watch"), row);
    watch->setObjectName(QStringLiteral("replayWatch"));
    watch->setEnabled(playable);
    watch->setCursor(Qt::PointingHandCursor);
    line->addWidget(watch);
    if (playable) {
        // A copy for the click handler, since the decoded replay is local to this call.
        const Replay r = *replay;
        connect(watch, &QPushButton::clicked, this, [this, r] { m_hooks.watch(r); });
    }
    auto *exportButton = new QPushButton(QStringLiteral("Export…"), row);
    exportButton->setObjectName(QStringLiteral("replayExport"));
    // Export needs just the bytes, so a file that was read but cannot be played can still be
    // copied out.
    exportButton->setEnabled(bytes.has_value());
    // stored refers to an element of the list local to reload, which is gone when the button is
    // clicked, so the path is copied.
    const QString path = stored.path;
    connect(exportButton, &QPushButton::clicked, this, [this, path] {
        const QString to = m_hooks.exportPath(QFileInfo(path).fileName());
        if (to.isEmpty())
            return;
        const bool ok = ReplayStore::exportTo(path, to);
        // Outside a navigator the export still runs, but no message appears.
        if (Navigator *nav = Navigator::of(this); nav && nav->notice())
            nav->notice()->showText(ok ? QStringLiteral("Replay exported.") : QStringLiteral("The replay could not be written there."));
    });
    line->addWidget(exportButton);
    m_list->addWidget(row);
    ++m_rows;
}

// Sends the same signal as the back button in the bar, so both ways out end in one place.
bool ReplaysScreen::handleBack()
{
    emit closed();
    return true;
}

} // namespace tessalor
