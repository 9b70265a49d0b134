/*
 * Converts a shortcut between its record, its stored dictionary and its label. dictionary() and
 * fromDictionary() have to agree on keys and number forms, since what one writes the other must
 * accept. displayText() depends on neither and works from modifier bits and a key name alone.
 */
#include "services/hotkeys/Hotkey.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A stored number as a 64-bit integer: integers as they are, reals truncated toward zero.
// Booleans and texts are not numbers here.
std::optional<qint64> storedInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        // Values beyond the signed range turn negative with the same bits. For flags, the cast
        // back to quint64 in fromDictionary() restores them; a key code of that size fails the
        // range test there.
        return qint64(value.toULongLong());
    case QMetaType::Double: {
        // 45.9 becomes 45, and -0.5 becomes 0.
        const double number = std::trunc(value.toDouble());
        // The largest qint64 rounds up to 2^63 as a double, a value qint64 cannot hold, hence ">="
        // at the top; the lower bound is exact and allowed. Casting a real outside this range
        // would be undefined behaviour.
        if (!std::isfinite(number) || number < double(std::numeric_limits<qint64>::min())
            || number >= double(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

Hotkey::Hotkey(const QString &text, quint16 keyCode, quint64 flagsRawValue, qint64 typeRawValue)
    : m_text(text)
    , m_keyCode(keyCode)
    , m_flags(flagsRawValue)
    , m_type(typeRawValue)
{
}

QVariantMap Hotkey::dictionary() const
{
    return {
        {QLatin1String(kTextKey), m_text},
        {QLatin1String(kKeyCodeKey), qint64(m_keyCode)},
        {QLatin1String(kFlagsKey), qint64(m_flags)},
        {QLatin1String(kTypeKey), m_type},
    };
}

HotkeyPtr Hotkey::fromDictionary(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap dictionary = entry.toMap();
    const QVariant text = dictionary.value(QLatin1String(kTextKey));
    const std::optional<qint64> keyCode = storedInteger(dictionary.value(QLatin1String(kKeyCodeKey)));
    const std::optional<qint64> flags = storedInteger(dictionary.value(QLatin1String(kFlagsKey)));
    const std::optional<qint64> type = storedInteger(dictionary.value(QLatin1String(kTypeKey)));
    if (text.typeId() != QMetaType::QString || !keyCode || !flags || !type)
        return nullptr;
    // Must come before the narrowing cast, which would wrap 65536 round to key code 0.
    if (*keyCode < 0 || *keyCode > std::numeric_limits<quint16>::max())
        return nullptr;
    // Flags are taken as stored, without masking, and operator== compares them exactly, so an
    // entry has to be stored normalised to equal a normalised press.
    return std::make_shared<const Hotkey>(text.toString(), quint16(*keyCode), quint64(*flags), *type);
}

QString Hotkey::displayText(quint64 normalizedFlags, const QString &keyName)
{
    QString text;
    if (normalizedFlags & KeyModifierFlags::kShift)
        text += QLatin1String("Shift+");
    if (normalizedFlags & KeyModifierFlags::kControl)
        text += QLatin1String("Ctrl+");
    if (normalizedFlags & KeyModifierFlags::kAlt)
        text += QLatin1String("Alt+");
    if (normalizedFlags & KeyModifierFlags::kSuper)
        text += QLatin1String("Super+");
    // Written as desktop shortcut labels are ("Ctrl+Space", "Shift+Alt+Page Up"): a letter key
    // in capitals, a named key as the key table spells it.
    return text + (keyName.size() == 1 ? keyName.toUpper() : keyName);
}
