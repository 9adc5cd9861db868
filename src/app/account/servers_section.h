#pragma once
// The settings' "Servers" section: the game server and the account service the game uses, each
// an address field with the built-in default as its placeholder, "Use default" and a check. The
// addresses are kept in the preferences store under "game_server_host" and "account_host" (an
// empty field removes the key: the built-in default again).

#include "app/shell/server_address_field.h"

#include <QFrame>

#include <chrono>

namespace tessalor {

class ServersSection : public QFrame {
    Q_OBJECT

public:
    explicit ServersSection(QWidget *parent = nullptr, std::chrono::milliseconds checkSettle = std::chrono::milliseconds(600),
                            std::chrono::milliseconds checkLimit = std::chrono::seconds(5));

    ServerAddressField *gameServer() const { return m_gameServer; }
    ServerAddressField *accountService() const { return m_accountService; }
    // Either address differs from what the store held at opening.
    bool dirty() const;
    // Writes both addresses; false when the store could not be written.
    bool save();

signals:
    void changed();

private:
    ServerAddressField *m_gameServer = nullptr;
    ServerAddressField *m_accountService = nullptr;
    QString m_initialGameServer;
    QString m_initialAccountService;
};

// The URL an account-service address stands for ("https://" when it names no scheme), and the
// sentence refusing it when it is not one the game uses ("" when it is).
QString accountServiceUrl(const QString &address);
QString refusedAccountService(const QString &url);

} // namespace tessalor
