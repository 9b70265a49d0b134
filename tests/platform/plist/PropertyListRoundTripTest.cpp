/*
 * Sends values through PropertyList::write() and PropertyList::read() and checks that type and
 * value both survive, so that an integer, a whole real and a string of digits stay three different
 * things. A table of named values feeds one parameterised test, which also holds the result
 * against normalized() and writes it a second time. Two separate tests spell out the finer points:
 * an empty string as opposed to an absent key, and the parts of a date that the document does not
 * keep.
 */
#include "platform/PropertyList.h"
#include "support/StrictVariant.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RoundTrip {
    // Becomes part of the test's name as well as of failure output, so it has to stay distinct
    // from the others once punctuation is replaced.
    const char *name;
    QVariant value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in RoundTrip's namespace.
void PrintTo(const RoundTrip &roundTrip, std::ostream *out)
{
    *out << roundTrip.name;
}

// Runs from 0x00 to 0xFF, so the data holds a zero byte and bytes that are not valid UTF-8; code
// that took it for text or a C string would cut or alter it.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Integers are given as qint64, the type they are read back in. The reals sit where too few digits
// or a detour through an integer would show: 3.0 must not return as the integer 3, and the literal
// 9007199254740993.0 is already 9007199254740992 as a double, because doubles above 2^53 are two
// apart.
const RoundTrip kRoundTrips[] = {
    {"true", true},
    {"false", false},
    {"zero", qint64(0)},
    {"minus one", qint64(-1)},
    {"largest integer", std::numeric_limits<qint64>::max()},
    {"smallest integer", std::numeric_limits<qint64>::min()},
    {"whole real stays real", 3.0},
    {"zero real", 0.0},
    {"negative zero", -0.0},
    {"tenth", 0.1},
    {"third", 1.0 / 3.0},
    {"largest double", std::numeric_limits<double>::max()},
    {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
    {"big integer-valued real", 9007199254740993.0},
    {"not a number", std::numeric_limits<double>::quiet_NaN()},
    {"infinity", std::numeric_limits<double>::infinity()},
    {"minus infinity", -std::numeric_limits<double>::infinity()},
    {"empty string", QString()},
    {"markup characters", QStringLiteral("<a href=\"x\">&amp;</a> ]]> '")},
    {"non-ASCII text", QString::fromUtf8("Sigur R\xC3\xB3s \xE2\x80\x94 \xC3\x81g\xC3\xA6tis byrjun \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5")},
    {"whitespace only", QStringLiteral(" \t\n ")},
    {"text looking like an integer", QStringLiteral("42")},
    {"empty data", QByteArray()},
    {"every byte", everyByte()},
    {"date", QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0), Qt::UTC)},
    {"date before 1970", QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40), Qt::UTC)},
    {"empty array", QVariantList{}},
    {"empty dict", QVariantMap{}},
    {"array of every type",
     QVariantList{true, qint64(1), 1.5, QStringLiteral("s"), QByteArray("d"),
                  QDateTime::fromSecsSinceEpoch(1, Qt::UTC), QVariantList{}, QVariantMap{}}},
    {"empty string beside a missing key",
     QVariantMap{{QStringLiteral("present"), QString()}, {QStringLiteral("zero"), qint64(0)},
                 {QStringLiteral("no"), false}}},
    {"nested message",
     QVariantMap{
         {QStringLiteral("action"), QStringLiteral("searchResults")},
         {QStringLiteral("payload"),
          QVariantMap{{QStringLiteral("results"),
                       QVariantList{QVariantMap{{QStringLiteral("name"), QString::fromUtf8("Caf\xC3\xA9")},
                                                {QStringLiteral("art"), everyByte()},
                                                {QStringLiteral("tracks"), QVariantList{QVariantList{qint64(1)}}}},
                                    QVariantMap{}}},
                      {QStringLiteral("total"), qint64(2)},
                      {QString::fromUtf8("k\xC3\xABy with spaces & <marks>"), 2.5}}}}},
};

class PropertyListRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(PropertyListRoundTrip, KeepsTypeAndValue)
{
    const QVariant &value = GetParam().value;
    QString error;
    const QByteArray document = PropertyList::write(value, &error);
    // An empty document is how write() reports failure, so there is nothing to read back past this
    // point.
    ASSERT_FALSE(document.isEmpty()) << error.toStdString();
    // An XML parser turns a raw carriage return into a line feed, so one in the document would not
    // survive reading.
    EXPECT_FALSE(document.contains('\r'));

    const PropertyList::ReadResult back = PropertyList::read(document);
    ASSERT_TRUE(back.ok()) << back.error.toStdString() << "\n" << document.toStdString();
    // The difference is an empty text when type and value agree; otherwise the failure message
    // says what differs.
    EXPECT_EQ(strictVariantDifference(value, back.value).toStdString(), "") << document.toStdString();
    // What normalized() promises is what a round trip gives.
    EXPECT_EQ(strictVariantDifference(back.value, PropertyList::normalized(value)).toStdString(), "");
    // Writing what was read gives the same document again.
    EXPECT_EQ(PropertyList::write(back.value), document);
}

INSTANTIATE_TEST_SUITE_P(Values, PropertyListRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // so "minus one" becomes minus_one. The cast matters because
                             // isalnum() is undefined for negative char values.
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(PropertyListRoundTripEdges, EmptyStringIsNotAMissingKey)
{
    const QVariantMap value{{QStringLiteral("empty"), QString()}};
    const PropertyList::ReadResult back = PropertyList::read(PropertyList::write(value));
    ASSERT_TRUE(back.ok());
    const QVariantMap map = back.value.toMap();
    EXPECT_TRUE(map.contains(QStringLiteral("empty")));
    // A lookup of an absent key gives an invalid QVariant, so the type tells an empty string from
    // nothing at all.
    EXPECT_EQ(map.value(QStringLiteral("empty")).typeId(), QMetaType::QString);
    EXPECT_FALSE(map.contains(QStringLiteral("missing")));
}

TEST(PropertyListRoundTripEdges, DatesLoseTheirSubSecondPartAndZone)
{
    // 789 ms past the second, in a zone five hours behind UTC: the instant must come back as the
    // whole second, expressed in UTC.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1700000000789, Qt::OffsetFromUTC, -5 * 3600);
    const PropertyList::ReadResult back = PropertyList::read(PropertyList::write(local));
    ASSERT_TRUE(back.ok());
    const QDateTime read = back.value.toDateTime();
    EXPECT_EQ(read.toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(read.timeSpec(), Qt::UTC);
    EXPECT_EQ(strictVariantDifference(back.value, PropertyList::normalized(local)).toStdString(), "");

    // Before 1970 the part of a second is dropped toward the earlier second as well.
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
    const PropertyList::ReadResult earlyBack = PropertyList::read(PropertyList::write(early));
    ASSERT_TRUE(earlyBack.ok());
    // -1500 ms lies between -2000 and -1000; cutting toward zero would give -1000, a later moment
    // than the one written.
    EXPECT_EQ(earlyBack.value.toDateTime().toMSecsSinceEpoch(), -2000);
}

} // namespace
