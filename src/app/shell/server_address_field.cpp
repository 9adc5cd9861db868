/*
 * Takes a typed server address and reports below it how a check of that address went. Typing
 * restarts a settle timer; its timeout, the Return key and the Check button all lead through
 * check() to the coroutine _check(), which first asks the optional refuse function and then awaits
 * checkServer(). Typing, setValue() and each new check raise m_generation, and a result is kept
 * only when that number is still the same once the coroutine resumes.
 */
#include "app/shell/server_address_field.h"

#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr QRgb kGood = 0xFF81C784;
constexpr QRgb kBad = 0xFFFF8A80;
constexpr QRgb kQuiet = 0xFF9AA0AA;

} // namespace

ServerAddressField::ServerAddressField(Options options, const QString &initial, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setStyleSheet(QStringLiteral(
        "QLineEdit { background: #101217; color: #ECEFF1; border: 1px solid #3A3F4B;"
        " border-radius: 8px; padding: 9px 12px; font-size: 15px; }"
        "QLineEdit:focus { border: 1px solid #FF5252; }"
        "QPushButton { background: #101217; color: #C5CAD3; border: 1px solid #3A3F4B; border-radius: 8px;"
        " padding: 8px 12px; font-size: 13px; font-weight: 600; }"
        "QPushButton:hover { background: #1F232B; }"
        "QPushButton:focus { border: 1px solid #ECEFF1; }"
        "QPushButton:disabled { color: #5A5F6B; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!m_options.title.isEmpty())
        column->addWidget(plainLabel(m_options.title, QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 600;"), this));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_edit = new QLineEdit(initial.trimmed(), this);
    m_edit->setObjectName(QStringLiteral("addressEdit"));
    m_edit->setPlaceholderText(m_options.defaultHost);
    m_edit->setAccessibleName(m_options.title);
    m_edit->setClearButtonEnabled(false);
    row->addWidget(m_edit, 1);
    m_default = new QPushButton(QStringLiteral("Use default"), this);
    m_default->setObjectName(QStringLiteral("useDefaultButton"));
    m_default->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_default);
    m_check = new QPushButton(QStringLiteral("Check"), this);
    m_check->setObjectName(QStringLiteral("checkButton"));
    m_check->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_check);
    column->addLayout(row);
    m_status = plainLabel(QString(), QString(), this);
    m_status->setObjectName(QStringLiteral("checkStatus"));
    column->addWidget(m_status);

    m_settle.setSingleShot(true);
    m_settle.setInterval(m_options.settle);
    connect(&m_settle, &QTimer::timeout, this, &ServerAddressField::check);
    // textEdited comes only from the user's typing, not from setText(), so setValue() has to do
    // the same resets itself.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        ++m_generation; // what was being checked is no longer what the field holds
        m_last.reset();
        m_checking = false;
        m_default->setEnabled(!value().isEmpty());
        if (value().isEmpty()) {
            m_settle.stop();
            _show(_emptyText(), kQuiet);
        } else {
            _show(QString(), kQuiet);
            // Each edit restarts the pause, so the check waits for the last keystroke.
            m_settle.start();
        }
        emit edited();
    });
    // textChanged also fires for setText(), which keeps the button's state right for changes made
    // in code.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { m_default->setEnabled(!value().isEmpty()); });
    connect(m_edit, &QLineEdit::returnPressed, this, &ServerAddressField::check);
    connect(m_default, &QPushButton::clicked, this, [this] {
        setValue(QString());
        // setValue() does not emit edited(), so the button announces the change itself.
        emit edited();
    });
    connect(m_check, &QPushButton::clicked, this, &ServerAddressField::check);
    m_default->setEnabled(!this->value().isEmpty());
    // A non-empty initial address gets no status and no check until the user types or asks for
    // one.
    if (this->value().isEmpty())
        _show(_emptyText(), kQuiet);
}

QString ServerAddressField::value() const { return m_edit->text().trimmed(); }

void ServerAddressField::setValue(const QString &value)
{
    // Makes any check still under way outdated. No new one is started for the value set here.
    ++m_generation;
    m_settle.stop();
    m_last.reset();
    m_checking = false;
    m_edit->setText(value.trimmed());
    m_default->setEnabled(!this->value().isEmpty());
    _show(this->value().isEmpty() ? _emptyText() : QString(), kQuiet);
}

QString ServerAddressField::url() const
{
    const QString address = value().isEmpty() ? m_options.defaultHost : value();
    // With neither text nor a default host the result is empty and toUrl is not called.
    return address.isEmpty() ? QString() : m_options.toUrl(address);
}

QString ServerAddressField::_emptyText() const
{
    return m_options.defaultHost.isEmpty() ? QString() : QStringLiteral("The built-in server: ") + m_options.defaultHost;
}

QString ServerAddressField::status() const { return m_status->text(); }

void ServerAddressField::check()
{
    // Stops a pending pause, so pressing Return or Check soon after typing does not lead to a
    // second check.
    m_settle.stop();
    QCoro::connect(_check(), this, [] {});
}

QCoro::Task<> ServerAddressField::_check()
{
    // The widget can be deleted while the coroutine is suspended; the pointer then turns null.
    QPointer<ServerAddressField> self(this);
    // If this check takes number 4 and an edit raises the counter to 5, the answer to check 4 is
    // dropped.
    const int generation = ++m_generation;
    const QString url = this->url();
    if (m_options.refuse) {
        if (const QString why = m_options.refuse(url); !why.isEmpty()) {
            ServerCheck refused;
            refused.problem = ServerProblem::badAddress;
            m_last = refused;
            // An earlier check may have left this true, and its outdated answer will return
            // without clearing it.
            m_checking = false;
            _show(why, kBad);
            emit checked();
            co_return;
        }
    }
    m_checking = true;
    _show(QStringLiteral("Checking…"), kQuiet);
    const ServerCheck result = co_await checkServer(url, m_options.limit);
    // `self` must be tested first, since reading m_generation needs a living widget.
    if (!self || self->m_generation != generation)
        co_return;
    m_checking = false;
    // Result and status text are stored before checked() is emitted, so a slot that reads them
    // sees the new outcome.
    m_last = result;
    _show(describe(result), result.ok() ? kGood : kBad);
    emit checked();
}

void ServerAddressField::_show(const QString &text, QRgb color)
{
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(QColor::fromRgba(color).name()));
    // An empty line is hidden so that it takes no space in the column.
    m_status->setVisible(!text.isEmpty());
}

} // namespace tessalor
