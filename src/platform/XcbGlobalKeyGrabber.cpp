/*
 * Grabs key combinations on the X root window over a connection of its own and emits a signal when
 * one of them is pressed. connectToDisplay() opens the connection, the constructor reads which
 * modifier bits carry Alt, Super and Num Lock, and setCombinations() brings the held grabs in line
 * with the wanted ones. Events arrive through a socket notifier, or through a queued call after
 * requests that read the socket, and both ways end in processEvents(). A change of the keyboard
 * map drops the grabs and makes them anew from the wanted list.
 */
#include "platform/XcbGlobalKeyGrabber.h"

#include "platform/Logging.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Keysyms of the keys whose modifier bits the server's map decides.
constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
constexpr xcb_keysym_t kAltLeftKeysym = 0xffe9;
constexpr xcb_keysym_t kAltRightKeysym = 0xffea;
constexpr xcb_keysym_t kSuperLeftKeysym = 0xffeb;
constexpr xcb_keysym_t kSuperRightKeysym = 0xffec;

// The first of the eight core modifiers that Alt, Super and Num Lock may sit on (Mod1).
constexpr int kFirstFreeModifier = 3;

// Caps Lock is left out: modifierMask() refuses a combination that asks for it, while a press made
// with it on still matches.
constexpr quint64 kGrabbableFlags = KeyModifierFlags::kShift | KeyModifierFlags::kControl | KeyModifierFlags::kAlt
                                    | KeyModifierFlags::kSuper;

QString describe(const GlobalKeyGrabber::Combination &combination)
{
    return QStringLiteral("key code %1 with modifier flags 0x%2")
        .arg(combination.keyCode)
        .arg(combination.modifierFlags, 0, 16);
}

} // namespace

std::unique_ptr<XcbGlobalKeyGrabber> XcbGlobalKeyGrabber::connectToDisplay(const QByteArray &displayName)
{
    int screenNumber = 0;
    // A null name makes XCB use the DISPLAY variable. xcb_connect() answers an object even on
    // failure, so the error is asked for separately and the object still has to go through
    // xcb_disconnect().
    xcb_connection_t *connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(),
                                               &screenNumber);
    if (xcb_connection_has_error(connection)) {
        qCWarning(lcPlatform) << "Cannot reach the X server" << displayName
                              << "for the global shortcut; shortcuts work inside Trovine only.";
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name chose: for screen number 1 the iterator moves once.
    // Running out of screens leaves rem at 0, which is refused below.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XcbGlobalKeyGrabber>(new XcbGlobalKeyGrabber(connection, screens.data->root));
}

XcbGlobalKeyGrabber::XcbGlobalKeyGrabber(xcb_connection_t *connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_minKeyCode = setup->min_keycode;
    m_maxKeyCode = setup->max_keycode;
    readModifierMap();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XcbGlobalKeyGrabber::processEvents);
    deliverEventsSoon();
}

XcbGlobalKeyGrabber::~XcbGlobalKeyGrabber()
{
    // The notifier watches the connection's socket, so it goes before xcb_disconnect() closes that
    // descriptor.
    m_notifier.reset();
    // Closing the connection releases every grab it holds, but only once the server gets to
    // the closed socket: the grabs are released and waited for first, so the keys are free for
    // other programs when this returns.
    if (!xcb_connection_has_error(m_connection)) {
        releaseAll();
        roundTrip();
    }
    xcb_disconnect(m_connection);
}

// If either reply is missing, the three masks stay 0: combinations with Alt or Super are then
// refused, and Num Lock gets no variants of its own.
void XcbGlobalKeyGrabber::readModifierMap()
{
    m_numLockMask = 0;
    m_altMask = 0;
    m_superMask = 0;
    const xcb_get_modifier_mapping_cookie_t modifierCookie = xcb_get_modifier_mapping(m_connection);
    // Both requests go out before either reply is awaited, which saves a round trip. The count
    // fits a byte: key codes 8 to 255 give 248.
    const xcb_get_keyboard_mapping_cookie_t keyboardCookie =
        xcb_get_keyboard_mapping(m_connection, m_minKeyCode, quint8(m_maxKeyCode - m_minKeyCode + 1));
    xcb_get_modifier_mapping_reply_t *modifiers = xcb_get_modifier_mapping_reply(m_connection, modifierCookie, nullptr);
    xcb_get_keyboard_mapping_reply_t *keyboard = xcb_get_keyboard_mapping_reply(m_connection, keyboardCookie, nullptr);
    if (modifiers && keyboard) {
        const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers);
        const int keysPerModifier = modifiers->keycodes_per_modifier;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
        const int keysymCount = xcb_get_keyboard_mapping_keysyms_length(keyboard);
        const int keysymsPerKey = keyboard->keysyms_per_keycode;
        for (int modifier = kFirstFreeModifier; modifier < 8; ++modifier) {
            for (int slot = 0; slot < keysPerModifier; ++slot) {
                // The map holds one row of keysPerModifier codes per modifier: with 4 codes a row,
                // slot 1 of Mod1 (row 3) is entry 13. Unused slots hold 0, which the range check
                // below skips.
                const xcb_keycode_t key = modifierKeys[modifier * keysPerModifier + slot];
                if (key < m_minKeyCode || key > m_maxKeyCode)
                    continue;
                for (int column = 0; column < keysymsPerKey; ++column) {
                    // Keysyms are stored key by key from the lowest code: with a minimum of 8 and
                    // 7 columns, key 64 begins at (64 - 8) * 7 = 392.
                    const int index = (key - m_minKeyCode) * keysymsPerKey + column;
                    if (index >= keysymCount)
                        break;
                    const quint16 mask = quint16(1u << modifier);
                    switch (keysyms[index]) {
                    case kNumLockKeysym:
                        m_numLockMask |= mask;
                        break;
                    case kAltLeftKeysym:
                    case kAltRightKeysym:
                        m_altMask |= mask;
                        break;
                    case kSuperLeftKeysym:
                    case kSuperRightKeysym:
                        m_superMask |= mask;
                        break;
                    default:
                        break;
                    }
                }
            }
        }
    }
    std::free(modifiers);
    std::free(keyboard);
}

// Answers -1 for what cannot be grabbed, since 0 is a valid mask (a key without modifiers). With
// Alt on Mod1 (8), Control and Alt give 4 | 8 = 12.
int XcbGlobalKeyGrabber::modifierMask(quint64 flags) const
{
    if (flags & ~kGrabbableFlags)
        return -1;
    int mask = 0;
    if (flags & KeyModifierFlags::kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & KeyModifierFlags::kControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & KeyModifierFlags::kAlt) {
        // Without a bit for Alt, the grab would be made as if Alt had not been asked for and take
        // a different combination.
        if (m_altMask == 0)
            return -1;
        mask |= m_altMask;
    }
    if (flags & KeyModifierFlags::kSuper) {
        if (m_superMask == 0)
            return -1;
        mask |= m_superMask;
    }
    return mask;
}

// Turns a key event's state back into flags. Num Lock has no flag here, so a press gives the same
// flags whether it is on or off.
quint64 XcbGlobalKeyGrabber::flagsFromState(quint16 state) const
{
    quint64 flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= KeyModifierFlags::kShift;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= KeyModifierFlags::kCapsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= KeyModifierFlags::kControl;
    if (m_altMask && (state & m_altMask))
        flags |= KeyModifierFlags::kAlt;
    if (m_superMask && (state & m_superMask))
        flags |= KeyModifierFlags::kSuper;
    return flags;
}

// An X grab matches the exact modifier state, so a shortcut is grabbed once for each state of the
// lock keys. With Num Lock on Mod2 (16) the variants are 0, 2, 16 and 18; for Control and Alt (12)
// that makes grabs of 12, 14, 28 and 30.
QList<quint16> XcbGlobalKeyGrabber::lockVariants() const
{
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask != 0) {
        variants.append(m_numLockMask);
        variants.append(quint16(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool XcbGlobalKeyGrabber::grab(const Combination &combination)
{
    const int mask = modifierMask(combination.modifierFlags);
    if (mask < 0 || combination.keyCode < m_minKeyCode || combination.keyCode > m_maxKeyCode)
        return false;
    QList<xcb_void_cookie_t> cookies;
    for (const quint16 variant : lockVariants()) {
        cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, quint16(mask | variant),
                                            xcb_keycode_t(combination.keyCode), XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    // Goes on after a refusal, because each request's error has to be collected and freed.
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (!refused)
        return true;
    // Some variants may have been granted. Keeping them would make the shortcut work in certain
    // lock states only, and hold those back from other programs.
    ungrab(combination);
    roundTrip();
    if (!m_refusalsLogged.contains(combination)) {
        m_refusalsLogged.append(combination);
        qCWarning(lcPlatform).noquote() << "Another program holds the global shortcut (" + describe(combination)
                                               + "); it works inside Trovine only.";
    }
    return false;
}

void XcbGlobalKeyGrabber::ungrab(const Combination &combination)
{
    // Uses the modifier bits as they are now, so it finds only grabs made since the last
    // readModifierMap(); handleMappingChange() goes through releaseAll() for that reason.
    const int mask = modifierMask(combination.modifierFlags);
    if (mask < 0)
        return;
    // Releasing a grab another client holds does nothing, so every variant can be released.
    for (const quint16 variant : lockVariants())
        xcb_ungrab_key(m_connection, xcb_keycode_t(combination.keyCode), m_root, quint16(mask | variant));
}

void XcbGlobalKeyGrabber::releaseAll()
{
    // Any key with any modifiers also covers grabs made with older modifier bits. The held list is
    // emptied with them, or grabWanted() would skip those combinations.
    xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    m_held.clear();
}

// A refused combination stays wanted but not held, so each later call tries it again.
void XcbGlobalKeyGrabber::grabWanted()
{
    for (const Combination &combination : std::as_const(m_wanted)) {
        if (!m_held.contains(combination) && grab(combination))
            m_held.append(combination);
    }
}

void XcbGlobalKeyGrabber::setCombinations(const QList<Combination> &combinations)
{
    if (connectionBroken())
        return;
    m_wanted.clear();
    for (const Combination &combination : combinations) {
        if (!m_wanted.contains(combination))
            m_wanted.append(combination);
    }
    bool released = false;
    // Runs from the end, because removeAt() moves the later entries down.
    for (qsizetype index = m_held.size() - 1; index >= 0; --index) {
        if (!m_wanted.contains(m_held.at(index))) {
            ungrab(m_held.at(index));
            m_held.removeAt(index);
            released = true;
        }
    }
    grabWanted();
    if (released)
        roundTrip(); // the key is free for others once this returns
    deliverEventsSoon();
}

void XcbGlobalKeyGrabber::roundTrip()
{
    // The server handles one client's requests in order, so this reply shows that the earlier ones
    // are done; the focus itself is not used.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XcbGlobalKeyGrabber::synchronize()
{
    if (connectionBroken())
        return;
    roundTrip();
    deliverEventsSoon();
}

// A reply read from the socket may have brought events with it; they wait in XCB's queue,
// where the socket notifier does not see them.
void XcbGlobalKeyGrabber::deliverEventsSoon()
{
    // One queued call empties the whole queue, so requests made while it is pending are merged
    // into it.
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that a round trip made by a handler inside processEvents() can
            // queue another pass.
            m_deliveryQueued = false;
            processEvents();
        },
        Qt::QueuedConnection);
}

void XcbGlobalKeyGrabber::processEvents()
{
    while (!connectionBroken()) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (!event)
            break;
        // The top bit only marks events made with SendEvent; the type is in the other seven.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            if (press->event == m_root)
                handleKeyPress(press->detail, press->state, press->time);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
            if (mapping->request == XCB_MAPPING_MODIFIER || mapping->request == XCB_MAPPING_KEYBOARD)
                handleMappingChange();
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
}

void XcbGlobalKeyGrabber::handleKeyPress(quint8 keyCode, quint16 state, quint32 time)
{
    const quint64 flags = flagsFromState(state);
    // Caps Lock is taken out for the comparison but stays in the flags the signal carries, so a
    // held combination is found with Caps Lock on or off.
    const Combination pressed{keyCode, flags & kGrabbableFlags};
    // While a grabbed key is down, every other key press comes here too.
    if (!m_held.contains(pressed))
        return;
    Q_EMIT keyPressed(KeyDown{keyCode, flags, time});
}

void XcbGlobalKeyGrabber::handleMappingChange()
{
    // The held grabs were made with the old modifier bits.
    releaseAll();
    // Must come before grabWanted(), which builds its masks from the bits read here.
    readModifierMap();
    grabWanted();
    roundTrip();
    deliverEventsSoon();
}

bool XcbGlobalKeyGrabber::connectionBroken()
{
    if (!xcb_connection_has_error(m_connection))
        return false;
    if (!m_brokenLogged) {
        m_brokenLogged = true;
        // A socket closed at the other end stays readable, so the notifier would keep firing.
        m_notifier->setEnabled(false);
        m_held.clear();
        qCWarning(lcPlatform) << "The connection to the X server for the global shortcut broke;"
                                 " shortcuts work inside Trovine only.";
    }
    return true;
}
