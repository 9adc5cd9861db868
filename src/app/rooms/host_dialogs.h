#pragma once
// The two dialogs that lead off the multiplayer screen to another server: "Host a game" (where
// the game listens: this computer only, the default, or one local-network address chosen
// explicitly, and the port) and "Join by address" (an address with the settings' check).

#include "app/rooms/hosted_game.h"
#include "app/shell/server_address_field.h"

#include <QDialog>

#include <chrono>
#include <vector>

class QButtonGroup;
class QSpinBox;

namespace tessalor {

class HexButton;

class HostDialog : public QDialog {
    Q_OBJECT

public:
    explicit HostDialog(std::vector<HostInterface> interfaces, QWidget *parent = nullptr);

    // What was chosen (loopback unless the player picked another).
    const HostInterface &choice() const;
    quint16 port() const;
    void choose(std::size_t index);
    HexButton *startButton() const { return m_start; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<HostInterface> m_interfaces;
    QButtonGroup *m_where = nullptr;
    QSpinBox *m_port = nullptr;
    HexButton *m_start = nullptr;
};

class JoinAddressDialog : public QDialog {
    Q_OBJECT

public:
    explicit JoinAddressDialog(QWidget *parent = nullptr, std::chrono::milliseconds settle = std::chrono::milliseconds(600),
                               std::chrono::milliseconds limit = std::chrono::seconds(5));

    ServerAddressField *field() const { return m_field; }
    // The server's URL once "Join" was pressed.
    QString url() const { return m_field->url(); }
    HexButton *joinButton() const { return m_join; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ServerAddressField *m_field = nullptr;
    HexButton *m_join = nullptr;
};

} // namespace tessalor
