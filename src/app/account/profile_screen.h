#pragma once
// Another player's profile: picture and name, "They added you as a friend", the friend button,
// the always-ally switch and the league record. Opened from a league board or a friends list
// (see openProfile in leaderboard_screen.h).

#include "app/net/corvalen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tessalor {

class FriendButton;
class PlayerAvatar;
class ToggleSwitch;

class ProfileScreen : public QWidget {
    Q_OBJECT

public:
    // `displayName` and `avatarUrl` are what the opener already knows; they are shown until and
    // unless the loaded profile has its own.
    ProfileScreen(Account &account, QString id, QString displayName, QString avatarUrl, QWidget *parent = nullptr);

    QString playerId() const { return m_id; }
    bool loading() const { return m_loading; }
    // The name in the header ("(unnamed)" for an empty one).
    QString shownName() const;
    // Null until a profile was loaded (and when it is hidden, see FriendButton).
    FriendButton *friendButton() const { return m_friendButton; }
    // Null unless the always-ally tile is shown.
    ToggleSwitch *allySwitch() const { return m_allySwitch; }
    bool theyAddedYouShown() const;

signals:
    void closed();

private:
    QCoro::Task<> _load();
    void _showProfile();
    void _showRecord();
    void _refreshRelations();
    QCoro::Task<> _setAlwaysAlly(bool on);

    QPointer<Account> m_account;
    QString m_id;
    QString m_name;
    QString m_avatarUrl;
    bool m_loading = true;
    std::optional<Profile> m_profile;
    std::map<QString, LeagueStats> m_stats;

    PlayerAvatar *m_avatar = nullptr;
    QLabel *m_nameLabel = nullptr;
    QVBoxLayout *m_relations = nullptr;
    QWidget *m_theyAdded = nullptr;
    FriendButton *m_friendButton = nullptr;
    QWidget *m_allyTile = nullptr;
    QLabel *m_allyIcon = nullptr;
    ToggleSwitch *m_allySwitch = nullptr;
    bool m_allyBusy = false;
    QVBoxLayout *m_record = nullptr;
};

} // namespace tessalor
