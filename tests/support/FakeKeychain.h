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
    // A write or, with `deleted` set (and no password), a delete.
    struct Write {
        QString service;
        QString account;
        QString password;
        bool deleted = false;
    };

    void readPassword(const QString &service, const QString &account, ReadCompletion completion) override;
    void writePassword(const QString &service, const QString &account, const QString &password,
                       WriteCompletion completion = {}) override;
    void deletePassword(const QString &service, const QString &account, WriteCompletion completion = {}) override;

    void setAvailable(bool available) { m_available = available; }
    // Holds every read's answer back until releaseReads(), as a keyring waiting to be
    // unlocked does; the reads then answer in order, with what is stored at that moment.
    void holdReads() { m_holdingReads = true; }
    void releaseReads();
    // Stores a password directly, as an earlier run would have.
    void store(const QString &service, const QString &account, const QString &password);
    std::optional<QString> stored(const QString &service, const QString &account) const;
    // Every write and delete asked for, done or not, in order.
    QList<Write> writes() const { return m_writes; }
    int readCount() const { return m_readCount; }

private:
    bool m_available = true;
    QMap<QPair<QString, QString>, QString> m_passwords;
    QList<Write> m_writes;
    int m_readCount = 0;
    bool m_holdingReads = false;
    QList<std::function<void()>> m_heldReads;

    void answerRead(const QString &service, const QString &account, ReadCompletion completion);
    void answerChange(WriteCompletion completion);
};
