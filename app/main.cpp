// Until the application exists: prints every battery the registry layer finds, with its raw
// properties, or "No battery found.".
#include "platform/DumpFile.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace platform;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QString dump = DumpFile::pathFromEnvironment();
    out << "Registry: " << (dump.isEmpty() ? QStringLiteral("this machine") : dump) << "\n";

    Registry &registry = Registry::shared();
    const std::optional<QList<RegistryHandle>> batteries =
        registry.matchingServices(QStringLiteral("AppleSmartBattery"), false);
    if (!batteries) {
        out << "The registry cannot be read.\n";
        return 1;
    }
    if (batteries->isEmpty()) {
        out << "No battery found.\n";
        return 0;
    }
    for (RegistryHandle handle : *batteries) {
        const RegistryRef battery = RegistryRef::adopt(handle);
        out << registry.className(handle) << " \"" << registry.name(handle) << "\"\n";
        const std::optional<PlistValue::Dict> properties = registry.properties(handle);
        if (!properties) {
            out << "  (gone)\n";
            continue;
        }
        for (auto it = properties->cbegin(); it != properties->cend(); ++it)
            out << "  " << it.key() << " = "
                << QString(it.value().description()).replace(u'\n', QStringLiteral("\n  ")) << "\n";
    }
    return 0;
}
