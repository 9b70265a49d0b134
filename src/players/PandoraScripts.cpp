/*
 * Builds the scripts that need a value put into them and turns what the page hands back into typed
 * values. Outgoing text is escaped for each language it passes through, CSS first where a selector
 * is involved, then script. Incoming results pass a check of their exact kind before any parsing,
 * and the number readers build on the text reader and the strict integer parser. Failure travels
 * up as an empty optional, so callers can tell an unreadable page from a real zero or false.
 */
#include "players/PandoraScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <utility>

namespace PandoraScripts {

QString playerReadingsScript()
{
    // Each single reading is an expression statement; as the body of a function it becomes
    // that function's return value.
    static const QString script = []() -> QString {
        const std::pair<const char *, const char *> readings[] = {
            {"pauseDisplay", kPauseButtonDisplay}, {"elapsed", kElapsedTime},     {"remaining", kRemainingTime},
            {"thumbUp", kThumbUpMarked},           {"thumbDown", kThumbDownMarked}, {"song", kSongTitle},
            {"artist", kArtistSummary},            {"album", kAlbumTitle},        {"station", kStationName},
            {"knob", kKnobLeft},
        };
        // Each reading gets its own try block, so one missing element turns only its own entry
        // into null. Key and reading go in through a single two-argument arg() call, which does
        // not search the inserted text for further place markers.
        QStringList entries;
        for (const auto &[key, reading] : readings)
            entries.append(QStringLiteral("%1: read(function () { return %2 })")
                               .arg(QLatin1String(key), QLatin1String(reading)));
        return QStringLiteral("(function () {"
                              " function read(reading) { try { return reading(); } catch (error) { return null; } }"
                              " return { ")
            + entries.join(QStringLiteral(", ")) + QStringLiteral(" };})();");
    }();
    return script;
}

QString scriptStringLiteral(const QString &text)
{
    // A one-element JSON array, brackets stripped: JSON escapes quotes, backslashes and every
    // control character, and a JSON string is a valid script string literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For a"b the compact array is ["a\"b"], 8 bytes; taking 6 from index 1 leaves "a\"b" with its
    // quotes. The compact form matters, as the indented one puts line breaks inside the brackets.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString cssStringContents(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // A tab followed by b becomes \9 b; without the blank, \9b would be read as one escape.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // A hexadecimal escape ends at the blank after it.
            escaped += QLatin1Char('\\') + QString::number(c.unicode(), 16) + QLatin1Char(' ');
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// If the page lacks the field, querySelector gives null and the assignment throws, so nothing is
// filled in.
QString fillEmailScript(const QString &userName)
{
    return QStringLiteral("document.querySelector('div.signinContainer input[name=email]').value = ")
        + scriptStringLiteral(userName) + QStringLiteral(";");
}

QString fillPasswordScript(const QString &password)
{
    return QStringLiteral("document.querySelector('div.signinContainer input[name=password]').value = ")
        + scriptStringLiteral(password) + QStringLiteral(";");
}

QString changeVolumeScript(int volume, int minPosition, int maxPosition)
{
    // The position comes from a floor, so it is a whole number and prints as, say, 71.0.
    return QStringLiteral("$('.volumeBackground').show(); $('.volumeKnob').css({left: ")
        + QString::number(knobPosition(volume, minPosition, maxPosition), 'f', 1)
        + QStringLiteral("}); $('.volumeKnob').trigger('click');");
}

QString playItemScript(const QString &musicId)
{
    return QStringLiteral("Pandora.launchStationFromMusicId(") + scriptStringLiteral(musicId) + QStringLiteral(");");
}

QString playStationScript(const QString &stationId)
{
    // Two layers of quoting: the script parser removes the outer one and the selector parser the
    // inner one, so the CSS escaping has to be done first. With equal titles the first entry in
    // page order is clicked; with no match the script throws.
    const QString selector = QStringLiteral("div.stationNameText[title=\"") + cssStringContents(stationId)
        + QStringLiteral("\"]");
    return QStringLiteral("document.querySelector(") + scriptStringLiteral(selector) + QStringLiteral(").click();");
}

std::optional<QString> textResult(const QVariant &result)
{
    // The kind is compared because toString() would also convert a number or a truth value to
    // text.
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    return result.toString();
}

std::optional<bool> truthResult(const QVariant &result)
{
    // Without this check a null result would convert to false and look like a real answer.
    if (result.typeId() != QMetaType::Bool)
        return std::nullopt;
    return result.toBool();
}

std::optional<QVariantList> listResult(const QVariant &result)
{
    if (result.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return result.toList();
}

std::optional<QStringList> textsOfList(const QVariant &result)
{
    const std::optional<QVariantList> list = listResult(result);
    if (!list)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &member : *list) {
        // Skipped members close up, so positions in the result may differ from those in the page's
        // list.
        if (const std::optional<QString> text = textResult(member))
            texts.append(*text);
    }
    return texts;
}

std::optional<qint64> strictInteger(const QString &text)
{
    // The pattern refuses surrounding blanks, which toLongLong() would accept, and \z also refuses
    // a final line break.
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Reached by well-formed numbers beyond 64 bits, such as 9223372036854775808.
    if (!ok)
        return std::nullopt;
    return value;
}

double knobPosition(int volume, int minPosition, int maxPosition)
{
    const double span = double(maxPosition) - double(minPosition);
    // With positions 20 to 123, volume 50 gives 20 + floor(51.5) = 71.
    return double(minPosition) + std::floor(double(volume) * span / 100.0);
}

std::optional<int> volumeFromKnob(const QVariant &result, int minPosition, int maxPosition)
{
    const std::optional<QString> text = textResult(result);
    if (!text)
        return std::nullopt;
    QString pixelsText = *text;
    pixelsText.remove(QStringLiteral("px"));
    const std::optional<qint64> pixels = strictInteger(pixelsText);
    if (!pixels)
        return std::nullopt;
    // With the same 20 to 123, "71px" gives 51 / 103 * 100 = 49.5, cut to 49: a volume of 50 can
    // read back one lower.
    const double volume
        = std::trunc((double(*pixels) - double(minPosition)) / (double(maxPosition) - double(minPosition)) * 100.0);
    // Equal minimum and maximum divide by zero and give infinity or NaN. Converting such a value,
    // or one outside int, is undefined, so the test must precede the cast.
    if (!std::isfinite(volume) || volume < double(std::numeric_limits<int>::min())
        || volume > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(volume);
}

std::optional<qint64> secondsFromTimeText(const QVariant &result, bool dropMinusSigns)
{
    std::optional<QString> text = textResult(result);
    if (!text)
        return std::nullopt;
    // "-1:05" becomes 65 seconds; with the sign kept it would be -60 + 5 = -55.
    if (dropMinusSigns)
        text->remove(QLatin1Char('-'));
    const QStringList fields = text->split(QLatin1Char(':'));
    if (fields.size() < 2)
        return std::nullopt;
    const std::optional<qint64> minutes = strictInteger(fields.at(0));
    const std::optional<qint64> seconds = strictInteger(fields.at(1));
    if (!minutes || !seconds)
        return std::nullopt;
    qint64 total = 0;
    // The fields may be any 64-bit numbers, so both steps are checked; the sum runs only once the
    // product has fitted.
    if (__builtin_mul_overflow(*minutes, qint64(60), &total) || __builtin_add_overflow(total, *seconds, &total))
        return std::nullopt;
    return total;
}

int playStateFromDisplay(const QVariant &result)
{
    // An empty optional never equals the text, so an unreadable result counts as not playing.
    return textResult(result) == QStringLiteral("block") ? 0 : 1;
}

} // namespace PandoraScripts
