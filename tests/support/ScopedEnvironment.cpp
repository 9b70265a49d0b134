/*
 * set() stacks each variable's earlier state and the destructor unwinds the stack.
 */
#include "support/ScopedEnvironment.h"

#include <QtGlobal>

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnvironment::set(const QByteArray &name, const QByteArray &value)
{
    // Read before the write; qgetenv gives an empty array for unset and empty alike, hence wasSet.
    m_saved.push_back({name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
    qputenv(name.constData(), value);
}
