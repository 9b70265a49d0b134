/*
 * Parses a desktop entry in two stages. read() goes through the file line by line, undoes the
 * value escapes and keeps the raw Exec line; execArguments() later splits that line character by
 * character, undoing the quoting and expanding the field codes from the entry's own name, icon and
 * path. The order matters, since a backslash in Exec may pass through both stages.
 */
#include "platform/DesktopEntry.h"

#include <QFile>

namespace {

// Desktop files are small; anything larger is not one.
constexpr qint64 kMaxEntryBytes = 1 << 20;

// Undoes one layer of escapes and keeps unknown ones whole. In a quoted Exec argument "\\$5"
// becomes "\$5" here, and execArguments() then makes it "$5".
QString unescapeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has no partner and is kept as it is; the test also keeps the
        // read of the next character in range.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default: // not a value escape: kept for the Exec quoting rules
            out.append(QLatin1Char('\\'));
            out.append(next);
        }
    }
    return out;
}

// Characters that would need a shell's meaning outside quotes; the rules refuse them there.
bool isReserved(QChar c)
{
    static const QString kReserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    return kReserved.contains(c);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kMaxEntryBytes));
    DesktopEntry entry;
    entry.path = path;
    bool inGroup = false;
    bool sawGroup = false;
    QString type;
    bool hidden = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so the Name and Exec of a "[Desktop Action ...]"
            // group cannot overwrite the application's own.
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        // Trimmed before unescaping, so that a blank written as "\s" at either end of the value
        // survives. When a key is repeated, the last one wins.
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (!sawGroup || type != QLatin1String("Application") || hidden)
        return std::nullopt;
    return entry;
}

// Works as a small state machine over Exec. For example, app "a b" --x=%f %U gives three
// arguments: "app", "a b" and "--x=". The lone %U vanishes, while the dropped %f leaves the text
// before it standing. A refusal returns an empty list, discarding the arguments already gathered.
QStringList DesktopEntry::execArguments() const
{
    QStringList arguments;
    QString current;
    bool inArgument = false;   // something (even "") started an argument
    bool onlyDropped = false;  // the argument so far is only dropped field codes
    bool inQuotes = false;
    // Ends the current argument. Several blanks in a row add nothing, because inArgument is
    // already false, while "" is kept as an empty argument.
    const auto finish = [&] {
        if (inArgument && !(onlyDropped && current.isEmpty()))
            arguments.append(current);
        current.clear();
        inArgument = false;
        onlyDropped = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes blanks, reserved characters and "%" are plain text; a backslash is dropped
        // only before one of the four characters it can escape.
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current.append(exec.at(++i));
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ')) {
            finish();
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            inArgument = true;
            onlyDropped = false;
            continue;
        }
        if (c == QLatin1Char('%')) {
            if (i + 1 == exec.size())
                return {};
            const QChar code = exec.at(++i);
            // Must be taken before inArgument is set below, as it tells whether the code opens the
            // argument.
            const bool startsArgument = !inArgument;
            inArgument = true;
            switch (code.unicode()) {
            case '%': current.append(QLatin1Char('%')); onlyDropped = false; break;
            case 'f': case 'F': case 'u': case 'U': case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
                // Stays true through a run of dropped codes, so "%f%u" goes away as a whole, but
                // never becomes true once text came first.
                onlyDropped = startsArgument || onlyDropped;
                break;
            case 'c': current.append(name); onlyDropped = false; break;
            case 'k': current.append(path); onlyDropped = false; break;
            case 'i':
                // Only as an argument of its own: it stands for two.
                if (!startsArgument || (i + 1 < exec.size() && exec.at(i + 1) != QLatin1Char(' ')))
                    return {};
                if (!icon.isEmpty()) {
                    arguments << QStringLiteral("--icon") << icon;
                }
                // The two arguments were appended directly; resetting this keeps the next finish()
                // from adding an empty third.
                inArgument = false;
                break;
            default:
                return {};
            }
            continue;
        }
        // Includes the tab, so only a blank separates arguments.
        if (isReserved(c))
            return {};
        current.append(c);
        inArgument = true;
        onlyDropped = false;
    }
    if (inQuotes)
        return {};
    // The last argument has no blank after it to end it.
    finish();
    return arguments;
}
