#pragma once

#include <QWidget>

class LastFMViewController;

// The window of the Last.fm authorisation page: it can take the keyboard focus, so the page
// receives typing. Closing it (its close button, Ctrl+W) is announced through willClose();
// hiding it is not a close and announces nothing. Its content is the Last.fm authorisation
// view (LastFMViewController). Main thread only.
class LastFMWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LastFMWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    LastFMViewController *viewController() const { return m_viewController; }

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    LastFMViewController *m_viewController = nullptr;
};
