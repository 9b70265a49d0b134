#pragma once

#include <QWidget>

// The drop-down panel's window: no title bar, no task-bar entry (a tool window), transparent
// except for what its content draws (the body and its pointer triangle), and able to take the
// keyboard focus. It reports each loss of the active-window state through resignedKey(),
// which the shell answers by closing it. Main thread only.
class PanelWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 480;

    explicit PanelWindow(QWidget *parent = nullptr);

    // The content view, filling the window; the window owns it.
    void setContentView(QWidget *content);
    QWidget *contentView() const { return m_content; }

    bool canBecomeKeyWindow() const { return true; }
    // Shown and the active window.
    bool isKeyWindow() const;

signals:
    void resignedKey();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content = nullptr;
};
