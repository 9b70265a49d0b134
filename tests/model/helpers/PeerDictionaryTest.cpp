/*
 * Checks the typed readers for dictionaries that come from a peer. Each reader returns an optional
 * that is empty when the key is absent or its value has another type, so nothing is converted
 * between text, numbers and Booleans. Integers are also limited to a range, and the tables cover
 * the places where a plain cast would go wrong.
 */
#include "model/PeerDictionary.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(PeerDictionary, IntegersAreClampedBeforeConversion)
{
    struct Case {
        const char *what;
        QVariant value;
        qint64 minimum, maximum;
        std::optional<qint64> expected;
    };
    // A double cannot represent kMax; the nearest one is 2^63, one too large, and casting it to
    // qint64 is undefined. Hence the limit must apply before the cast. Likewise the largest
    // quint64 would turn into -1 if cast first, but has to give kMax. NaN has no place in any
    // range and reads as missing.
    const Case cases[] = {
        {"int", 7, kMin, kMax, 7},
        {"negative", qint64(-3), kMin, kMax, -3},
        {"real toward zero", 2.9, kMin, kMax, 2},
        {"negative real toward zero", -2.9, kMin, kMax, -2},
        {"huge real", 1e30, kMin, kMax, kMax},
        {"huge negative real", -1e30, kMin, kMax, kMin},
        {"infinity", std::numeric_limits<double>::infinity(), kMin, kMax, kMax},
        {"2^63 exactly", 9223372036854775808.0, kMin, kMax, kMax},
        {"NaN", std::nan(""), kMin, kMax, std::nullopt},
        {"unsigned beyond signed", QVariant::fromValue(std::numeric_limits<quint64>::max()), kMin,
         kMax, kMax},
        {"above range", qint64(5000), 1, 999, 999},
        {"below range", qint64(0), 1, 999, 1},
        {"real above range", 1e12, 0, 100, 100},
        {"text", QStringLiteral("5"), kMin, kMax, std::nullopt},
        {"Boolean", true, kMin, kMax, std::nullopt},
        {"list", QVariantList{1}, kMin, kMax, std::nullopt},
        {"missing", QVariant(), kMin, kMax, std::nullopt},
    };
    for (const Case &c : cases) {
        QVariantMap dictionary;
        // An invalid value stands for an absent key, so nothing is inserted for it.
        if (c.value.isValid())
            dictionary.insert(QStringLiteral("n"), c.value);
        EXPECT_EQ(PeerDictionary::integer(dictionary, QStringLiteral("n"), c.minimum, c.maximum),
                  c.expected)
            << c.what;
    }
}

TEST(PeerDictionary, WrongTypesReadAsMissing)
{
    const QVariantMap d = {
        {QStringLiteral("text"), QStringLiteral("Song")},
        {QStringLiteral("number"), 1},
        {QStringLiteral("flag"), false},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("a"), 1}}},
        {QStringLiteral("list"), QVariantList{QStringLiteral("x")}},
        {QStringLiteral("bytes"), QByteArray("Song")},
    };
    const QString keys[] = {"text", "number", "flag", "map", "list", "bytes", "absent"};
    // Each key may satisfy one reader at most; "bytes" and "absent" satisfy none, although
    // QVariant itself could turn the bytes into text.
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(PeerDictionary::text(d, key).has_value(), key == QLatin1String("text"));
        EXPECT_EQ(PeerDictionary::boolean(d, key).has_value(), key == QLatin1String("flag"));
        EXPECT_EQ(PeerDictionary::dictionary(d, key).has_value(), key == QLatin1String("map"));
        EXPECT_EQ(PeerDictionary::list(d, key).has_value(), key == QLatin1String("list"));
        EXPECT_EQ(PeerDictionary::integer(d, key).has_value(), key == QLatin1String("number"));
    }
    EXPECT_EQ(PeerDictionary::text(d, QStringLiteral("text")), QStringLiteral("Song"));
    // An empty optional does not equal false, so this tells a stored false from a missing flag.
    EXPECT_EQ(PeerDictionary::boolean(d, QStringLiteral("flag")), false);
    EXPECT_EQ(PeerDictionary::dictionary(d, QStringLiteral("map"))->value(QStringLiteral("a")), 1);
    EXPECT_EQ(PeerDictionary::list(d, QStringLiteral("list"))->size(), 1);
}

} // namespace
