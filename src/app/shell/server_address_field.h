#pragma once
// One server address to type: the field (the built-in default as its placeholder), "Use default",
// "Check", and a line under it saying whether the address answers and, when it does not, what
// failed and which host was tried. A check runs by itself shortly after typing stops and when
// "Check" is pressed; an answer that comes after a newer check began is dropped.

#include "app/net/server_check.h"

#include <QString>
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessalor {

class ServerAddressField : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QString title;
        QString defaultHost;                   // placeholder, and what an empty field means (none: nothing)
        std::function<QString(QString)> toUrl; // the URL a typed address connects to
        // What an address must not be, as the sentence to show ("" when it is fine).
        std::function<QString(QString url)> refuse = {};
        std::chrono::milliseconds settle = std::chrono::milliseconds(600); // typing pause
        std::chrono::milliseconds limit = std::chrono::seconds(5);          // each check
    };

    ServerAddressField(Options options, const QString &initial, QWidget *parent = nullptr);

    // What the field holds, trimmed ("" for the default).
    QString value() const;
    void setValue(const QString &value);
    // The URL the field stands for (the default's when empty).
    QString url() const;
    // Starts a check of url() now.
    void check();
    // The last check that completed for what the field holds now.
    const std::optional<ServerCheck> &lastCheck() const { return m_last; }
    bool checking() const { return m_checking; }
    QLineEdit *edit() const { return m_edit; }
    QString status() const;

signals:
    void edited();
    void checked();

private:
    QCoro::Task<> _check();
    void _show(const QString &text, QRgb color);
    QString _emptyText() const;

    Options m_options;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_check = nullptr;
    QLabel *m_status = nullptr;
    QTimer m_settle;
    std::optional<ServerCheck> m_last;
    int m_generation = 0;
    bool m_checking = false;
};

} // namespace tessalor
