#pragma once
// The leaderboard: the three league boards of ranked online play (Elite, Seasoned, Novice), the
// player's own records (online per league and the offline totals of this device) and, when
// signed in, the player's friends. Choosing a player opens their profile.
//
// Every tab loads once when first shown and again on refresh (the bar's refresh button, F5 or
// Ctrl+R), on retry, and for the friends tab whenever the account's friend list changes. Tabs keep
// what they show while the player switches between them. An answer that arrives after its tab
// is gone, or after a newer request was started, changes nothing.

#include "app/storage/local_stats.h"
#include "app/net/corvalen.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tessalor {

class ClickableRow;
class Message;
class Spinner;

// The three leagues of ranked play, weakest first: key on the service, label and icon.
struct League {
    const char *key;
    const char *label;
    char16_t icon;
};
const std::array<League, 3> &leagues();
const League *leagueByKey(const QString &key);

// Win rate in whole percent: round(wins / games × 100), 0 without games.
int winRatePercent(std::int64_t wins, std::int64_t games);

// Pushes a ProfileScreen for `id` over the page `from` is shown in; an empty id does nothing.
void openProfile(QWidget *from, Account &account, const QString &id, const QString &avatarUrl,
                 const QString &displayName);

// One league's board: a spinner while waiting, the error with a retry, an empty message, or the
// rows best first.
class LeagueTab : public QWidget {
    Q_OBJECT

public:
    enum class View { idle, loading, failed, empty, rows };

    LeagueTab(Account &account, QString league, std::optional<QString> myName, QWidget *parent = nullptr);

    // Starts the request again (refresh and retry); an earlier answer still on its way is ignored.
    void load();
    View view() const { return m_view; }
    QString league() const { return m_league; }
    // The message shown in the failed and empty views (null otherwise).
    Message *message() const { return m_message; }
    // The rows, rank 1 first.
    QList<ClickableRow *> rows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _request(int generation);
    void _setView(View view);
    void _showRows(const QList<LeagueStats> &rows);
    void _showMessage(char16_t icon, const QString &text, bool retry);
    ClickableRow *_row(int rank, const LeagueStats &s);

    QPointer<Account> m_account;
    QString m_league;
    std::optional<QString> m_myName;
    View m_view = View::idle;
    int m_generation = 0;
    QStackedWidget *m_pages = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_messageHost = nullptr;
    Message *m_message = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// The player's own records: online per league (signed in) and the device's offline totals.
class YouTab : public QWidget {
    Q_OBJECT

public:
    explicit YouTab(Account &account, QWidget *parent = nullptr);

    void load();
    bool loading() const { return m_loading; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _request(int generation);
    void _render();

    QPointer<Account> m_account;
    std::map<QString, LeagueStats> m_online;
    LocalStatsByDifficulty m_offline;
    bool m_loaded = false;
    bool m_loading = false;
    int m_generation = 0;
    QVBoxLayout *m_list = nullptr;
};

// The player's friends and the players who added them (signed in only).
class FriendsTab : public QWidget {
    Q_OBJECT

public:
    enum class View { idle, loading, failed, empty, rows };

    explicit FriendsTab(Account &account, QWidget *parent = nullptr);

    void load();
    View view() const { return m_view; }
    Message *message() const { return m_message; }
    // Rows under "Added you" and under the friends header, in order.
    QList<ClickableRow *> addedYouRows() const { return m_addedYouRows; }
    QList<ClickableRow *> friendRows() const { return m_friendRows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _request(int generation);
    QCoro::Task<> _addBack(QString id);
    void _onAccountChanged();
    void _setView(View view);
    void _showLists(const QList<Profile> &friends, const QList<Profile> &inbound);
    void _showMessage(char16_t icon, const QString &text, bool retry);
    ClickableRow *_row(const Profile &p);

    QPointer<Account> m_account;
    QSet<QString> m_seenIds;
    View m_view = View::idle;
    int m_generation = 0;
    QStackedWidget *m_pages = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_messageHost = nullptr;
    Message *m_message = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<ClickableRow *> m_addedYouRows;
    QList<ClickableRow *> m_friendRows;
};

class LeaderboardScreen : public QWidget {
    Q_OBJECT

public:
    // `myName`: the signed-in player's name (rows with exactly this name are highlighted), or none.
    LeaderboardScreen(Account &account, std::optional<QString> myName, QWidget *parent = nullptr);

    int tabCount() const;
    QString tabText(int index) const;
    int currentTab() const;
    void setCurrentTab(int index);
    QWidget *tab(int index) const;
    // Loads the current tab again.
    void refresh();

signals:
    void closed();

private:
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
};

} // namespace tessalor
