#pragma once
// The card of another player in an online match: who they are and how they are doing, and the
// social actions of the game: an alliance for this match, a friend button, blocking, a report to
// the moderators and, for administrators, removing them from the match. It follows the live
// match: on every notification of the model it compares what it would show with what it shows
// and touches only the parts that changed.
//
// Names come from other players and are shown as plain text.

#include "app/net/corvalen.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;

namespace tessalor {

class ElidedLabel;
class FriendButton;
class HexButton;
class LeaveGameDialog;
class NetGame;
class Notice;
class PlayerAvatar;

struct ReportReason {
    const char *key;
    const char *label;
};
inline constexpr ReportReason kReportReasons[] = {
    {"abuse", "Abusive chat"}, {"cheating", "Cheating"}, {"name", "Offensive name"}, {"spam", "Spamming"}};

class PlayerCard : public QDialog {
    Q_OBJECT
public:
    // What the alliance button and the status line show for (allyByMe, allyByThem).
    struct AllianceLook {
        QString label;
        char16_t icon;
        QRgb colour;
        QString status;
        QColor statusColour;
    };
    static AllianceLook allianceLook(bool byMe, bool byThem);

    PlayerCard(Account &account, NetGame &game, std::string playerKey, QWidget *parent = nullptr);

    // Parts, for tests and the gallery.
    bool playerLeft() const;
    QString leftText() const;
    HexButton *allianceButton() const { return m_ally; }
    QString statusText() const;
    QPushButton *blockButton() const { return m_block; }
    QPushButton *reportButton() const { return m_report; }
    QPushButton *ejectButton() const { return m_eject; }
    FriendButton *friendButton() const { return m_friend; }
    QString noticeText() const;
    const QString &requestedId() const { return m_requestedId; }

    // The report and removal flows; public so tests can answer the dialogs.
    void _report();
    void _eject();
    // Redraws from the latest snapshot.
    void _refresh();

signals:
    // The reason list or the removal question opened (tests answer it).
    void flowDialogOpened(QDialog *dialog);

private:
    void _loadProfile(const QString &id);
    void _toggleBlock();
    // Opens a question of the report or removal flow over the card, inside its window.
    void _openOver(LeaveGameDialog *dialog);

    QPointer<Account> m_account;
    QPointer<NetGame> m_game;
    std::string m_key;
    std::optional<Profile> m_profile;
    QString m_requestedId;
    bool m_blockBusy = false;

    // Shown state, so a notification that changes nothing costs a comparison.
    struct Shown {
        bool present = false;
        QString name;
        QString pct;
        std::int64_t kills = 0;
        bool byMe = false;
        bool byThem = false;
        QString accountId;
        bool blockEnabled = false;
        bool blocked = false;
        std::optional<QString> avatarUrl;
        QStringList theirFriends;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_left = nullptr;
    PlayerAvatar *m_avatar = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_pct = nullptr;
    QLabel *m_kills = nullptr;
    HexButton *m_ally = nullptr;
    QPushButton *m_block = nullptr;
    QPushButton *m_report = nullptr;
    QPushButton *m_eject = nullptr;
    QLabel *m_status = nullptr;
    QHBoxLayout *m_friendRow = nullptr;
    FriendButton *m_friend = nullptr;
    Notice *m_notice = nullptr;
};

} // namespace tessalor
