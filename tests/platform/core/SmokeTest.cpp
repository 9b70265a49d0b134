/*
 * Checks that a QCoreApplication already exists while the tests run.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
TEST(Smoke, ApplicationExists) { EXPECT_NE(QCoreApplication::instance(), nullptr); }
