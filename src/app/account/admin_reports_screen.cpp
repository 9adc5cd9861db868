/*
 * Shows player reports to an administrator as a list of cards, with a small dialog for marking one
 * as handled. Every load raises m_generation, shows the spinner and starts a coroutine that asks
 * the Account; its answer fills the error, empty or list page and brings that page up. An answer
 * whose generation is no longer current is dropped, so the last load wins when several overlap.
 * Marking a report ends in a fresh load instead of an edit of the card, so the screen shows what
 * the account returns.
 */
#include "app/account/admin_reports_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/shell/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr char16_t kFilter = 0xe152;    // filter_list
constexpr char16_t kFilterOff = 0xeb57; // filter_list_off
constexpr char16_t kInbox = 0xe156;
constexpr char16_t kError = 0xe000;
constexpr char16_t kCheck = 0xe5ca;
constexpr QRgb kLightRed = 0xFFFF8A80;

// The layout holds a stretch, the column and a stretch, in that order. _showError() and
// _showEmpty() fetch the column again as item 1, so an item added before it would break them.
QWidget *centredColumn(QWidget *parent, QVBoxLayout **column)
{
    auto *host = new QWidget(parent);
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    *column = new QVBoxLayout;
    (*column)->setSpacing(10);
    outer->addLayout(*column);
    outer->addStretch();
    return host;
}

} // namespace

QString reportAge(const QDateTime &at, const QDateTime &now)
{
    // Both times are moved to local time, which does not change the distance between them. A time
    // in the future gives a negative number and so reads as just now.
    const qint64 seconds = at.toLocalTime().secsTo(now.toLocalTime());
    if (seconds < 60)
        return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    // Divisions round down: 3599 seconds is 59m, 3600 is 1h, 86399 is 23h and 86400 is 1d.
    const qint64 hours = seconds / 3600;
    if (hours > 23)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    return QString::number(hours) + QStringLiteral("h ago");
}

// Missing or empty parts leave no separator behind, and with none present the line is empty, which
// _card() uses to leave the label out.
QString reportMetaLine(const PlayerReport &report, const QDateTime &now)
{
    QStringList parts;
    if (report.at)
        parts << reportAge(*report.at, now);
    if (report.module && !report.module->isEmpty())
        parts << *report.module;
    if (report.room && !report.room->isEmpty())
        parts << QStringLiteral("room ") + *report.room;
    return parts.join(QStringLiteral(" · "));
}

QString reasonLabel(const QString &reason)
{
    if (reason == QLatin1String("cheating"))
        return QStringLiteral("Cheating");
    if (reason == QLatin1String("name"))
        return QStringLiteral("Offensive name");
    if (reason == QLatin1String("spam"))
        return QStringLiteral("Spamming");
    // Any other reason, an unknown one included, gets this label.
    return QStringLiteral("Abusive chat");
}

// --- MarkHandledDialog -----------------------------------------------------------------------

MarkHandledDialog::MarkHandledDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("markHandledDialog"));
    setWindowTitle(QStringLiteral("Mark handled"));
    setModal(true);
    setStyleSheet(QStringLiteral("QLineEdit { background: #101217; color: #ECEFF1; border: 1px solid #3A3F4B;"
                                 " border-radius: 8px; padding: 9px 12px; font-size: 14px; }"
                                 "QLineEdit:focus { border: 1px solid #FF5252; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 16, 16, 20);
    column->setSpacing(14);
    column->addWidget(new DialogTitle(QStringLiteral("Mark handled"), 16.0, true, this));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("What did you do? (optional)"));
    column->addWidget(m_note);
    auto *done = new HexButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setIcon(kCheck);
    done->setFillColor(QColor::fromRgba(theme::kAccent));
    done->setFocusPolicy(Qt::StrongFocus);
    done->setMinimumWidth(130);
    column->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Return in the note is the same as pressing "Done".
    connect(m_note, &QLineEdit::returnPressed, this, &QDialog::accept);
    setFixedWidth(400);
    m_note->setFocus();
}

QString MarkHandledDialog::note() const { return m_note->text(); }

void MarkHandledDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
    p.setPen(QColor(255, 255, 255, 28));
    // The half-pixel inset puts the one-pixel line on pixel centres: at a width of 400 it runs
    // from 0.5 to 399.5 and stays inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- AdminReportsScreen ----------------------------------------------------------------------

AdminReportsScreen::AdminReportsScreen(Account &account, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
{
    setObjectName(QStringLiteral("adminReportsScreen"));
    setAutoFillBackground(true);
    setStyleSheet(pageStyle());
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Reports"), this);
    connect(bar, &AppBar::backClicked, this, &AdminReportsScreen::closed);
    m_filter = bar->addAction(kFilter, QString(), QStringLiteral("filterButton"));
    connect(m_filter, &QToolButton::clicked, this, &AdminReportsScreen::toggleFilter);
    auto *refresh = bar->addAction(theme::icon::refresh, QStringLiteral("Refresh"), QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &AdminReportsScreen::load);
    page->addWidget(bar);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Limits the keys to when the focus is in this screen, so they do not fire from elsewhere
        // in the same window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &AdminReportsScreen::load);
    }

    m_pages = new QStackedWidget(this);
    page->addWidget(m_pages, 1);
    auto *spinnerHost = new QWidget(m_pages);
    auto *spinnerColumn = new QVBoxLayout(spinnerHost);
    spinnerColumn->addStretch();
    spinnerColumn->addWidget(new Spinner(40, {}, spinnerHost), 0, Qt::AlignHCenter);
    spinnerColumn->addStretch();
    // The order in which the four pages are added must match the values of View, because
    // _setView() uses the value as the page index: spinner, error, empty, list.
    m_pages->addWidget(spinnerHost);
    QVBoxLayout *unused = nullptr;
    m_errorHost = centredColumn(m_pages, &unused);
    m_pages->addWidget(m_errorHost);
    m_emptyHost = centredColumn(m_pages, &unused);
    m_pages->addWidget(m_emptyHost);
    auto *listHost = new QWidget(m_pages);
    auto *listLayout = new QVBoxLayout(listHost);
    listLayout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    m_list = scrollingColumn(listHost, 760, &scroll);
    m_list->setSpacing(12);
    listLayout->addWidget(scroll);
    m_pages->addWidget(listHost);

    _updateFilterButton();
    // Comes last because the request starts at once and can fail at once, which fills the error
    // page; all pages must exist by then.
    load();
}

// The button offers the other state: while handled reports are shown, it says Show open only.
void AdminReportsScreen::_updateFilterButton()
{
    m_filter->setText(theme::iconText(m_showAll ? kFilterOff : kFilter));
    m_filter->setToolTip(m_showAll ? QStringLiteral("Show open only") : QStringLiteral("Show handled too"));
}

// The flag changes before load(), because _request() reads it as it starts. An answer still under
// way for the old filter is dropped by its generation.
void AdminReportsScreen::toggleFilter()
{
    m_showAll = !m_showAll;
    _updateFilterButton();
    load();
}

// The spinner goes up first. _request() runs straight away up to its first wait and, with no
// account, shows the error before it returns; in the reverse order the spinner would cover that
// error.
void AdminReportsScreen::load()
{
    _setView(View::loading);
    _request(++m_generation);
}

void AdminReportsScreen::_setView(View view)
{
    m_view = view;
    m_pages->setCurrentIndex(int(view));
}

// Carries one load from request to page. The screen and the account may both be deleted during the
// wait, so guarded pointers are held in the coroutine instead of relying on this.
QCoro::Task<> AdminReportsScreen::_request(int generation)
{
    QPointer<AdminReportsScreen> self(this);
    QPointer<Account> account = m_account;
    const bool openOnly = !m_showAll;
    QList<PlayerReport> reports;
    QString error;
    try {
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        reports = co_await account->reports(openOnly);
    } catch (const CorvalenException &e) {
        error = e.message();
    } catch (...) {
        error = QString::fromUtf8(corvalen_text::kUnexpected);
    }
    // self is tested first, since reading m_generation of a deleted screen would be invalid. If
    // Refresh is pressed twice, generations 5 and 6, say, run together and the answer to 5 stops
    // here, whichever comes first.
    if (!self || self->m_generation != generation)
        co_return;
    if (!error.isEmpty())
        self->_showError(error);
    else if (reports.isEmpty())
        self->_showEmpty();
    else
        self->_showReports(reports);
}

void AdminReportsScreen::_showError(const QString &error)
{
    // Item 1 is the column between the two stretches of centredColumn(). It is emptied because the
    // page is reused for each failure.
    auto *column = qobject_cast<QVBoxLayout *>(m_errorHost->layout()->itemAt(1)->layout());
    clearLayout(column);
    column->addWidget(iconLabel(kError, 48, QColor::fromRgba(theme::kAccent), m_errorHost), 0, Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("Could not read reports"), QStringLiteral("color: #ECEFF1; font-size: 17px; font-weight: 700;"), m_errorHost);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = plainLabel(error, QStringLiteral("color: #9AA0AA; font-size: 14px;"), m_errorHost);
    text->setObjectName(QStringLiteral("errorText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    _setView(View::failed);
}

void AdminReportsScreen::_showEmpty()
{
    auto *column = qobject_cast<QVBoxLayout *>(m_emptyHost->layout()->itemAt(1)->layout());
    clearLayout(column);
    column->addWidget(iconLabel(kInbox, 56, QColor(255, 255, 255, 61), m_emptyHost), 0, Qt::AlignHCenter);
    // m_showAll still matches the answer: toggling it starts a new generation, and _request()
    // drops older answers.
    auto *title = plainLabel(m_showAll ? QStringLiteral("Nothing here") : QStringLiteral("Nothing to answer"),
                             QStringLiteral("color: #ECEFF1; font-size: 17px; font-weight: 700;"), m_emptyHost);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = plainLabel(m_showAll ? QStringLiteral("No reports have been filed.")
                                      : QStringLiteral("Every report has been dealt with."),
                            QStringLiteral("color: #9AA0AA; font-size: 14px;"), m_emptyHost);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    _setView(View::empty);
}

void AdminReportsScreen::_showReports(const QList<PlayerReport> &reports)
{
    clearLayout(m_list);
    // Read once, so all cards measure their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const PlayerReport &r : reports)
        m_list->addWidget(_card(r, now));
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_list->addStretch();
    _setView(View::list);
}

// Builds one card from top to bottom: names and reason always, then the age line, context, note
// and button only where the report has something for them. The properties reportId and handled let
// a card be identified from outside.
QWidget *AdminReportsScreen::_card(const PlayerReport &r, const QDateTime &now)
{
    auto *card = new QFrame(m_list->parentWidget());
    card->setObjectName(QStringLiteral("reportCard"));
    card->setProperty("reportId", r.id);
    card->setProperty("handled", r.handled);
    card->setStyleSheet(QStringLiteral("#reportCard { background: #1A1D24; border: 1px solid %1; border-radius: 12px; }")
                            .arg(r.handled ? QStringLiteral("#23272F") : QStringLiteral("#454B57")));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    auto *names = new QHBoxLayout;
    names->setSpacing(0);
    auto *about = plainLabel(r.aboutName, QStringLiteral("color: #FFFFFF; font-size: 15px; font-weight: 700;"), card);
    about->setObjectName(QStringLiteral("aboutName"));
    about->setWordWrap(false);
    names->addWidget(about);
    names->addWidget(plainLabel(QStringLiteral("  reported by  "), QStringLiteral("color: #9AA0AA; font-size: 14px;"), card));
    auto *by = plainLabel(r.byName, QStringLiteral("color: #ECEFF1; font-size: 14px;"), card);
    by->setObjectName(QStringLiteral("byName"));
    by->setWordWrap(false);
    names->addWidget(by);
    names->addStretch();
    first->addLayout(names, 1);
    auto *tag = plainLabel(reasonLabel(r.reason), QStringLiteral("color: #FFD54F; background: rgba(255,213,79,0.14);"
                                                                 " border: 1px solid rgba(255,213,79,0.45);"
                                                                 " border-radius: 10px; padding: 2px 10px; font-size: 12px;"
                                                                 " font-weight: 700;"),
                           card);
    tag->setObjectName(QStringLiteral("reasonTag"));
    tag->setWordWrap(false);
    first->addWidget(tag, 0, Qt::AlignTop);
    column->addLayout(first);

    const QString meta = reportMetaLine(r, now);
    if (!meta.isEmpty()) {
        auto *line = plainLabel(meta, QStringLiteral("color: #8A909A; font-size: 12px;"), card);
        line->setObjectName(QStringLiteral("reportMeta"));
        column->addWidget(line);
    }

    if (!r.context.isEmpty()) {
        auto *box = new QFrame(card);
        box->setObjectName(QStringLiteral("reportContext"));
        box->setStyleSheet(QStringLiteral("#reportContext { background: #0C0E12; border-radius: 8px; }"));
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 8, 12, 8);
        lines->setSpacing(3);
        for (const QString &said : r.context) {
            auto *l = plainLabel(said, QStringLiteral("color: #C5CAD3; font-size: 12px;"), box);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(l);
        }
        column->addWidget(box);
    }

    if (!r.note.isEmpty()) {
        auto *note = plainLabel(QStringLiteral("Note: ") + r.note, QStringLiteral("color: #B2FF59; font-size: 13px;"), card);
        note->setObjectName(QStringLiteral("reportNote"));
        column->addWidget(note);
    }

    if (!r.handled) {
        auto *button = new QPushButton(QStringLiteral("Mark handled"), card);
        button->setObjectName(QStringLiteral("markHandledButton"));
        button->setIcon(glyphIcon(kCheck, Qt::white));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: #FF5252; color: white; border: none; border-radius: 6px;"
                                             " padding: 6px 14px; font-size: 13px; font-weight: 700; }"
                                             "QPushButton:hover, QPushButton:focus { background: #FF6E6E; }"
                                             "QPushButton:pressed { background: #D94444; }"));
        // Copied into the lambda, because r refers to an entry of a list that is gone when the
        // button is clicked.
        const QString id = r.id;
        connect(button, &QPushButton::clicked, this, [this, id] { markHandled(id); });
        column->addWidget(button, 0, Qt::AlignRight);
    }
    return card;
}

// The cards of an earlier load stay in m_list while another page is up, so they are reported only
// while the list page is shown.
QList<QWidget *> AdminReportsScreen::cards() const
{
    QList<QWidget *> out;
    if (m_view != View::list)
        return out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (QWidget *w = m_list->itemAt(i)->widget())
            out.append(w);
    }
    return out;
}

// Opens the dialog without blocking and returns it. It deletes itself after closing, so a caller
// should not keep the pointer; the deletion waits for the event loop, which lets the accepted
// handler still read the note.
MarkHandledDialog *AdminReportsScreen::markHandled(const QString &id)
{
    auto *dialog = new MarkHandledDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, id] { _markHandled(id, dialog->note()); });
    dialog->open();
    return dialog;
}

// id and note are taken by value, so the coroutine owns them past the wait, when the dialog and
// the card may be gone.
QCoro::Task<> AdminReportsScreen::_markHandled(QString id, QString note)
{
    QPointer<AdminReportsScreen> self(this);
    QPointer<Account> account = m_account;
    QString error;
    try {
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        co_await account->markReportHandled(id, note);
    } catch (const CorvalenException &e) {
        error = e.message();
    } catch (...) {
        error = QString::fromUtf8(corvalen_text::kUnexpected);
    }
    // The report may have been updated though the screen is gone; there is just nothing left to
    // show it on.
    if (!self)
        co_return;
    // A failure leaves the list as it is, so the administrator can try again from the same card.
    if (!error.isEmpty()) {
        showNotice(self, QStringLiteral("Couldn't update that report: ") + error, QColor::fromRgba(kLightRed));
        co_return;
    }
    self->load();
}

} // namespace tessalor
