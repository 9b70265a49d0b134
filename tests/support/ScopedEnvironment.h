#pragma once

#include <QByteArray>

#include <vector>

// Sets environment variables for as long as it lives and, when it goes, puts each back as it
// was before (set or unset), in reverse order, so a variable set twice ends as it started.
//
// The environment is process-wide: create and destroy this on the main thread, while no other
// thread of the test reads the environment.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();

    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const QByteArray &name, const QByteArray &value);

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };

    std::vector<Saved> m_saved;
};
