#pragma once

#include "platform/GlobalKeyGrabber.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// GlobalKeyGrabber over a connection of its own to an X server (XCB).
//
// Each combination is grabbed on the root window of the default screen in four variants,
// with and without Caps Lock and with and without Num Lock, so that it acts whatever the
// lock state. Num Lock's, Alt's and Super's modifier bits come from the server's modifier
// map (Mod2, Mod1 and Mod4 on every common layout), read again when the map changes, after
// which every grab is made anew.
//
// A grab the server refuses (another client holds one of the variants) is given up whole,
// so the combination is either held in every lock state or not at all.
//
// While a grabbed key is down the server sends every key press to this connection; only the
// presses of held combinations are reported. Presses arrive through the connection's socket
// (a socket notifier on the main thread); events that a request's reply brought along are
// delivered from the event loop right after the call. A broken connection is logged once and
// grabs nothing more.
class XcbGlobalKeyGrabber : public GlobalKeyGrabber
{
    Q_OBJECT

public:
    // A grabber on `displayName` ("" or ":1"; empty: $DISPLAY), or null when the server
    // cannot be reached.
    static std::unique_ptr<XcbGlobalKeyGrabber> connectToDisplay(const QByteArray &displayName);
    ~XcbGlobalKeyGrabber() override;

    void setCombinations(const QList<Combination> &combinations) override;
    QList<Combination> heldCombinations() const override { return m_held; }
    void synchronize() override;

private:
    XcbGlobalKeyGrabber(xcb_connection_t *connection, quint32 root);

    void readModifierMap();
    // The core modifier mask of `flags`, or -1 when the keyboard has no such modifier or the
    // flags hold a bit no X modifier stands for.
    int modifierMask(quint64 flags) const;
    quint64 flagsFromState(quint16 state) const;
    QList<quint16> lockVariants() const;
    bool grab(const Combination &combination);
    void ungrab(const Combination &combination);
    void releaseAll();
    void grabWanted();
    void roundTrip();
    void deliverEventsSoon();
    void processEvents();
    void handleKeyPress(quint8 keyCode, quint16 state, quint32 time);
    void handleMappingChange();
    bool connectionBroken();

    xcb_connection_t *m_connection;
    quint32 m_root;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint8 m_minKeyCode = 8;
    quint8 m_maxKeyCode = 255;
    quint16 m_numLockMask = 0;
    quint16 m_altMask = 0;
    quint16 m_superMask = 0;
    QList<Combination> m_wanted;
    QList<Combination> m_held;
    QList<Combination> m_refusalsLogged;
    bool m_deliveryQueued = false;
    bool m_brokenLogged = false;
};
