#pragma once

#include "platform/Keychain.h"

#include <QList>
#include <QMap>
#include <QPair>

// An in-memory keychain for tests. Answers like the real one: asynchronously, once, on the
// main thread. When made unavailable it behaves like a desktop without a secret store: reads
// find nothing, writes store nothing, both with the status Unavailable.
class FakeKeychain : public Keychain
{
public:
    struct Write {
        QString service;
        QString account;
        QString password;
    };

    void readPassword(const QString &service, const QString &account, ReadCompletion completion) override;
    void writePassword(const QString &service, const QString &account, const QString &password,
                       WriteCompletion completion = {}) override;

    void setAvailable(bool available) { m_available = available; }
    // Stores a password directly, as an earlier run would have.
    void store(const QString &service, const QString &account, const QString &password);
    std::optional<QString> stored(const QString &service, const QString &account) const;
    // Every write asked for, stored or not, in order.
    QList<Write> writes() const { return m_writes; }
    int readCount() const { return m_readCount; }

private:
    bool m_available = true;
    QMap<QPair<QString, QString>, QString> m_passwords;
    QList<Write> m_writes;
    int m_readCount = 0;
};
