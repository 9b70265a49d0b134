/*
 * Derives a 16-byte id for this application from the computer's machine id and formats it for
 * display. getMACAddress() walks the paths from machineIdFiles(), takes the first file that
 * exists, checks it with parseMachineID() and hands the bytes to applicationSpecificID(). The path
 * list is the one piece of shared state and sits behind a mutex.
 */
#include "services/reporting/IDFetcher.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <cctype>
#include <cstdio>

namespace {

QMutex filesMutex;
QStringList overriddenFiles;

// The 16 bytes of a machine-id file's content, or nothing when it is not the form systemd
// writes: exactly 32 hexadecimal digits, one optional line feed after them, not all zero.
std::optional<QByteArray> parseMachineID(QByteArray content)
{
    if (content.endsWith('\n'))
        content.chop(1);
    if (content.size() != 32)
        return std::nullopt;
    for (const char c : std::as_const(content)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    // fromHex() skips characters that are not hexadecimal, so the digit check above has to come
    // first.
    const QByteArray bytes = QByteArray::fromHex(content);
    if (bytes.size() != 16 || bytes.count('\0') == 16)
        return std::nullopt;
    return bytes;
}

void complain(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

QStringList IDFetcher::machineIdFiles()
{
    QMutexLocker locker(&filesMutex);
    if (!overriddenFiles.isEmpty())
        return overriddenFiles;
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

void IDFetcher::setMachineIdFiles(const QStringList &paths)
{
    QMutexLocker locker(&filesMutex);
    overriddenFiles = paths;
}

QByteArray IDFetcher::applicationSpecificID(const QByteArray &machineID)
{
    // hash() takes the message first and the key second: the machine id is the key.
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray::fromHex(kApplicationID), machineID,
                                                     QCryptographicHash::Sha256)
                        .left(16);
    // Sets the high four bits to 4 and keeps the low four: 0xA7 becomes 0x47.
    id[6] = char((id[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10 and keeps the other six: 0xFF becomes 0xBF.
    id[8] = char((id[8] & 0x3F) | 0x80);
    return id;
}

std::optional<QByteArray> IDFetcher::getMACAddress()
{
    // Works on a copy of the list, so the mutex is not held while files are read.
    const QStringList files = machineIdFiles();
    for (const QString &path : files) {
        QFile file(path);
        if (!file.exists())
            continue;
        // A file that exists but cannot be read ends the search; later paths are not tried.
        if (!file.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("Cannot read the machine id in %1: %2").arg(path, file.errorString()));
            return std::nullopt;
        }
        // Valid content is at most 33 bytes, so 64 are enough to show that a file is too long.
        const std::optional<QByteArray> machineID = parseMachineID(file.read(64));
        if (!machineID) {
            complain(QStringLiteral("The machine id in %1 is malformed").arg(path));
            return std::nullopt;
        }
        return applicationSpecificID(*machineID);
    }
    complain(QStringLiteral("No machine id found (looked in %1)").arg(files.join(QStringLiteral(", "))));
    return std::nullopt;
}

std::optional<QString> IDFetcher::getMACAddressDisplayString()
{
    const std::optional<QByteArray> bytes = getMACAddress();
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return QString::fromLatin1(bytes->toHex(':'));
}
