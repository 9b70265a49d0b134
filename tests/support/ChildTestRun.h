#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Runs the current test again in a child process of the same test program, with variables
// added to its environment: for a test that needs what a library reads once per process set
// otherwise than the test program has it (GLib's folders and XDG_CURRENT_DESKTOP, Qt's choice
// of event dispatcher through QT_NO_GLIB). The test calls it first and returns; the child's
// run finds itself the child and goes on:
//
//     if (!ChildTestRun::inChild()) {
//         QString output;
//         EXPECT_TRUE(ChildTestRun::runCurrentTest({{"QT_NO_GLIB", "1"}}, &output)) << output.toStdString();
//         return;
//     }
namespace ChildTestRun {

using Environment = QList<QPair<QByteArray, QByteArray>>;

// True in the child run of the current test.
bool inChild();
// Runs the current test in a child, waiting for it a bounded time. True when the child ran
// it and it passed; `output` gets what the child printed.
bool runCurrentTest(const Environment &environment, QString *output);

} // namespace ChildTestRun
