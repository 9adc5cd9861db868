#pragma once
// The friend button of a profile and of the player card in online matches: "Add friend",
// "Added" (the player listed them) or "Friends" (both listed each other). Pressing it adds the
// player, or removes them when already listed; there is no confirmation. It shows nothing when
// signed out, for an empty id, and for the player's own profile.

#include "app/hud/hex_button.h"

#include <QPointer>
#include <QStringList>

namespace tessalor {

class Account;
class Spinner;

class FriendButton : public HexButton {
    Q_OBJECT

public:
    enum class State { hidden, addFriend, added, friends };

    static constexpr QRgb kFriendsColor = 0xFF2E7D32; // dark green
    static constexpr QRgb kAddedColor = 0xFF33404F;   // slate
    static constexpr QRgb kAddColor = 0xFFFF5252;     // accent red

    // `theirFriends` is that player's own friend list, for telling "Friends" from "Added".
    FriendButton(Account &account, QString playerId, QStringList theirFriends, QWidget *parent = nullptr);

    State state() const { return m_state; }
    bool busy() const { return m_busy; }
    void setTheirFriends(QStringList theirFriends);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _press();
    void _placeSpinner();

    QPointer<Account> m_account;
    QString m_playerId;
    QStringList m_theirFriends;
    State m_state = State::hidden;
    char16_t m_stateIcon = 0;
    bool m_busy = false;
    Spinner *m_spinner = nullptr;
};

} // namespace tessalor
