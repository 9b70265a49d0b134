#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

struct xcb_connection_t;

// A second client of an X server, standing in for the user and for the other programs:
// it types keys through the XTEST extension (as the keyboard would: the server applies
// its own modifier and lock state) and checks whether a key combination is free to grab.
class XTestClient
{
public:
    // Keysyms of the keys tests type, for keyCode().
    static constexpr uint32_t kShiftLKeysym = 0xffe1;
    static constexpr uint32_t kControlLKeysym = 0xffe3;
    static constexpr uint32_t kCapsLockKeysym = 0xffe5;
    static constexpr uint32_t kMetaLKeysym = 0xffe7;
    static constexpr uint32_t kAltLKeysym = 0xffe9;
    static constexpr uint32_t kSuperLKeysym = 0xffeb;
    static constexpr uint32_t kSuperRKeysym = 0xffec;
    static constexpr uint32_t kHyperLKeysym = 0xffed;
    static constexpr uint32_t kNumLockKeysym = 0xff7f;
    static constexpr uint32_t kScrollLockKeysym = 0xff14;

    // Core modifier masks of a standard keyboard map: Shift, Lock, Control, Mod1 (Alt),
    // Mod2 (Num Lock), Mod4 (Super).
    static constexpr uint16_t kShiftMask = 0x01;
    static constexpr uint16_t kLockMask = 0x02;
    static constexpr uint16_t kControlMask = 0x04;
    static constexpr uint16_t kAltMask = 0x08;
    static constexpr uint16_t kNumLockMask = 0x10;
    static constexpr uint16_t kSuperMask = 0x40;

    explicit XTestClient(const QByteArray &displayName);
    ~XTestClient();

    XTestClient(const XTestClient &) = delete;
    XTestClient &operator=(const XTestClient &) = delete;

    bool isConnected() const;

    // The key code the server's map gives `keysym` (first column), 0 when none.
    uint8_t keyCode(uint32_t keysym) const;

    // Presses the modifier keys in order, presses and releases `keyCode`, releases the
    // modifiers in reverse order. Returns once the server has taken every event.
    void type(uint8_t keyCode, const QList<uint8_t> &modifierKeyCodes = {});
    // Presses and releases a lock key (Caps Lock, Num Lock), flipping its lock.
    void toggleLock(uint8_t keyCode) { type(keyCode); }
    // The server's modifier state now (locks included).
    uint16_t modifierState() const;

    // True when this client could grab the combination on the root window (the grab is
    // released again at once): no other client holds it.
    bool canGrab(uint8_t keyCode, uint16_t modifiers);
    // In how many of the four lock states (none, Caps Lock, Num Lock, both) canGrab holds.
    int freeLockStates(uint8_t keyCode, uint16_t modifiers);
    // Grabs the combination and keeps it until released; false when refused.
    bool holdGrab(uint8_t keyCode, uint16_t modifiers);
    // Releases a grab of this client; returns once the server has done so.
    void releaseGrab(uint8_t keyCode, uint16_t modifiers);

    // A round trip: every request made before has been carried out.
    void sync() const;

    // The server's time now (from a property change on a window of this client).
    uint32_t serverTime();
    // The 32-bit CARDINAL property `name` of `window`; 0 when it has none.
    uint32_t cardinalProperty(uint32_t window, const QByteArray &name) const;
    // Changes the modifier map: each of the eight core modifiers with the key codes that
    // set it. False when the server refused (keys held down, or a bad code).
    bool setModifierMapping(const QList<QList<uint8_t>> &keyCodesPerModifier);

private:
    void fakeKey(uint8_t type, uint8_t keyCode);

    uint32_t atom(const QByteArray &name) const;

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_clockWindow = 0;
};
