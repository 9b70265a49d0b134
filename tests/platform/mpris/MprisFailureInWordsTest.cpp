// What a player answered to a failed call, in the few words the user reads after "… did not play
// the selected track:": its error's first sentence, shortened at a word, neither cut inside a
// path.

#include "platform/Mpris.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {

// Needs no session bus and no player: each case goes through a locally built error reply, so only
// the wording is under test.
TEST(MprisFailureInWords, APlayersErrorIsItsFirstSentenceNeverCutInsideAPathOrAWord)
{
    // The rows set the rules against each other. A ". " ends the sentence after "01 Daddy.flac"
    // but not after "Mr" inside the path. A sentence without a path is shortened: 75 characters
    // are kept up to "was", where "selected" would have made 84. One of 99 characters that ends in
    // a path stays whole.
    const struct {
        const char *name;
        // Empty makes the words fall back on the last part of the error's name.
        const char *message;
        // The whole phrase, quotes included: a closing full stop is dropped, a question mark
        // stays, and "…" marks a shortened sentence.
        const char *words;
    } cases[] = {
        {"one sentence", "Cannot open the file.", "it answered \"Cannot open the file\""},
        {"the first of two", "Cannot open the file. Check that it exists.", "it answered \"Cannot open the file\""},
        {"ended by a question", "Is it a playlist? It has no songs.", "it answered \"Is it a playlist?\""},
        {"a folder named with \". \" inside the path",
         "Failed to open /home/u/Music/Mr. Big/Lean Into It/01 Daddy.flac",
         "it answered \"Failed to open /home/u/Music/Mr. Big/Lean Into It/01 Daddy.flac\""},
        {"a file named with \". \"", "Failed to open /music/Mr. Big - 01 Daddy.flac",
         "it answered \"Failed to open /music/Mr. Big - 01 Daddy.flac\""},
        {"a path, then a second sentence",
         "Failed to open /home/u/Music/Mr. Big/01 Daddy.flac. Permission denied.",
         "it answered \"Failed to open /home/u/Music/Mr. Big/01 Daddy.flac\""},
        {"a path with spaces on both sides of \". \"",
         "Cannot read /srv/music/St. Vincent/Masseduction/01 Hang On Me.ogg. It is not audio.",
         "it answered \"Cannot read /srv/music/St. Vincent/Masseduction/01 Hang On Me.ogg\""},
        {"a long sentence shortened at a word",
         "The requested operation could not be completed because the decoder that was selected "
         "for this stream refused it",
         "it answered \"The requested operation could not be completed because the decoder that was…\""},
        {"a long sentence with a path is never cut inside it",
         "Failed to open /home/someone/Music/A Band With A Long Name/An Album With A Long Title/01 First.flac",
         "it answered \"Failed to open /home/someone/Music/A Band With A Long Name/An Album With A Long Title/01 "
         "First.flac\""},
        {"a first word longer than the bound is kept whole",
         "Unplayable:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa then more",
         "it answered \"Unplayable:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…\""},
        {"no message: the error's last name", "", "it answered \"Failed\""},
    };
    for (const auto &c : cases) {
        // All rows share this error name, whose last part, "Failed", is expected only where the
        // message is empty.
        const QDBusMessage reply =
            QDBusMessage::createError(QStringLiteral("org.example.Player.Error.Failed"), QString::fromUtf8(c.message));
        // Compared as UTF-8 std::string, so the "…" must match byte for byte and a failure prints
        // readably.
        EXPECT_EQ(Mpris::failureInWords(reply).toStdString(), c.words) << c.name;
    }
}

} // namespace
