/*
 * Reruns the current gtest test in a second process of the same executable. The parent puts the
 * test's full name into an environment variable and into the gtest filter, and inChild() compares
 * that variable with the test running now. The child's copy of the test thus takes the other
 * branch and starts no further child.
 */
#include "support/ChildTestRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace ChildTestRun {

namespace {

constexpr char kChildVariable[] = "TROVINE_CHILD_TEST";
constexpr int kChildTimeoutMs = 60000;

QString currentTestName()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name())
                : QString();
}

} // namespace

bool inChild()
{
    const QString name = currentTestName();
    return !name.isEmpty() && qEnvironmentVariable(kChildVariable) == name;
}

bool runCurrentTest(const Environment &environment, QString *output)
{
    const QString name = currentTestName();
    // Outside a running test there is no name to filter by, so nothing is started.
    if (name.isEmpty())
        return false;
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (const auto &[variable, value] : environment)
        childEnvironment.insert(QString::fromUtf8(variable), QString::fromUtf8(value));
    // Set after the caller's variables so that none of them can replace the marker.
    childEnvironment.insert(QLatin1String(kChildVariable), name);
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    const bool finished = child.waitForFinished(kChildTimeoutMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString printed = QString::fromUtf8(child.readAll());
    if (output)
        *output = printed;
    // A filter that matched nothing passes too: the child must have run the test.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && printed.contains(QStringLiteral("[       OK ] ") + name);
}

} // namespace ChildTestRun
