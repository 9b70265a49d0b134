/*
 * Talks to an X server over its own xcb connection, injecting key events and probing key grabs,
 * modifiers, properties and server time. The constructor finds the root window that the grab,
 * pointer and clock calls work on, so isConnected() has to hold before the other methods are used.
 * Requests are buffered by xcb; methods that read a reply flush them on the way, and the others
 * end in sync() where the effect must be complete on return.
 */
#include "support/XTestClient.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

XTestClient::XTestClient(const QByteArray &displayName)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.constData(), &screenNumber);
    // xcb_connect returns an object even on failure, so m_root staying 0 and the error check mark
    // a failed connection, and the destructor still has to disconnect it.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Screens come as a list without random access: a display name ending in ".1" gives
    // screenNumber 1, hence one step to the second screen.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
}

XTestClient::~XTestClient()
{
    // Closing the connection also makes the server drop this client's remaining grabs and its
    // clock window.
    xcb_disconnect(m_connection);
}

bool XTestClient::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection) && m_root != 0;
}

uint8_t XTestClient::keyCode(uint32_t keysym) const
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    uint8_t found = 0;
    for (int index = 0; index < count && !found; ++index) {
        // The reply holds one row of keysyms_per_keycode entries per key code. With 7 per row and
        // min_keycode 8, index 42 reads entry 294 and stands for key code 50.
        if (keysyms[index * mapping->keysyms_per_keycode] == keysym)
            found = uint8_t(setup->min_keycode + index);
    }
    std::free(mapping);
    return found;
}

void XTestClient::fakeKey(uint8_t type, uint8_t keyCode)
{
    // Only queues the event; type() sends the whole sequence with its closing sync().
    xcb_test_fake_input(m_connection, type, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestClient::type(uint8_t keyCode, const QList<uint8_t> &modifierKeyCodes)
{
    for (const uint8_t modifier : modifierKeyCodes)
        fakeKey(XCB_KEY_PRESS, modifier);
    fakeKey(XCB_KEY_PRESS, keyCode);
    fakeKey(XCB_KEY_RELEASE, keyCode);
    for (qsizetype index = modifierKeyCodes.size() - 1; index >= 0; --index)
        fakeKey(XCB_KEY_RELEASE, modifierKeyCodes.at(index));
    sync();
}

uint16_t XTestClient::modifierState() const
{
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    // The low eight bits are the modifiers, the higher ones pointer buttons: 0x112 becomes 0x12,
    // Lock and Mod2.
    const uint16_t state = pointer ? pointer->mask & 0xff : 0;
    std::free(pointer);
    return state;
}

bool XTestClient::holdGrab(uint8_t keyCode, uint16_t modifiers)
{
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keyCode, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    return granted;
}

void XTestClient::releaseGrab(uint8_t keyCode, uint16_t modifiers)
{
    xcb_ungrab_key(m_connection, keyCode, m_root, modifiers);
    sync();
}

bool XTestClient::canGrab(uint8_t keyCode, uint16_t modifiers)
{
    // The server also grants a combination this client already holds, and the release below then
    // ends that earlier grab.
    const bool free = holdGrab(keyCode, modifiers);
    if (free)
        releaseGrab(keyCode, modifiers);
    return free;
}

int XTestClient::freeLockStates(uint8_t keyCode, uint16_t modifiers)
{
    int free = 0;
    // A grab matches the exact modifier state, so each lock state is a separate grab: for Control
    // (0x04) these are 0x04, 0x06, 0x14 and 0x16.
    for (const uint16_t lock : {uint16_t(0), kLockMask, kNumLockMask, uint16_t(kLockMask | kNumLockMask)})
        free += canGrab(keyCode, modifiers | lock) ? 1 : 0;
    return free;
}

void XTestClient::sync() const
{
    // The server handles one client's requests in order, so any request with a reply serves as the
    // barrier.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

uint32_t XTestClient::atom(const QByteArray &name) const
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

uint32_t XTestClient::serverTime()
{
    if (!m_clockWindow) {
        m_clockWindow = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_clockWindow, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    const uint32_t name = atom("TROVINE_TEST_CLOCK");
    // Appending zero bytes leaves the property as it is, yet still produces a PropertyNotify
    // carrying the server's time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_clockWindow, name, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    uint32_t time = 0;
    // Other events queued on this connection are discarded while waiting; a broken connection ends
    // the loop with time 0.
    while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    return time;
}

uint32_t XTestClient::cardinalProperty(uint32_t window, const QByteArray &name) const
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t value = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool XTestClient::setModifierMapping(const QList<QList<uint8_t>> &keyCodesPerModifier)
{
    qsizetype perModifier = 1;
    for (const QList<uint8_t> &codes : keyCodesPerModifier)
        perModifier = std::max(perModifier, codes.size());
    // The request needs eight rows of equal width, with 0 for an unused slot. Lists of one and two
    // codes give width 2 and 16 entries, the second list's last code landing at index 3. Modifiers
    // without a list end up with no keys.
    QList<uint8_t> table(8 * perModifier, 0);
    for (qsizetype modifier = 0; modifier < 8 && modifier < keyCodesPerModifier.size(); ++modifier) {
        for (qsizetype slot = 0; slot < keyCodesPerModifier.at(modifier).size(); ++slot)
            table[modifier * perModifier + slot] = keyCodesPerModifier.at(modifier).at(slot);
    }
    xcb_set_modifier_mapping_reply_t *reply = xcb_set_modifier_mapping_reply(
        m_connection, xcb_set_modifier_mapping(m_connection, uint8_t(perModifier), table.constData()), nullptr);
    const bool done = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
    std::free(reply);
    return done;
}
