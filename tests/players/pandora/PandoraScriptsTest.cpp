/*
 * Checks the functions that build page scripts and interpret their results, using plain values
 * instead of a web view. The readers take the QVariant a script returned and give nothing when its
 * kind or text does not fit, so a script that threw is handled like unreadable text. The builders
 * are compared character for character with the expected script, because a quoting mistake would
 * change what the page executes.
 */
#include "players/PandoraController.h"
#include "players/PandoraScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The pure parts of the page-script contract, without a page: the result readers and the
// literals outside text is written as.

TEST(PandoraScriptsTest, TimeTextsReadAsSeconds)
{
    struct Case {
        QVariant result;
        bool dropMinusSigns;
        std::optional<qint64> seconds;
    };
    // Minutes and seconds are added as they stand: "-1:05" with its sign is -60 + 5 = -55, and
    // without it 65. Text is taken strictly, so one space or a missing minute field gives nothing,
    // as does a minute count too large for 64 bits.
    const Case cases[] = {
        {QStringLiteral("3:07"), false, 187},
        {QStringLiteral("-1:05"), true, 65},
        {QStringLiteral("-1:05"), false, -55}, // the elapsed time keeps its sign
        {QStringLiteral("1:02:03"), false, 62},
        {QStringLiteral("0:00"), false, 0},
        {QStringLiteral(""), false, std::nullopt},
        {QStringLiteral("307"), false, std::nullopt},
        {QStringLiteral(" 3:07"), false, std::nullopt},
        {QStringLiteral("3:07 "), false, std::nullopt},
        {QStringLiteral("3:0x"), false, std::nullopt},
        {QStringLiteral(":07"), false, std::nullopt},
        {QStringLiteral("99999999999999999999:00"), false, std::nullopt},
        {QVariant(187.0), false, std::nullopt}, // a number is no text
        {QVariant(), false, std::nullopt},      // a script that threw
    };
    for (const Case &test : cases)
        EXPECT_EQ(PandoraScripts::secondsFromTimeText(test.result, test.dropMinusSigns), test.seconds)
            << test.result.toString().toStdString();
}

TEST(PandoraScriptsTest, VolumeAndKnobPositionMapping)
{
    const int min = PandoraController::kVolumeMinPosition;
    const int max = PandoraController::kVolumeMaxPosition;
    struct Written {
        int volume;
        QString number;
    };
    // The mapping itself does not clamp: -10 gives 20 - 8.2 = 11.8, so 11, and 150 gives 20 + 123
    // = 143. Keeping volumes within 0 to 100 is left to the caller. The number is written with
    // ".0" although its fraction has been dropped.
    for (const Written &test : {Written{50, "61.0"}, Written{0, "20.0"}, Written{100, "102.0"}, Written{33, "47.0"},
                                Written{-10, "11.0"}, Written{150, "143.0"}}) {
        const QString script = PandoraScripts::changeVolumeScript(test.volume, min, max);
        EXPECT_EQ(script, QStringLiteral("$('.volumeBackground').show(); $('.volumeKnob').css({left: ") + test.number
                              + QStringLiteral("}); $('.volumeKnob').trigger('click');"))
            << test.volume;
    }
    struct Read {
        QVariant left;
        std::optional<int> volume;
    };
    // (61 - 20) * 100 / 82 is 50, and 0 px gives -24.4, cut towards zero to -24. The unit may be
    // missing, but the rest has to be a whole number that fits an int, and the result has to be
    // text: the number 61 is refused.
    const Read reads[] = {
        {QStringLiteral("61px"), 50},  {QStringLiteral("47px"), 32},  {QStringLiteral("20px"), 0},
        {QStringLiteral("102px"), 100}, {QStringLiteral("0px"), -24}, {QStringLiteral("61"), 50},
        {QStringLiteral("6px1px"), 50}, // every "px" goes
        {QStringLiteral("61.5px"), std::nullopt}, {QStringLiteral(""), std::nullopt},
        {QStringLiteral("99999999999px"), std::nullopt}, {QVariant(61), std::nullopt}, {QVariant(), std::nullopt},
    };
    for (const Read &test : reads)
        EXPECT_EQ(PandoraScripts::volumeFromKnob(test.left, min, max), test.volume) << test.left.toString().toStdString();
}

TEST(PandoraScriptsTest, PlayStateAndResultKinds)
{
    EXPECT_EQ(PandoraScripts::playStateFromDisplay(QStringLiteral("block")), 0);
    for (const QVariant &other : {QVariant(QStringLiteral("none")), QVariant(QStringLiteral("Block")),
                                  QVariant(QStringLiteral("")), QVariant(true), QVariant()})
        EXPECT_EQ(PandoraScripts::playStateFromDisplay(other), 1) << other.toString().toStdString();

    EXPECT_EQ(PandoraScripts::truthResult(QVariant(true)), true);
    EXPECT_EQ(PandoraScripts::truthResult(QVariant(QStringLiteral("true"))), std::nullopt);
    // Script numbers arrive as doubles, and 1.0 is not accepted as true: only a real boolean
    // counts.
    EXPECT_EQ(PandoraScripts::truthResult(QVariant(1.0)), std::nullopt);
    // Entries that are not text are dropped and the others keep their order. A result that is no
    // list gives nullopt rather than an empty list, so callers can tell "nothing found" from
    // "could not be read".
    EXPECT_EQ(PandoraScripts::textsOfList(QVariant(QVariantList{QStringLiteral("a"), 2.0, QVariant(), QStringLiteral("b")})),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(PandoraScripts::textsOfList(QVariant(QVariantMap())), std::nullopt);
    EXPECT_EQ(PandoraScripts::textsOfList(QVariant(QStringLiteral("a"))), std::nullopt);
}

TEST(PandoraScriptsTest, OutsideTextEntersScriptsAsLiterals)
{
    const QString nasty = QStringLiteral("a'b\"c\\d\ne\rf\u2028g</script>");
    // The literal parses back to the very text.
    const QString literal = PandoraScripts::scriptStringLiteral(nasty);
    EXPECT_TRUE(literal.startsWith(QLatin1Char('"')) && literal.endsWith(QLatin1Char('"')));
    // The brackets make the literal a JSON array, since fromJson expects an array or an object as
    // the outermost value.
    const QJsonDocument parsed = QJsonDocument::fromJson((QLatin1Char('[') + literal + QLatin1Char(']')).toUtf8());
    EXPECT_EQ(parsed.array().at(0).toString(), nasty);
    // A raw line break would end the script's string literal too early.
    EXPECT_FALSE(literal.contains(QLatin1Char('\n')));

    EXPECT_EQ(PandoraScripts::fillPasswordScript(QStringLiteral("x'y")),
              QStringLiteral("document.querySelector('div.signinContainer input[name=password]').value = \"x'y\";"));
    EXPECT_EQ(PandoraScripts::playItemScript(QStringLiteral("R'1")),
              QStringLiteral("Pandora.launchStationFromMusicId(\"R'1\");"));
    // A line break becomes the CSS escape "\a" followed by a space. The space ends the escape;
    // without it the "d" after it, a hex digit too, would be read as part of the code.
    EXPECT_EQ(PandoraScripts::cssStringContents(QStringLiteral("a\"b\\c\nd")), QStringLiteral("a\\\"b\\\\c\\a d"));
    // Two layers of escaping: for CSS, Say "Hi" becomes Say \"Hi\", and the script literal around
    // the selector then doubles each backslash and escapes each quote, giving \\\" in the script.
    // The order matters, as the browser undoes the script layer first.
    EXPECT_EQ(PandoraScripts::playStationScript(QStringLiteral("Say \"Hi\"")),
              QStringLiteral("document.querySelector(\"div.stationNameText[title=\\\"Say \\\\\\\"Hi\\\\\\\"\\\"]\").click();"));
}

} // namespace
