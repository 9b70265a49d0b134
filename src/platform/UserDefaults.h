#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user's settings: a typed key-value store kept as an XML property list in
// $XDG_CONFIG_HOME/co.ferrow.Trovine/co.ferrow.Trovine.plist, with a registration layer
// underneath (the bundled defaults, registered at launch and never written to disk).
//
// Values keep their property-list type across a restart: bool, qint64, double, QString,
// QByteArray, QDateTime, QVariantList, QVariantMap. A missing key gives an invalid QVariant
// from object(), so "holds a Bool" (isBool) is told apart from false.
//
// Readable from any thread; writes may come from any thread too. keyChanged is emitted on
// the main thread. Writes reach the disk soon after they are made (coalesced), and at
// synchronize() or destruction at the latest; the file is replaced atomically.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's defaults, created on first use at the standard location.
    static UserDefaults &standard();
    // Replaces the standard instance (tests point it at a temporary folder); takes ownership.
    static void setStandard(UserDefaults *defaults);
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The value the user set, else the registered one, else an invalid QVariant.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // The value the user set alone (no registration layer).
    QVariant persistentObject(const QString &key) const;

    // Typed readers: the stored value when it has that type (numbers convert among
    // themselves, as Foundation does), else the neutral value.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;       // also a null QString when missing
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    // True only when the key holds a Boolean (set or registered).
    bool holdsBool(const QString &key) const;

    void setValue(const QString &key, const QVariant &value); // invalid value removes
    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setInteger(const QString &key, qint64 value) { setValue(key, value); }
    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void removeObject(const QString &key);

    // Adds to the registration layer (later registrations of a key win).
    void registerDefaults(const QVariantMap &defaults);
    // Reads a bundled defaults property list (a dictionary) into the registration layer.
    bool registerDefaultsFromFile(const QString &path);

    // Writes pending changes now. Returns false when the file could not be written.
    bool synchronize();

    QString filePath() const { return m_filePath; }

Q_SIGNALS:
    void keyChanged(const QString &key);

private:
    void load();
    void scheduleSave();

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
    bool m_dirty = false;
    bool m_saveQueued = false;
};
