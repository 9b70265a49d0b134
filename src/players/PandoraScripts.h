#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The page-script contract between Trovine and the Pandora web player. The player is an
// outside web page; these scripts, selectors, addresses and texts are everything the bridge
// (PandoraController) sends to it or recognises in it, and they bind whatever page it drives.
//
// Pages (under the Pandora host, ServiceHost::Pandora):
//   /account/sign-in                               the sign-in page, the only page loaded by us
//   /static/counters/retarget-active.html          counter page: a listener is signed in
//   /static/counters/existingListenerConversion.html  counter page: a listener is signed in
//   /static/counters/retarget-signed_out.html      counter page: nobody is signed in
//   /img/no_album_art.png                          the placeholder art image
// The counter pages are loaded by the player itself, usually in sub-frames.
//
// Sign-in page:
//   div.signinContainer input[name=email]     the e-mail field (value written)
//   div.signinContainer input[name=password]  the password field (value written)
//   div.signinContainer input[type=submit]    the submit button (clicked)
//   div.errorDialog p                         error paragraphs; those not hidden by an inline
//                                             display of none are the failure message
//   div#noaudio_webkit                        the no-audio notice (display "block": showing)
//
// Player page:
//   div#playbackControl div.{thumbUp,thumbDown,play,pause,skip}Button > a   clicked
//   .volumeBackground, .volumeKnob            the knob: shown, CSS left set and clicked through
//                                             the page's own $ function
//   div#playbackControl div.volumeKnob        style.left read ("61px")
//   div.progress div.elapsedTime / remainingTime   innerHTML read ("3:07", "-1:05")
//   div#playbackControl div.pauseButton       style.display read: "block" while playing
//   div.thumbUpButton, div.thumbDownButton    marked by the class "indicator"
//   a.songTitle, a.artistSummary, a.albumTitle   innerHTML read (entities decoded by us)
//   div.stationListItem.selected ul.stationName div.stationNameText   title read
//   elements of class "art"                   the src of the image elements among them
//   Pandora.launchStationFromMusicId(id)      page function: plays a search result
//   div.stillListening a.stillListeningButton   the button of the prompt the player shows
//                                             after a long time without a listener's action
//                                             (clicked whether or not the prompt shows)
//   div.stationNameText                       the user's stations: the title attribute is the
//                                             station; titles holding "Promoted Station" are
//                                             advertisements, not stations; clicked to play
//
// Results: Qt WebEngine hands a script's value back as text, truth value, number, list or map
// (see WebView). Each reader below takes only the kind it expects; anything else, including
// the nothing a throwing script gives, is unreadable and yields the neutral value.
//
// Text from outside (a user name, a password, a station title or a music id from a linked
// Mac) enters a script only as a JSON string literal, so that the page receives it character
// for character, whatever quotes, backslashes or line breaks it holds.
namespace PandoraScripts {

// Site addresses.
inline constexpr char kSignInPath[] = "/account/sign-in";
inline constexpr char kRetargetActiveCounterPath[] = "/static/counters/retarget-active.html";
inline constexpr char kExistingListenerCounterPath[] = "/static/counters/existingListenerConversion.html";
inline constexpr char kSignedOutCounterPath[] = "/static/counters/retarget-signed_out.html";
inline constexpr char kPlaceholderArtPath[] = "/img/no_album_art.png";

// Sign-in.
QString fillEmailScript(const QString &userName);
QString fillPasswordScript(const QString &password);
inline constexpr char kSubmitSignIn[] = "document.querySelector('div.signinContainer input[type=submit]').click();";
inline constexpr char kErrorDialogTexts[] =
    "Array.prototype.slice.call(document.querySelectorAll('div.errorDialog p'))"
    ".map(function(obj){if (obj.style.display != 'none') return obj.innerHTML;})"
    ".filter(function(e){return e});";
inline constexpr char kNoAudioShowing[] = "document.querySelector('div#noaudio_webkit').style.display == 'block';";

// Transport and thumbs.
inline constexpr char kClickThumbUp[] = "document.querySelector('div#playbackControl div.thumbUpButton > a').click();";
inline constexpr char kClickThumbDown[] = "document.querySelector('div#playbackControl div.thumbDownButton > a').click();";
inline constexpr char kClickPlay[] = "document.querySelector('div#playbackControl div.playButton > a').click();";
inline constexpr char kClickPause[] = "document.querySelector('div#playbackControl div.pauseButton > a').click();";
inline constexpr char kClickSkip[] = "document.querySelector('div#playbackControl div.skipButton > a').click();";
// Nothing happens on a page without the prompt.
inline constexpr char kClickStillListening[] =
    "(function () { var button = document.querySelector('div.stillListening a.stillListeningButton');"
    " if (button) button.click(); })();";

// Readings.
inline constexpr char kKnobLeft[] = "document.querySelector('div#playbackControl div.volumeKnob').style.left;";
inline constexpr char kElapsedTime[] = "document.querySelector('div.progress div.elapsedTime').innerHTML;";
inline constexpr char kRemainingTime[] = "document.querySelector('div.progress div.remainingTime').innerHTML;";
inline constexpr char kPauseButtonDisplay[] = "document.querySelector('div#playbackControl div.pauseButton').style.display;";
inline constexpr char kThumbUpMarked[] = "document.querySelector('div.thumbUpButton').classList.contains('indicator');";
inline constexpr char kThumbDownMarked[] = "document.querySelector('div.thumbDownButton').classList.contains('indicator');";
inline constexpr char kSongTitle[] = "document.querySelector('a.songTitle').innerHTML;";
inline constexpr char kArtistSummary[] = "document.querySelector('a.artistSummary').innerHTML;";
inline constexpr char kAlbumTitle[] = "document.querySelector('a.albumTitle').innerHTML;";
inline constexpr char kStationName[] =
    "document.querySelector('div.stationListItem.selected ul.stationName div.stationNameText').title;";
// The page's art elements, in page order: the src of each image element, null for any other
// element. (A node list does not survive the trip out of the page, so the walk over it
// happens here and its result comes out as a list.)
inline constexpr char kArtImageSources[] =
    "Array.prototype.map.call(document.getElementsByClassName('art'), "
    "function (element) { return (element instanceof HTMLImageElement) ? element.src : null; });";
// The readings the one-second poll needs, in one evaluation: a map whose entries are the
// results of the single readings above (null where that reading threw). Keys: "pauseDisplay"
// (kPauseButtonDisplay), "elapsed" (kElapsedTime), "remaining" (kRemainingTime), "thumbUp",
// "thumbDown", "song" (kSongTitle), "artist" (kArtistSummary), "album" (kAlbumTitle),
// "station" (kStationName), "knob" (kKnobLeft).
QString playerReadingsScript();

// Playing.
QString changeVolumeScript(int volume, int minPosition, int maxPosition);
QString playItemScript(const QString &musicId);
QString playStationScript(const QString &stationId);

// Stations: the titles of every station entry not holding "Promoted Station", in page order,
// empty titles left out.
inline constexpr char kStationTitles[] =
    "Array.prototype.slice.call(document.querySelectorAll('div.stationNameText'))"
    ".map(function(obj){ if(obj.title.indexOf('Promoted Station') == -1) return obj.title;})"
    ".filter(function(e){return e});";

// Literals.
// `text` as a JSON string literal, quotes included: "it's \"x\"\\n".
QString scriptStringLiteral(const QString &text);
// `text` as the contents of a double-quoted CSS string: backslash and double quote escaped,
// control characters written as hexadecimal escapes.
QString cssStringContents(const QString &text);

// Reading results.
std::optional<QString> textResult(const QVariant &result);
std::optional<bool> truthResult(const QVariant &result);
std::optional<QVariantList> listResult(const QVariant &result);
// The texts among a list's members, in order; non-texts skipped. None when not a list.
std::optional<QStringList> textsOfList(const QVariant &result);

// The knob position for `volume`: minPosition + floor(volume * span / 100), span being
// maxPosition - minPosition, in floating point.
double knobPosition(int volume, int minPosition, int maxPosition);
// The volume a knob's style.left stands for: every "px" dropped, the rest read as a whole
// decimal number, then (pixels - min) / span * 100 truncated toward zero, not clamped. None
// when unreadable ("61.5px", no text, beyond an int).
std::optional<int> volumeFromKnob(const QVariant &result, int minPosition, int maxPosition);
// Seconds of a time text "m:ss": fields split at ":", the first read as minutes and the
// second as seconds (whole decimal numbers, not trimmed), further fields ignored. With
// `dropMinusSigns` every "-" is removed first (the remaining time reads "-1:05"). None when
// the result is no text, has fewer than two fields or a field is not a number.
std::optional<qint64> secondsFromTimeText(const QVariant &result, bool dropMinusSigns);
// 0 (playing) when the pause button's display is exactly "block", else 1.
int playStateFromDisplay(const QVariant &result);

// A whole decimal number with an optional sign and nothing else; none otherwise.
std::optional<qint64> strictInteger(const QString &text);

} // namespace PandoraScripts
