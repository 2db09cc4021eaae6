// Every command and binding that the interface files name resolves in the running application: an
// action that no one registered would leave its item or control silently disabled, a tag that
// differs between the file and the code would enable it by the wrong rule, and a misspelt binding
// key path would leave its field empty.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"

#include "app/ApplicationDelegate.h"
#include "app/common/ApplicationModel.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/capacity_log/CapacityLogController.h"
#include "app/history/ApplicationHistory.h"
#include "app/preferences/Preferences.h"
#include "app/sheets/ACAdapterSheetController.h"
#include "app/sheets/BatteryFailureDetailSheetController.h"
#include "app/sheets/ChargeStrategySheetController.h"
#include "app/sheets/LongTermSheetController.h"
#include "app/sheets/InformationSheets.h"
#include "app/sheets/MaxCapacitySheetController.h"
#include "app/tray/StatusItemHost.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMetaProperty>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>

using namespace app_test;

namespace {

const QString kInterfaceFolder = QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/ui");

// What one widget or action of an interface file names.
struct Named
{
    QString file;
    QString object;
    QString property;   // "action", "tag" or one of the binding key paths
    QString value;
};

// The dynamic properties of every widget and action of every interface file.
QList<Named> namedInInterfaceFiles()
{
    QList<Named> found;
    const QStringList files = QDir(kInterfaceFolder).entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty()) << qPrintable(kInterfaceFolder);
    for (const QString &file : files) {
        QFile ui(kInterfaceFolder + QLatin1Char('/') + file);
        EXPECT_TRUE(ui.open(QIODevice::ReadOnly)) << qPrintable(file);
        QXmlStreamReader xml(&ui);
        QStringList objects;   // the enclosing widgets and actions
        QString property;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringView element = xml.name();
                if (element == u"widget" || element == u"action")
                    objects.append(xml.attributes().value(QLatin1String("name")).toString());
                else if (element == u"property")
                    property = xml.attributes().value(QLatin1String("name")).toString();
                else if ((element == u"string" || element == u"number") && !objects.isEmpty()
                         && (property == u"action" || property == u"tag" || property.startsWith(u"binding")))
                    found.append({file, objects.last(), property, xml.readElementText()});
            } else if (xml.isEndElement()) {
                if (xml.name() == u"widget" || xml.name() == u"action")
                    objects.removeLast();
                else if (xml.name() == u"property")
                    property.clear();
            }
        }
        EXPECT_FALSE(xml.hasError()) << qPrintable(file) << ": " << qPrintable(xml.errorString());
    }
    return found;
}

QString where(const Named &named)
{
    return named.file + QLatin1Char(' ') + named.object + QStringLiteral(": ") + named.property + QStringLiteral(" \"")
        + named.value + QLatin1Char('"');
}

// The tag an interface file gives the object, 0 when none.
int tagOfItem(const QList<Named> &all, const Named &named)
{
    for (const Named &other : all)
        if (other.file == named.file && other.object == named.object && other.property == u"tag")
            return other.value.toInt();
    return 0;
}

// Whether keyPath resolves on source key by key: "values.<key>" a registered preference (or one of
// those read without a default), any other key a property the object on the way declares, each
// but the last holding an object.
bool resolves(QObject *source, const QString &keyPath, QString *why)
{
    if (keyPath.startsWith(QStringLiteral("values."))) {
        const QString key = keyPath.mid(7);
        if (Preferences::registeredDefaults().contains(key) || key == Preferences::kAddDockPercentage)
            return true;
        *why = QStringLiteral("no preference ") + key;
        return false;
    }
    QObject *object = source;
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!object) {
            *why = QStringLiteral("no object before ") + keys.at(i);
            return false;
        }
        if (object->metaObject()->indexOfProperty(keys.at(i).toUtf8().constData()) < 0) {
            *why = QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" has no property ")
                + keys.at(i);
            return false;
        }
        if (i + 1 < keys.size())
            object = object->property(keys.at(i).toUtf8().constData()).value<QObject *>();
    }
    return true;
}

class InterfaceResolutionTest : public SampleWindowTest
{
protected:
    // The object a window's bindings read.
    static QObject *bindingSource(ApplicationDelegate &d, const QString &file)
    {
        if (file == u"OverviewWindow.ui")
            return &d.applicationModel();
        if (file == u"PreferencesWindow.ui")
            return &d.preferences();
        return nullptr;
    }
};

// The windows and sheets whose controls send their commands to their own controller.
const std::map<QString, const QMetaObject *> kControllerOfFile = {
    {QStringLiteral("ACAdapterSheet.ui"), &ACAdapterSheetController::staticMetaObject},
    {QStringLiteral("BatteryFailureDetailSheet.ui"), &BatteryFailureDetailSheetController::staticMetaObject},
    {QStringLiteral("ChargeStrategySheet.ui"), &ChargeStrategySheetController::staticMetaObject},
    {QStringLiteral("LongTermSheet.ui"), &LongTermSheetController::staticMetaObject},
    {QStringLiteral("MaxCapacitySheet.ui"), &MaxCapacitySheetController::staticMetaObject},
    {QStringLiteral("LogWindow.ui"), &CapacityLogController::staticMetaObject},
};
// The interface files whose items and controls run the application's registered commands.
const QStringList kApplicationFiles = {QStringLiteral("MainMenu.ui"), QStringLiteral("PreferencesWindow.ui"),
                                       QStringLiteral("OverviewWindow.ui")};

TEST_F(InterfaceResolutionTest, EveryActionOfTheInterfaceFilesHasItsCommandAndTheTagsOfItsRule)
{
    auto d = startedOnSample();
    const QList<Named> all = namedInInterfaceFiles();
    int actions = 0;
    for (const Named &named : all) {
        if (named.property != u"action")
            continue;
        ++actions;
        if (kApplicationFiles.contains(named.file)) {
            EXPECT_TRUE(d->respondsToAction(named.value)) << "no command registered for " << qPrintable(where(named));
            // The rule of a command is registered with a tag: the item carries that same tag.
            if (const int tag = d->commands().tagOf(named.value); tag != 0 && named.file == u"MainMenu.ui") {
                EXPECT_EQ(tagOfItem(all, named), tag) << qPrintable(where(named));
            }
            continue;
        }
        const auto controller = kControllerOfFile.find(named.file);
        if (controller == kControllerOfFile.end()) {
            ADD_FAILURE() << "no controller known for the commands of " << qPrintable(where(named));
            continue;
        }
        const QByteArray signature = QMetaObject::normalizedSignature(
            (named.value.chopped(1) + QStringLiteral("(QObject*)")).toUtf8().constData());
        EXPECT_TRUE(named.value.endsWith(u':') && controller->second->indexOfMethod(signature.constData()) >= 0)
            << controller->second->className() << " has no command for " << qPrintable(where(named));
    }
    EXPECT_GT(actions, 40);

    // Every rule's tag is on a main-menu item of its command.
    for (const QString &action : d->commands().actions()) {
        const int tag = d->commands().tagOf(action);
        if (tag == 0)
            continue;
        const bool onMenu = std::any_of(all.cbegin(), all.cend(), [&](const Named &named) {
            return named.file == u"MainMenu.ui" && named.property == u"action" && named.value == action
                && tagOfItem(all, named) == tag;
        });
        EXPECT_TRUE(onMenu) << "no main-menu item for " << qPrintable(action) << " tagged " << tag;
    }
}

// The main menu's items that are enabled by a rule carry its tag, and the command is registered with
// that same tag: an item whose tag the registry did not keep would be enabled by no rule at all.
TEST_F(InterfaceResolutionTest, TheCommandsOfTheMenusKeepTheTagsOfTheirRules)
{
    auto d = startedOnSample();
    const QList<Named> all = namedInInterfaceFiles();
    const struct
    {
        const char *action;
        int tag;
    } needed[] = {
        {"exportLogAsCSV:", CapacityLogController::kTagExport},
        {"stackHistoryWindows:", ApplicationHistory::kTagStackHistoryWindows},
        {"superimposeHistoryWindows:", ApplicationHistory::kTagSuperimposeHistoryWindows},
        {"openChargeLevelHelp:", InformationSheets::kTagChargeStrategy},
        {"openMaxCapacityHelp:", InformationSheets::kTagMaxCapacityHelp},
        {"openBatteryFailureDetailSheet:", InformationSheets::kTagFailureDetails},
        {"openACAdapterInfoSheet:", InformationSheets::kTagPowerAdapter},
        {"openBatteryLongTermSheet:", InformationSheets::kTagLongTermData},
        {"toggleMenuBarIconSuppression:", StatusItemHost::kTagMenuBarIconSuppression},
    };
    for (const auto &n : needed) {
        const QString action = QLatin1String(n.action);
        EXPECT_EQ(d->commands().tagOf(action), n.tag) << n.action;
        const bool onMenu = std::any_of(all.cbegin(), all.cend(), [&](const Named &named) {
            return named.file == u"MainMenu.ui" && named.property == u"action" && named.value == action
                && tagOfItem(all, named) == n.tag;
        });
        EXPECT_TRUE(onMenu) << "no main-menu item for " << n.action << " tagged " << n.tag;
    }
}

TEST_F(InterfaceResolutionTest, TheTagsTheCodeLooksForAreOnTheirItems)
{
    const QList<Named> all = namedInInterfaceFiles();
    struct Case
    {
        const char *file;
        const char *action;   // nullptr: any item
        int tag;
    };
    const Case cases[] = {
        {"MainMenu.ui", "openCapacityLog:", CapacityLogController::kTagOpenGraph},
        {"MainMenu.ui", "exportLogAsCSV:", CapacityLogController::kTagExport},
        {"LogWindow.ui", "exportReadings:", CapacityLogController::kTagExport},
        {"MainMenu.ui", nullptr, ApplicationHistory::kTagBeforeHistoryItems},
    };
    for (const Case &c : cases) {
        const bool found = std::any_of(all.cbegin(), all.cend(), [&](const Named &named) {
            return named.file == QLatin1String(c.file) && named.property == u"tag" && named.value.toInt() == c.tag
                && (!c.action || std::any_of(all.cbegin(), all.cend(), [&](const Named &other) {
                       return other.file == named.file && other.object == named.object && other.property == u"action"
                           && other.value == QLatin1String(c.action);
                   }));
        });
        EXPECT_TRUE(found) << c.file << ": no item " << (c.action ? c.action : "") << " tagged " << c.tag;
    }
}

TEST_F(InterfaceResolutionTest, EveryBindingKeyPathResolvesOnTheSample)
{
    auto d = startedOnSample();
    ASSERT_NE(d->batteryUnit(), nullptr);
    int bindings = 0;
    for (const Named &named : namedInInterfaceFiles()) {
        if (!named.property.startsWith(u"binding") || !named.property.endsWith(u"KeyPath"))
            continue;
        ++bindings;
        QObject *source = bindingSource(*d, named.file);
        if (!source) {
            ADD_FAILURE() << "no binding source known for " << qPrintable(where(named));
            continue;
        }
        QString why;
        EXPECT_TRUE(resolves(source, named.value, &why)) << qPrintable(where(named)) << ": " << qPrintable(why);
    }
    EXPECT_GT(bindings, 60);
}

} // namespace
