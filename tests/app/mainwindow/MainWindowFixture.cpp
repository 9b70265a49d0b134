#include "MainWindowFixture.h"

#include "moc_MainWindowFixture.cpp"
