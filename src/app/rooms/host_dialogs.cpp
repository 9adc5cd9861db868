/*
 * Lays out two fixed-width modal dialogs in their constructors and paints their surface by hand.
 * In the host dialog each radio button's group id is its index in m_interfaces, which is how
 * choice() gets from the checked button back to an interface. The join dialog ties its button to
 * the address field's signals, so it can be pressed just while the last check of the current text
 * succeeded. Accepting starts and joins nothing here; the result is read afterwards through
 * choice() and port(), or url().
 */
#include "app/rooms/host_dialogs.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "core/protocol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessalor {

namespace {

void paintSurface(QWidget *w)
{
    // The inset by half a pixel puts the one-pixel outline on pixel centres: at a width of 460 it
    // runs from 0.5 to 459.5 and is neither blurred over two pixels nor cut off at the edge.
    QPainter p(w);
    p.fillRect(w->rect(), QColor::fromRgba(theme::kSurface));
    p.setPen(QColor(255, 255, 255, 28));
    p.drawRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

HexButton *accentButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new HexButton(text, parent);
    b->setObjectName(name);
    b->setFillColor(QColor::fromRgba(theme::kAccent));
    b->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
    b->setMinimumSize(140, 40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

const QString kDialogStyle = QStringLiteral(
    "QRadioButton { color: #ECEFF1; font-size: 14px; spacing: 8px; }"
    "QSpinBox { background: #101217; color: #ECEFF1; border: 1px solid #3A3F4B; border-radius: 6px;"
    " padding: 6px 8px; font-size: 14px; }");

} // namespace

HostDialog::HostDialog(std::vector<HostInterface> interfaces, QWidget *parent)
    : QDialog(parent)
    , m_interfaces(std::move(interfaces))
{
    // With at least one entry guaranteed here, button(0) below and the fallback to index 0 in
    // choice() have something to refer to.
    if (m_interfaces.empty())
        m_interfaces.push_back(HostInterface{QHostAddress(QHostAddress::LocalHost), {}});
    setObjectName(QStringLiteral("hostDialog"));
    setWindowTitle(QStringLiteral("Host a game"));
    setModal(true);
    setStyleSheet(kDialogStyle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 18, 22);
    column->setSpacing(12);
    column->addWidget(new DialogTitle(QStringLiteral("Host a game"), {}, true, this));
    column->addWidget(plainLabel(QStringLiteral("Tessalor runs a game server while you stay on the multiplayer "
                                                "screen. Friends join it by its address; everybody plays as a guest."),
                                 QStringLiteral("color: #9AA0AA; font-size: 13px;"), this));
    column->addWidget(plainLabel(QStringLiteral("Who can join"), QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 600;"), this));
    m_where = new QButtonGroup(this);
    for (std::size_t i = 0; i < m_interfaces.size(); ++i) {
        auto *b = new QRadioButton(m_interfaces[i].label(), this);
        b->setObjectName(QStringLiteral("hostWhere"));
        // The buttons share one object name; this property tells the loopback one from those that
        // open the game to a network.
        b->setProperty("network", m_interfaces[i].network());
        m_where->addButton(b, int(i));
        column->addWidget(b);
    }
    // hostInterfaces() lists loopback first, so with its list the dialog starts out on the choice
    // that exposes nothing to the network.
    m_where->button(0)->setChecked(true);
    if (m_interfaces.size() == 1)
        column->addWidget(plainLabel(QStringLiteral("No local network was found: only this computer can join."),
                                     QStringLiteral("color: #9AA0AA; font-size: 12px;"), this));
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(plainLabel(QStringLiteral("Port"), QStringLiteral("color: #ECEFF1; font-size: 14px;"), this));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("hostPort"));
    // Leaves out 0, which HostedGame would take as any free port, and the ports below 1024, which
    // many systems keep for privileged programs.
    m_port->setRange(1024, 65535);
    m_port->setValue(HostedGame::kDefaultPort);
    portRow->addWidget(m_port);
    portRow->addStretch();
    column->addLayout(portRow);
    m_start = accentButton(QStringLiteral("Start hosting"), QStringLiteral("startHostingButton"), this);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(m_start, 0, Qt::AlignRight);
    setFixedWidth(460);
}

const HostInterface &HostDialog::choice() const
{
    const int id = m_where->checkedId();
    // checkedId() is -1 when no button is checked; that and an id past the end fall back to the
    // first entry. The reference points into this dialog and must not outlive it.
    return m_interfaces[id >= 0 && std::size_t(id) < m_interfaces.size() ? std::size_t(id) : 0];
}

quint16 HostDialog::port() const { return static_cast<quint16>(m_port->value()); }

void HostDialog::choose(std::size_t index)
{
    // button() gives null for an index without a button, and the selection then stays as it was.
    if (QAbstractButton *b = m_where->button(int(index)))
        b->setChecked(true);
}

void HostDialog::paintEvent(QPaintEvent *) { paintSurface(this); }

JoinAddressDialog::JoinAddressDialog(QWidget *parent, std::chrono::milliseconds settle, std::chrono::milliseconds limit)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("joinAddressDialog"));
    setWindowTitle(QStringLiteral("Join by address"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 18, 22);
    column->setSpacing(12);
    column->addWidget(new DialogTitle(QStringLiteral("Join by address"), {}, true, this));
    ServerAddressField::Options options;
    options.title = QStringLiteral("Game server");

    options.toUrl = [](const QString &address) { return resolveServerUrl(address); };
    options.settle = settle;
    options.limit = limit;
    m_field = new ServerAddressField(options, QString(), this);
    m_field->setObjectName(QStringLiteral("joinAddress"));
    // The field must contain a child of this name, as the pointer is used at once. There is no
    // default server to go back to when joining by address.
    m_field->findChild<QWidget *>(QStringLiteral("useDefaultButton"))->hide();
    m_field->edit()->setPlaceholderText(QStringLiteral("192.168.1.20:7470 or play.example.org"));
    column->addWidget(m_field);
    m_join = accentButton(QStringLiteral("Join"), QStringLiteral("joinButton"), this);
    m_join->setEnabled(false);
    // Joins once the address answered.
    connect(m_field, &ServerAddressField::edited, this, [this] { m_join->setEnabled(false); });
    // An edit disables the button again, so a check that succeeded for the previous text cannot
    // let a changed address through. It comes back once a check has finished, was ok and the field
    // holds a value.
    connect(m_field, &ServerAddressField::checked, this, [this] {
        m_join->setEnabled(m_field->lastCheck() && m_field->lastCheck()->ok() && !m_field->value().isEmpty());
    });
    connect(m_join, &QPushButton::clicked, this, [this] {
        if (m_join->isEnabled())
            accept();
    });
    column->addWidget(m_join, 0, Qt::AlignRight);
    setFixedWidth(480);
    m_field->edit()->setFocus();
}

void JoinAddressDialog::paintEvent(QPaintEvent *) { paintSurface(this); }

} // namespace tessalor
