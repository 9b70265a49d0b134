#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user's settings: a typed key-value store kept as an XML property list in
// $XDG_CONFIG_HOME/co.ferrow.Trovine/co.ferrow.Trovine.plist (~/.config when the variable is
// unset), with a registration layer underneath (the bundled defaults, registered at launch
// and never written to disk).
//
// Values keep their property-list type across a restart: bool, qint64, double, QString,
// QByteArray, QDateTime, QVariantList, QVariantMap. A value is stored in that form at once
// (an int comes back as qint64, a QStringList as a QVariantList, a date in UTC whole seconds
// — see PropertyList::normalized), so it reads the same before and after a restart. A value
// with no property-list form is refused: setValue returns false, logs, and the key keeps its
// old value. A missing key gives an invalid QVariant from object(), so "holds a Bool"
// (holdsBool) is told apart from false.
//
// Readable from any thread; writes may come from any thread too (one mutex guards the
// values). keyChanged is emitted on the main thread: at once when the write was made there,
// else queued to it. It comes for every accepted setValue (even of an equal value), for a
// removeObject that removed something, and for registered keys the user has not set. The object belongs to the main thread even when created elsewhere
// (unless it is given a parent there).
//
// Writes reach the disk soon after they are made: the first write queues one save on the
// main thread's event loop, later writes join it. synchronize() saves at once, and the
// destructor saves what is still pending. The file is replaced atomically (QSaveFile), its
// folder created when needed.
//
// A file that cannot be read or does not hold a dictionary at start-up is logged once
// ("trovine.platform") and the store starts empty. The file is left as it is until the first
// save; that save first moves it aside to "<file>.corrupt" (replacing an older copy), so
// the user's old settings can still be recovered by hand.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's defaults, created on first use at the standard location; saved at
    // aboutToQuit and deleted with the application object.
    static UserDefaults &standard();
    // Replaces the standard instance (tests point it at a temporary folder); takes ownership
    // and deletes the previous one (which saves its pending changes). nullptr drops it, so the
    // next standard() makes a fresh one at standardFilePath().
    static void setStandard(UserDefaults *defaults);
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The value the user set, else the registered one, else an invalid QVariant.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // The value the user set alone (no registration layer).
    QVariant persistentObject(const QString &key) const;
    // Every value the user set (no registration layer).
    QVariantMap persistentValues() const;

    // Typed readers, following Foundation's coercions:
    //   boolForKey     bool as is; a number is true when non-zero; a string is true for
    //                  "YES"/"true" (any case), false for "NO"/"false", else true when it
    //                  reads as a non-zero number ("1", " 2", "0.5"); anything else false.
    //   integerForKey  integer as is; a real truncated toward zero (clamped to qint64); bool
    //                  1/0; a string that reads as an integer or real; anything else 0.
    //   doubleForKey   the same conversions, to double.
    //   stringForKey   a string as is; an integer or real in decimal; a bool as "1"/"0";
    //                  anything else, or a missing key, a null QString.
    //   data/array/dictionaryForKey  only a value of exactly that type, else empty.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    // True only when the key holds a Boolean (set or registered).
    bool holdsBool(const QString &key) const;
    // True only when the key holds the Boolean true: a missing key and any other type are off.
    bool holdsTrue(const QString &key) const;
    // An on-switch: on when the key holds the Boolean true or a number other than 0 (a
    // hand-edited file may write 1); missing, and any other type (a text "YES" included), off.
    bool holdsOnSwitch(const QString &key) const;

    // Stores `value` for `key`; an invalid value removes the key. False (nothing changed)
    // when the value has no property-list form.
    bool setValue(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setInteger(const QString &key, qint64 value) { setValue(key, value); }
    void setDouble(const QString &key, double value) { setValue(key, value); }
    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void removeObject(const QString &key);

    // Adds to the registration layer (later registrations of a key win). Values without a
    // property-list form are skipped and logged. keyChanged is emitted for each registered
    // key the user has not set.
    void registerDefaults(const QVariantMap &defaults);
    // Reads a bundled defaults property list (a dictionary) into the registration layer.
    // False, with a log line, when the file is missing, unreadable or not a dictionary.
    bool registerDefaultsFromFile(const QString &path);

    // Writes pending changes now. Returns false when the file could not be written (the
    // changes stay pending). True when nothing was pending.
    bool synchronize();

    QString filePath() const { return m_filePath; }

Q_SIGNALS:
    void keyChanged(const QString &key);

private:
    void load();
    void scheduleSave();
    void announce(const QStringList &keys);

    const QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
    quint64 m_generation = 0;      // bumped by every change of m_values
    quint64 m_savedGeneration = 0; // the generation the file holds
    bool m_saveQueued = false;
    bool m_setAsideOnSave = false; // the file at start-up was unreadable: move it aside first
    QMutex m_saveMutex;            // one save at a time, taken before m_mutex
};
