#include "platform/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Keys that only change the modifier state. macOS reports them as a flag change rather than
// a key-down, and the stored shortcuts never name one.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

LocalKeyMonitor::LocalKeyMonitor(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

KeyDown LocalKeyMonitor::keyDownFromEvent(const QKeyEvent &event)
{
    KeyDown keyDown;
    const quint32 scanCode = event.nativeScanCode();
    if (scanCode == 0 || scanCode > 0xFFFF || isModifierKey(event.key()))
        return keyDown;
    keyDown.keyCode = quint16(scanCode);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        keyDown.modifierFlags |= KeyModifierFlags::kShift;
    if (modifiers & Qt::ControlModifier)
        keyDown.modifierFlags |= KeyModifierFlags::kControl;
    if (modifiers & Qt::AltModifier)
        keyDown.modifierFlags |= KeyModifierFlags::kAlt;
    // Qt names the Super (Windows) key Meta on X11 and Wayland.
    if (modifiers & Qt::MetaModifier)
        keyDown.modifierFlags |= KeyModifierFlags::kSuper;
    if (modifiers & Qt::KeypadModifier)
        keyDown.modifierFlags |= KeyModifierFlags::kNumericPad;
    return keyDown;
}

bool LocalKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // A window gets each key event first and forwards that same event to its focus widget
    // and, when ignored, to the widget's parents; the filter sees every one of those steps.
    if (!watched->isWindowType())
        return false;
    const KeyDown keyDown = keyDownFromEvent(*static_cast<QKeyEvent *>(event));
    if (keyDown.keyCode == 0)
        return false;
    if (type == QEvent::ShortcutOverride) {
        if (!m_handler(keyDown, Phase::Claim))
            return false;
        event->accept(); // overridden: Qt tries no shortcut and delivers the KeyPress
        return true;
    }
    return m_handler(keyDown, Phase::Deliver);
}
