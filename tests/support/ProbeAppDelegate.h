#pragma once

#include "app/AppDelegate.h"
#include "platform/Alerts.h"
#include "FakeStatusItem.h"
#include "RecordingLaunchLink.h"

#include <cstdio>
#include <memory>

// The application delegate as the program runs it, for the probes that tests start as
// processes to quit them: a tray host is there, the link only records, the launch has run and
// SIGTERM and SIGINT are watched. Every alert is printed on standard output as
// "alert <title>", where the tests look for it, from before the delegate is made until just
// before it goes. Made after the application object, on the main thread.
class ProbeAppDelegate
{
public:
    ProbeAppDelegate()
    {
        Alerts::setPresenter(&m_alerts);
        m_delegate = std::make_unique<AppDelegate>(std::make_unique<FakeStatusItem>(true));
        m_delegate->setLaunchLink(std::make_unique<RecordingLaunchLink>());
        m_delegate->applicationDidFinishLaunching();
        m_delegate->quitOnTerminationSignals();
    }
    ~ProbeAppDelegate()
    {
        Alerts::setPresenter(nullptr);
        m_delegate.reset();
    }
    ProbeAppDelegate(const ProbeAppDelegate &) = delete;
    ProbeAppDelegate &operator=(const ProbeAppDelegate &) = delete;

    AppDelegate &delegate() { return *m_delegate; }

private:
    class PrintingAlertPresenter : public AlertPresenter
    {
    public:
        int present(const Alert &alert) override
        {
            std::printf("alert %s\n", qPrintable(alert.title));
            std::fflush(stdout);
            return 0;
        }
    };

    PrintingAlertPresenter m_alerts;
    std::unique_ptr<AppDelegate> m_delegate;
};
