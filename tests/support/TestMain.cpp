#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside one offscreen QApplication, so widgets, timers, sockets
// and D-Bus work as in the application.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationDomain(QStringLiteral("ferrow.co"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovine"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
