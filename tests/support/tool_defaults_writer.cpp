// Sets one user default through the standard instance and leaves without saving
// explicitly: the tests check that the value still reaches the settings file when the
// application object goes away. Usage: defaults-writer <key> <string value>
#include "platform/UserDefaults.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    UserDefaults::standard().setString(arguments.at(1), arguments.at(2));
    return 0;
}
