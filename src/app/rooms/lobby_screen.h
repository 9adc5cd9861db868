#pragma once
// A room before its match: the chat fills the page, a folding panel over it shows the people
// (ready marks, knocks to let in, friends to invite) and the room's settings, the top bar holds
// the lock and keep switches and the room menu, and the bottom bar "Ready" and "Start". While the
// player waits at the door the page says so and shows nothing else.
//
// The screen reads everything from its LobbyClient and sends every change through it; the server
// answers with a new room state and the screen follows. When the room's match starts it runs
// `onStart` once (which takes the client's connection on the spot). It closes itself when the
// player is no longer in the room; the back action closes it without leaving.
//
// Names, room names and chat lines come from other players and are shown as plain text.

#include "app/net/lobby_client.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tessalor {

class Notice;
class ToggleSwitch;

class LobbyScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPanelMaxShare = 0.62; // of the page's height
    static constexpr int kPanelMargin = 8;
    static constexpr int kInviteNoticeMs = 2000;
    static constexpr int kTwoColumnWidth = 620; // narrower panels stack people over settings

    LobbyScreen(LobbyClient &client, std::function<void()> onStart, QWidget *parent = nullptr);
    ~LobbyScreen() override;

    bool rosterOpen() const { return m_rosterOpen; }
    void setRosterOpen(bool open);
    bool entered() const { return m_entered; }
    bool leaving() const { return m_leaving; }
    LobbyClient *client() const { return m_client; }

    // The room menu's dialogs (also reached from the menu button).
    void openRenameDialog();
    void openLeaveDialog();
    void openCloseDialog();
    // The room menu as it stands now (built on demand; tests read its entries).
    QMenu *roomMenu();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Stepper {
        QToolButton *minus;
        QToolButton *plus;
        QLabel *value;
        int min;
        int max;
        std::function<int(const HexSettings &)> get;
        std::function<HexSettings::Changes(int)> set;
    };
    struct SliderRow {
        QWidget *row;
        QSlider *slider;
        QLabel *value;
        std::function<int(const HexSettings &)> position;   // clamped into the slider's range
        std::function<HexSettings::Changes(int)> set;        // from a slider position
        std::function<QString(int)> text;                    // of a slider position
    };

    void _onChanged();
    void _refresh();
    void _layoutPanel();
    void _refreshTopBar();
    void _refreshPeople();
    void _refreshSettings();
    void _refreshChat();
    void _refreshBottomBar();
    void _send();
    void _change(const HexSettings::Changes &changes);

    QWidget *_buildTopBar();
    QWidget *_buildKnockPage();
    QWidget *_buildRoomPage();
    QWidget *_buildSettingsEditor(QWidget *parent);
    QWidget *_buildBottomBar();
    QWidget *_settingRow(const QString &label, QWidget *control, QWidget *parent);
    QWidget *_stepper(const QString &label, int min, int max, std::function<int(const HexSettings &)> get,
                      std::function<HexSettings::Changes(int)> set, const QString &name, QWidget *parent);
    QWidget *_slider(const QString &label, int steps, std::function<int(const HexSettings &)> position,
                     std::function<HexSettings::Changes(int)> set, std::function<QString(int)> text,
                     const QString &name, QWidget *parent);
    QButtonGroup *_segments(const QString &label, const std::vector<std::pair<QString, QString>> &options,
                            const QString &name, QWidget *parent, QVBoxLayout *column);

    QPointer<LobbyClient> m_client;
    std::function<void()> m_onStart;
    bool m_entered = false;
    bool m_rosterOpen = true;
    bool m_leaving = false;

    // Top bar.
    QLabel *m_title = nullptr;
    QWidget *m_lockBox = nullptr;
    QLabel *m_padlock = nullptr;
    ToggleSwitch *m_lockSwitch = nullptr;
    QWidget *m_keepBox = nullptr;
    QLabel *m_keepWord = nullptr;
    ToggleSwitch *m_keepSwitch = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;

    QStackedWidget *m_body = nullptr;
    QWidget *m_roomPage = nullptr;

    // Panel.
    QFrame *m_panel = nullptr;
    QLabel *m_hereCount = nullptr;
    QLabel *m_knockBadge = nullptr;
    QLabel *m_fold = nullptr;
    QScrollArea *m_panelScroll = nullptr;
    QBoxLayout *m_panelColumns = nullptr;
    QWidget *m_people = nullptr;
    QVBoxLayout *m_peopleColumn = nullptr;
    QString m_peopleKey;

    // Settings editor.
    QWidget *m_lockedLine = nullptr;
    QComboBox *m_modeBox = nullptr;
    std::vector<Stepper> m_steppers;
    std::vector<SliderRow> m_sliders;
    QWidget *m_lavaRow = nullptr;
    QWidget *m_holdRow = nullptr;
    QWidget *m_graceRow = nullptr;
    QWidget *m_trailRow = nullptr;
    QWidget *m_killsRow = nullptr;
    QButtonGroup *m_skill = nullptr;
    QButtonGroup *m_visible = nullptr;
    QButtonGroup *m_entry = nullptr;

    // Chat.
    QScrollArea *m_chatScroll = nullptr;
    QVBoxLayout *m_chatColumn = nullptr;
    std::vector<ChatLine> m_chatShown;
    QLineEdit *m_input = nullptr;
    QToolButton *m_sendButton = nullptr;

    // Bottom bar.
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_readyButton = nullptr;
    QPushButton *m_startButton = nullptr;

    Notice *m_notice = nullptr;
};

} // namespace tessalor
