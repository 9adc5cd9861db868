#pragma once
// The moderation screen for administrators: the players' reports, newest first (only the open
// ones unless the filter shows all), each with its reason, age, where it happened, the chat lines
// around it and the note it was closed with; an open report can be marked handled with a note.

#include "app/net/corvalen.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tessalor {

// "just now", "5m ago", "3h ago", "2d ago": how long before `now` a report was filed.
QString reportAge(const QDateTime &at, const QDateTime &now);
// The small line under a report's names: its age, its module and "room " + its room, whichever
// are present, joined with " · ".
QString reportMetaLine(const PlayerReport &report, const QDateTime &now);
// "Cheating", "Offensive name", "Spamming", or "Abusive chat" for any other reason.
QString reasonLabel(const QString &reason);

// "Mark handled": an optional note and "Done", the only way to confirm.
class MarkHandledDialog : public QDialog {
    Q_OBJECT
public:
    explicit MarkHandledDialog(QWidget *parent = nullptr);
    QLineEdit *noteField() const { return m_note; }
    QString note() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_note = nullptr;
};

class AdminReportsScreen : public QWidget {
    Q_OBJECT

public:
    enum class View { loading, failed, empty, list };

    explicit AdminReportsScreen(Account &account, QWidget *parent = nullptr);

    View view() const { return m_view; }
    bool showAll() const { return m_showAll; }
    // Flips between open reports only and all reports, and loads again.
    void toggleFilter();
    // Clears what is shown and asks the service again.
    void load();
    // The report cards, in the service's order.
    QList<QWidget *> cards() const;
    // Opens the note dialog for the report with `id`; "Done" marks it handled and loads again.
    MarkHandledDialog *markHandled(const QString &id);

signals:
    void closed();

private:
    QCoro::Task<> _request(int generation);
    QCoro::Task<> _markHandled(QString id, QString note);
    void _setView(View view);
    void _showError(const QString &error);
    void _showEmpty();
    void _showReports(const QList<PlayerReport> &reports);
    QWidget *_card(const PlayerReport &report, const QDateTime &now);
    void _updateFilterButton();

    QPointer<Account> m_account;
    bool m_showAll = false;
    View m_view = View::loading;
    int m_generation = 0;
    QToolButton *m_filter = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_emptyHost = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace tessalor
