#include "model/StringHelpers.h"

#include "model/RandomDraw.h"

#include <QCryptographicHash>
#include <QUrl>

namespace StringHelpers {

namespace {

// The characters that would break a query string or a search term.
constexpr char16_t kRemovedCharacters[] = u"+&=\"#%/<>?@\\^`{|}[]()";
// Percent-encoded by encodeString: the space and the first 17 removed characters.
constexpr char16_t kEscapedCharacters[] = u" +&=\"#%/<>?@\\^`{|}";
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr quint32 kAlphabetSize = sizeof(kAlphabet) - 1;

bool isLineBreak(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isTrimmable(QChar c)
{
    if (c == u'\t' || isLineBreak(c.unicode()))
        return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isOneOf(char16_t c, const char16_t *set)
{
    for (; *set; ++set) {
        if (*set == c)
            return true;
    }
    return false;
}

} // namespace

QString MD5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString cleanString(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;

    QString result;
    result.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isLineBreak(c))
            result.append(QChar(u' '));
        else if (!isOneOf(c, kRemovedCharacters))
            result.append(QChar(c));
    }
    return result;
}

QString encodeString(const QString &text)
{
    const QString cleaned = cleanString(text);
    QString result;
    result.reserve(cleaned.size() + 8);
    for (const QChar c : cleaned) {
        if (isOneOf(c.unicode(), kEscapedCharacters)) {
            result.append(QChar(u'%'));
            result.append(QString::number(c.unicode(), 16).toUpper().rightJustified(2, QChar(u'0')));
        } else {
            result.append(c);
        }
    }
    return result;
}

QString encodeQueryValue(const QString &text)
{
    const QString encoded = encodeString(text);
    QString result;
    result.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded.at(i).unicode();
        // Printable ASCII stays: cleaning removed every such character that means something
        // in a query, and a "%" left is one of encodeString's escapes.
        if (c > 0x20 && c < 0x7F) {
            result.append(QChar(c));
            continue;
        }
        // One character, a surrogate pair as a whole (a lone surrogate gives U+FFFD's bytes).
        const qsizetype length = QChar::isHighSurrogate(c) && i + 1 < encoded.size()
                && QChar::isLowSurrogate(encoded.at(i + 1).unicode())
            ? 2
            : 1;
        result.append(QString::fromLatin1(QUrl::toPercentEncoding(encoded.mid(i, length))));
        i += length - 1;
    }
    return result;
}

QString htmlDecoded(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    result.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    result.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Last, so that an encoded entity ("&amp;lt;") is decoded only once.
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return result;
}

bool contains(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return false;
    return text.normalized(QString::NormalizationForm_C)
        .contains(part.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

QString caseInsensitiveKey(const QString &text)
{
    // Folding works on decomposed text (a folded letter may gain a combining mark); the
    // result is recomposed so that equivalent spellings give the same key.
    return text.normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool equalsIgnoringCase(const QString &a, const QString &b)
{
    return a == b || caseInsensitiveKey(a) == caseInsensitiveKey(b);
}

QString randomStringWithLength(qint64 length)
{
    if (length <= 0)
        return {};
    QString result;
    result.reserve(length);
    for (qint64 i = 0; i < length; ++i)
        result.append(QChar::fromLatin1(kAlphabet[RandomDraw::uniformBelow(kAlphabetSize, RandomDraw::systemWord)]));
    return result;
}

} // namespace StringHelpers
