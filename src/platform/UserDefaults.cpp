/*
 * Holds two layers of values under one mutex: those the user set, which are saved, and registered
 * defaults, which only show through where the user set nothing. A write is normalised first, then
 * stored with a bump of the generation counter, and after the lock is released it queues a save
 * and announces the key. Saving copies the values and their generation under the lock, then writes
 * the file without it. Comparing the current generation with the saved one tells whether anything
 * is pending. Typed readers fetch through object() and coerce the result.
 */
#include "platform/UserDefaults.h"

#include "platform/Logging.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

const QString kFolderName = QStringLiteral("co.ferrow.Trovine");
const QString kFileName = QStringLiteral("co.ferrow.Trovine.plist");
const QString kSetAsideSuffix = QStringLiteral(".corrupt");

// Built on first call, so it does not depend on the order in which static objects of other files
// are initialised.
QMutex &standardMutex()
{
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<UserDefaults> &standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// Out-of-range doubles are clamped first, since converting them to an integer is undefined in C++.
// So -2.9 gives -2, 1e300 gives the largest qint64 and NaN gives 0.
qint64 truncatedToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 as a double; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    // Strictly less, unlike the upper test: -2^63 itself fits in a qint64, while +2^63 does not.
    if (value < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(value); // truncates toward zero
}

// A string read as a number the way Foundation's numeric readers do: an integer when it is
// one, else a real.
bool numberFromString(const QString &text, double *real, qint64 *integer)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Integers are tried first because a double holds only 53 bits of precision:
    // "9007199254740993" stays exact here but would end in 992 if read as a real.
    const qint64 asInteger = trimmed.toLongLong(&ok);
    if (ok) {
        *integer = asInteger;
        *real = double(asInteger);
        return true;
    }
    // Reached by text such as "1.5", which gives the real 1.5 and the integer 1.
    const double asReal = trimmed.toDouble(&ok);
    if (!ok)
        return false;
    *real = asReal;
    *integer = truncatedToInteger(asReal);
    return true;
}

// Only the types that normalised values have are matched; a plain int, for instance, has already
// become a qint64 when it was stored.
bool coerceBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0; // NaN counts as true, as it does in C
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double real = 0;
        qint64 integer = 0;
        // The real is tested, not the integer: "0.5" truncates to 0 but must count as true.
        return numberFromString(text, &real, &integer) && real != 0.0;
    }
    default:
        return false;
    }
}

qint64 coerceInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return truncatedToInteger(value.toDouble());
    case QMetaType::QString: {
        double real = 0;
        qint64 integer = 0;
        return numberFromString(value.toString(), &real, &integer) ? integer : 0;
    }
    default:
        return 0;
    }
}

double coerceDouble(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        return double(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        double real = 0;
        qint64 integer = 0;
        return numberFromString(value.toString(), &real, &integer) ? real : 0.0;
    }
    default:
        return 0.0;
    }
}

QString coerceString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        // A present empty string is never null: null means "no string here".
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("") : text;
    }
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Writes the fewest digits that read back as the same double, so 0.1 gives "0.1" and not a
        // long tail of digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

// `value` in the form it will have after a save and a load, or invalid (with `error`) when it
// has no property-list form. The key is checked too: it becomes a <key> element.
QVariant storable(const QString &key, const QVariant &value, QString *error)
{
    // Wrapping the pair in a one-entry dictionary lets a single call check the key and convert the
    // value.
    const QVariant wrapped = PropertyList::normalized(QVariantMap{{key, value}}, error);
    return wrapped.isValid() ? wrapped.toMap().value(key) : QVariant();
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    // Held through creation, so two threads calling at once cannot each make an instance.
    QMutexLocker lock(&standardMutex());
    std::unique_ptr<UserDefaults> &instance = standardInstance();
    if (!instance) {
        instance.reset(new UserDefaults(standardFilePath()));
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // The instance is also the connection's context object, so replacing it drops the
            // connection and the captured pointer is not used after deletion.
            QObject::connect(app, &QCoreApplication::aboutToQuit, instance.get(),
                             [defaults = instance.get()] { defaults->synchronize(); });
            // Saved and gone with the application object, not among the static destructors
            // at exit, where the logging category may already be gone.
            static bool postRoutineAdded = false;
            // An instance can be created again after setStandard(nullptr), but one post routine
            // serves them all, as it drops whichever is current.
            if (!postRoutineAdded) {
                postRoutineAdded = true;
                qAddPostRoutine([] { UserDefaults::setStandard(nullptr); });
            }
        }
    }
    return *instance;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    // Declared outside the inner block so that it outlives the lock. Its destructor may write a
    // file, and callers of standard() should not wait for that.
    std::unique_ptr<UserDefaults> previous;
    {
        QMutexLocker lock(&standardMutex());
        previous = std::move(standardInstance());
        standardInstance().reset(defaults);
    }
    // `previous` saves and goes here, outside the lock.
}

QString UserDefaults::standardFilePath()
{
    // GenericConfigLocation is $XDG_CONFIG_HOME, or ~/.config when it is unset or relative.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return configHome + QLatin1Char('/') + kFolderName + QLatin1Char('/') + kFileName;
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
    // Queued saves and keyChanged run on the main thread, whoever made the object.
    QCoreApplication *app = QCoreApplication::instance();
    // Qt cannot move an object that has a parent, so such an object stays in the thread that made
    // it.
    if (app && !parent && thread() != app->thread())
        moveToThread(app->thread());
    load();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

// A missing file is a normal first start and logs nothing. Loading leaves both generation counters
// at 0, so values just read do not count as a pending change.
void UserDefaults::load()
{
    if (!QFile::exists(m_filePath))
        return;
    QString problem;
    if (std::optional<QVariantMap> values = PropertyList::readDictionaryFile(m_filePath, &problem)) {
        m_values = std::move(*values);
    } else {
        m_setAsideOnSave = true;
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Settings file %1 cannot be read (%2); starting with no settings. "
                              "The file stays as it is until the first change, which moves it to %3")
                   .arg(m_filePath, problem, m_filePath + kSetAsideSuffix);
    }
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    // A user value hides the registered one whatever it holds: a stored false wins over a
    // registered true.
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return m_registered.value(key);
}

QVariant UserDefaults::persistentObject(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

QVariantMap UserDefaults::persistentValues() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return coerceBool(object(key));
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    return coerceInteger(object(key));
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return coerceDouble(object(key));
}

QString UserDefaults::stringForKey(const QString &key) const
{
    return coerceString(object(key));
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::holdsBool(const QString &key) const
{
    return object(key).typeId() == QMetaType::Bool;
}

bool UserDefaults::holdsTrue(const QString &key) const
{
    const QVariant value = object(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool UserDefaults::holdsOnSwitch(const QString &key) const
{
    const QVariant value = object(key);
    // Text is not parsed here, unlike in boolForKey(): the string "1" is true there but off here.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return false;
    }
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    // Succeeds even when the key was not set; in that case nothing is saved or announced.
    if (!value.isValid()) {
        removeObject(key);
        return true;
    }
    QString error;
    // Converted before the lock is taken, so a refused value leaves the old one, the counter and
    // the file untouched.
    const QVariant stored = storable(key, value, &error);
    if (!stored.isValid()) {
        qCWarning(lcPlatform).noquote() << "Setting" << key << "not stored:" << error;
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, stored);
        // Bumped under the same lock as the insert, so a snapshot always matches the generation
        // taken with it.
        ++m_generation;
    }
    // Both calls come after the lock is released. scheduleSave() takes the same non-recursive
    // mutex, and a listener that reads the new value from keyChanged would deadlock.
    scheduleSave();
    announce({key});
    return true;
}

void UserDefaults::removeObject(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        // An absent key leaves the generation alone, so it causes neither a save nor a signal.
        if (m_values.remove(key) == 0)
            return;
        ++m_generation;
    }
    scheduleSave();
    announce({key});
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QVariantMap accepted;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        QString error;
        const QVariant stored = storable(it.key(), it.value(), &error);
        if (stored.isValid())
            accepted.insert(it.key(), stored);
        else
            qCWarning(lcPlatform).noquote() << "Default" << it.key() << "not registered:" << error;
    }
    // Keys whose readable value may have changed. If "a" and "b" are registered and the user has
    // set "a", only "b" is announced. The generation is not bumped, as this layer is not saved.
    QStringList shown;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = accepted.cbegin(); it != accepted.cend(); ++it) {
            m_registered.insert(it.key(), it.value());
            if (!m_values.contains(it.key()))
                shown.append(it.key());
        }
    }
    announce(shown);
}

bool UserDefaults::registerDefaultsFromFile(const QString &path)
{
    QString problem;
    const std::optional<QVariantMap> defaults = PropertyList::readDictionaryFile(path, &problem);
    if (!defaults) {
        qCWarning(lcPlatform).noquote() << "Defaults file" << path << "cannot be used:" << problem;
        return false;
    }
    registerDefaults(*defaults);
    return true;
}

void UserDefaults::scheduleSave()
{
    {
        QMutexLocker lock(&m_mutex);
        // Ten changes in a row lead to one queued save, which writes the values as they stand when
        // it runs.
        if (m_saveQueued)
            return;
        m_saveQueued = true;
    }
    // Runs on the main thread's event loop; dropped if this object goes first (its
    // destructor saves anyway).
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker lock(&m_mutex);
                // Cleared before saving, not after: a change made while the file is being written
                // then queues another save instead of relying on this one.
                m_saveQueued = false;
            }
            synchronize();
        },
        Qt::QueuedConnection);
}

void UserDefaults::announce(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    // thread() is the thread this object lives in, so a direct emit happens only there.
    if (QThread::currentThread() == thread()) {
        for (const QString &key : keys)
            Q_EMIT keyChanged(key);
        return;
    }
    // Only the keys travel. A listener that reads the value later gets the current one, which may
    // be newer than the write that caused the signal.
    QMetaObject::invokeMethod(
        this,
        [this, keys] {
            for (const QString &key : keys)
                Q_EMIT keyChanged(key);
        },
        Qt::QueuedConnection);
}

bool UserDefaults::synchronize()
{
    // Held for the whole save, so an older snapshot cannot replace a newer file. Take it before
    // m_mutex, never the other way round, or two threads could deadlock.
    QMutexLocker saveLock(&m_saveMutex);
    QVariantMap snapshot;
    quint64 generation = 0;
    bool setAside = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_generation == m_savedGeneration)
            return true;
        // Copied so that the slow file work below runs without m_mutex and readers are not held
        // up.
        snapshot = m_values;
        generation = m_generation;
        setAside = m_setAsideOnSave;
    }

    QString error;
    const QByteArray document = PropertyList::write(snapshot, &error);
    if (document.isEmpty()) {
        // Cannot happen for values that went through setValue; kept as a guard.
        qCWarning(lcPlatform).noquote() << "Settings not saved:" << error;
        return false;
    }

    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcPlatform).noquote() << "Settings not saved: cannot create" << info.absolutePath();
        return false;
    }

    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case.
    if (setAside && (info.exists() || info.isSymLink())) {
        const QString aside = m_filePath + kSetAsideSuffix;
        // Qt's rename and copy refuse to overwrite an existing file, so an older copy has to go
        // first.
        QFile::remove(aside);
        if (!QFile::rename(m_filePath, aside) && !QFile::copy(m_filePath, aside)) {
            // Never overwrite the only copy of the user's old settings.
            qCWarning(lcPlatform).noquote()
                << "Settings not saved: the unreadable file" << m_filePath << "cannot be moved aside";
            return false;
        }
    }
    // Must be cleared once the old file is dealt with: otherwise the next save would move the good
    // file over the copy just set aside.
    if (setAside) {
        QMutexLocker lock(&m_mutex);
        m_setAsideOnSave = false;
    }

    QSaveFile file(m_filePath);
    // QSaveFile writes to a temporary file and swaps it in at commit(), so a failure leaves the
    // previous file whole. The saved generation is not advanced, so a later call tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit()) {
        qCWarning(lcPlatform).noquote() << "Settings not saved to" << m_filePath << ":" << file.errorString();
        return false;
    }

    QMutexLocker lock(&m_mutex);
    // The snapshot's generation, not the current one. If generation 5 was written while a change
    // made it 6, 5 is recorded and the next call still finds work.
    m_savedGeneration = generation;
    return true;
}
