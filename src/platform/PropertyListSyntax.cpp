/*
 * Converts the text of data, integer, real and date elements into bytes and numbers, and checks or
 * measures UTF-16 text for output as XML. The functions work independently of one another and keep
 * nothing between calls but one constant pattern. The four converters return false for text they
 * refuse. Look at that result before the output: parseInteger and parseReal may already have
 * overwritten it, while decodeBase64 and parseDate write it only on success.
 */
#include "platform/PropertyListSyntax.h"

#include <QChar>
#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace PropertyList::Syntax {

// U+0000 is itself a possible result, returned as 0, so a caller has to test against -1 and not
// against zero.
qint64 firstCharacterXmlCannotHold(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        char32_t point = c;
        // A pair is judged as one code point: D83D DE00 becomes 1F600. The increment consumes the
        // low half, which would otherwise be reported as unpaired in the next round.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode()))
            point = QChar::surrogateToUcs4(c, text[++i].unicode());
        if (!XmlCharacters::isChar(point))
            return point; // an unpaired surrogate is no character
    }
    return -1;
}

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            // Also counts an unpaired surrogate as three bytes.
            length += 3;
        }
    }
    return length;
}

bool decodeBase64(QByteArrayView text, QByteArray *bytes)
{
    QByteArray compact(text.size(), Qt::Uninitialized);
    char *out = compact.data();
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
        *out++ = c;
    }
    compact.truncate(out - compact.constData());
    // A lone character in the last group carries fewer than 8 bits: no byte can end there.
    qsizetype significant = compact.size();
    // Padding does not count towards the last group: "QQ==" leaves 2 characters and passes,
    // "QUJDR===" leaves 5 and is refused.
    while (significant > 0 && compact.at(significant - 1) == '=')
        --significant;
    if (significant % 4 == 1)
        return false;
    // Without the abort flag the decoder would skip illegal characters and still succeed.
    auto decoded = QByteArray::fromBase64Encoding(
        std::move(compact), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *bytes = std::move(*decoded);
    return true;
}

bool parseInteger(const QString &text, qint64 *value)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    *value = trimmed.toLongLong(&ok, 10);
    // A decimal number beyond qint64 fails here too, and is then refused below for lacking the 0x
    // prefix.
    if (ok)
        return true;
    // Apple's reader also takes hexadecimal with a 0x prefix.
    QStringView digits(trimmed);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (!digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return false;
    digits = digits.mid(2);
    // The sign belongs before the prefix and was taken above, so "0x+5" is refused before the
    // conversion could accept its sign.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    const qulonglong magnitude = digits.toULongLong(&ok, 16);
    if (!ok)
        return false;
    const qulonglong limit = qulonglong(std::numeric_limits<qint64>::max());
    // The negative side reaches one further: -0x8000000000000000 has magnitude limit + 1, which
    // does not fit qint64 and so cannot be negated there.
    if (negative) {
        if (magnitude > limit + 1)
            return false;
        *value = magnitude == limit + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    } else {
        if (magnitude > limit)
            return false;
        *value = qint64(magnitude);
    }
    return true;
}

bool parseReal(const QString &text, double *value)
{
    const QString trimmed = text.trimmed().toLower();
    if (trimmed == QLatin1String("nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (trimmed == QLatin1String("+infinity") || trimmed == QLatin1String("infinity")
        || trimmed == QLatin1String("inf") || trimmed == QLatin1String("+inf")) {
        *value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (trimmed == QLatin1String("-infinity") || trimmed == QLatin1String("-inf")) {
        *value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = trimmed.toDouble(&ok);
    // Infinity and NaN are accepted only through the spellings above, never as the outcome of a
    // conversion.
    return ok && std::isfinite(*value);
}

bool parseDate(const QString &text, QDateTime *value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(),
                     match.capturedView(6).toInt());
    // The pattern checks only digit counts, so 2023-02-29 or 24:00:00 gets this far and is refused
    // here.
    if (!date.isValid() || !time.isValid())
        return false;
    *value = QDateTime(date, time, Qt::UTC);
    return true;
}

} // namespace PropertyList::Syntax
