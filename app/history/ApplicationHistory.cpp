/*
 * Implements the application's history. Set-up reads a configuration, loads or creates one
 * circular buffer per dataset key, builds one window controller per target and adds the
 * Window-menu items. After that, the sampling tick writes battery readings into those buffers, and
 * the window commands and the CSV export read them back. The buffers are held in m_buffers and are
 * also handed, as the same shared objects, to the controllers that draw them.
 * setupHistoryConfiguration must succeed first: until then m_configuration and m_buffers are
 * empty, so the ticks, the export and the state queries return early or answer nothing.
 */
#include "app/history/ApplicationHistory.h"

#include "app/common/WindowSizeHints.h"

#include "app/common/ApplicationContext.h"
#include "app/common/CSVFormat.h"
#include "app/common/CommandRegistry.h"
#include "app/common/Logging.h"
#include "support/QVSApplicationDelegate.h"
#include "support/QVSTimeUtilities.h"
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/SafeFile.h"
#include "platform/SavePanel.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QKeySequence>
#include <QLocale>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

// Dynamic properties set on each history QAction: its tag, command name and target.
// insertHistoryMenuItems and openHistoryWindow read them back by these names.
const char *const kTagProperty = "tag";
const char *const kActionProperty = "action";
const char *const kRepresentedObjectProperty = "representedObject";

using platform::localized;

// A battery value as a number: no value, or a value that is no number, gives 0.0.
double sampleValue(const QObject *battery, const QByteArray &name)
{
    // The property is looked up by name on the battery object, and an unknown name gives an
    // invalid QVariant.
    const QVariant value = battery->property(name.constData());
    if (!value.isValid())
        return 0.0;
    // A value that does not convert to a number leaves ok false and gives 0.0 instead of a partial
    // result.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

// A condition holds when it reads true: a true boolean or a non-zero number. No value, or any
// other kind, counts as false.
bool conditionHolds(const QObject *battery, const QByteArray &name)
{
    const QVariant value = battery->property(name.constData());
    // Only the stored type decides: a text "true" or "1" falls to the default and counts as false.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Double: case QMetaType::Float:
        // Every numeric type is compared as a double, so 0.5 and -1 hold while 0 does not.
        return value.toDouble() != 0.0;
    default:
        return false;
    }
}

// Record times: the date in the medium style and the time in the short style, in the local time zone.
class RecordTimeFormatter
{
public:
    // The locale and both formats are fixed once at construction, so one formatter serves every
    // record of an export.
    RecordTimeFormatter()
    {
        m_dateFormat = QVSTimeUtilities::mediumDateFormat(m_locale);
        m_timeFormat = QVSTimeUtilities::shortTimeFormat(m_locale);
    }
    QString text(const QDateTime &time) const
    {
        // The times handed in are built in UTC (historyCSVText uses Qt::UTC), and this conversion
        // puts the text in the local time zone.
        const QDateTime local = time.toLocalTime();
        return platform::Format::withoutDirectionMarks(m_locale.toString(local.date(), m_dateFormat) + QLatin1Char(' ')
                                                       + m_locale.toString(local.time(), m_timeFormat));
    }

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
};

} // namespace

ApplicationHistory::ApplicationHistory(QObject *parent) : QObject(parent) {}

ApplicationHistory::~ApplicationHistory() = default;

void ApplicationHistory::registerCommands(CommandRegistry &commands)
{
    // The stack and superimpose items are enabled only while two or more history windows are
    // visible, which matches the early return in both commands.
    const auto twoOrMoreVisible = [this] { return visibleHistoryWindows().size() >= 2; };
    // Adapts a member slot to the registry's callable form. Each command keeps this and calls the
    // slot with the sender it is given.
    const auto command = [this](void (ApplicationHistory::*slot)(QObject *)) {
        return [this, slot](QObject *sender) { (this->*slot)(sender); };
    };
    commands.add(kOpenHistoryWindowAction, command(&ApplicationHistory::openHistoryWindow));
    commands.add(QStringLiteral("exportAllHistoryBuffers:"), command(&ApplicationHistory::exportAllHistoryBuffers));
    commands.add(QStringLiteral("openAllHistoryWindows:"), command(&ApplicationHistory::openAllHistoryWindows));
    commands.add(QStringLiteral("closeAllHistoryWindows:"), command(&ApplicationHistory::closeAllHistoryWindows));
    commands.add(QStringLiteral("stackHistoryWindows:"), command(&ApplicationHistory::stackHistoryWindows),
                 kTagStackHistoryWindows, twoOrMoreVisible);
    commands.add(QStringLiteral("superimposeHistoryWindows:"), command(&ApplicationHistory::superimposeHistoryWindows),
                 kTagSuperimposeHistoryWindows, twoOrMoreVisible);
    commands.add(QStringLiteral("updateHistoryWindowStyle:"), command(&ApplicationHistory::updateHistoryWindowStyle));
    commands.add(QStringLiteral("updateCapacityHistoryWindows:"),
                 command(&ApplicationHistory::updateCapacityHistoryWindows));
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool ApplicationHistory::setupHistoryConfiguration(const QString &serialNumber, QMenuBar *mainMenu)
{
    // A repeated call returns whether the history is on, without reading the bundle table again.
    if (m_didSetUp)
        return isHistoryEnabled();
    return setupHistoryConfiguration(HistoryConfiguration::fromBundle(), serialNumber, mainMenu);
}

bool ApplicationHistory::setupHistoryConfiguration(std::optional<HistoryConfiguration> configuration,
                                                   const QString &serialNumber, QMenuBar *mainMenu)
{
    if (m_didSetUp)
        return isHistoryEnabled();
    // Set before the configuration is checked, so a run that starts without a table stays off even
    // if set-up is called again with one.
    m_didSetUp = true;
    if (!configuration)
        return false;
    m_configuration = std::move(configuration);

    // The buffers: from the archive, else fresh ones.
    QStringList keys;
    for (const HistoryDataset &d : m_configuration->datasets())
        keys.append(d.key);
    m_archive = std::make_unique<HistoryArchive>(serialNumber);
    // The archive is keyed by the serial number. When it yields no buffers, every dataset key gets
    // a fresh buffer, so each dataset has one.
    m_buffers = m_archive->loadPersistentHistory(keys);
    if (!m_buffers) {
        m_buffers.emplace();
        for (const QString &key : std::as_const(keys))
            m_buffers->insert(key, HistoryArchive::freshBuffer());
    }

    // One window per target, each restored by its target.
    WindowRestoration::shared().registerRestorationClass(
        HistoryWindowController::kRestorationClassName, [](const QString &identifier) {
            // The restorer runs when a window is restored. Which error it passes depends on
            // whether an application context exists at that time, not at set-up.
            return HistoryWindowController::restoreWindowWithIdentifier(
                identifier, ApplicationContext::current()
                                ? QVSApplicationDelegate::errorForWindowResumeFailure()
                                : QVSError{QVSLibraryErrorDomain, QVSApplicationDelegate::kWindowResumeFailureCode});
        });
    for (const QString &target : m_configuration->targets()) {
        auto controller = std::make_unique<HistoryWindowController>(target);
        controller->setTitle(platform::Bundle::main().localizedString(target, target));
        // Asking a window for an export runs the same save panel as the menu command.
        connect(controller.get(), &HistoryWindowController::exportReadingsRequested, this,
                &ApplicationHistory::exportAllHistoryBuffers);
        m_controllers[target] = std::move(controller);
    }

    // Kept as QPointers, so items the menu deletes later drop out of historyMenuItems.
    for (QAction *item : insertHistoryMenuItems(mainMenu))
        m_menuItems.append(item);

    // The curves in file order; the last dataset of a target sets its options.
    for (const HistoryDataset &d : m_configuration->datasets()) {
        // Several datasets may share a target. Each one adds its curve and runs every option
        // setter, so the options of the last dataset listed for a target are the ones left.
        HistoryWindowController *controller = historyController(d.target);
        controller->addHistoryBuffer(m_buffers->value(d.key), d.color, localized(d.label));
        controller->setHistoryUnit(d.unit);
        controller->setShortTitle(localized(d.shortTitle));
        controller->setValuePrecision(d.precision);
        controller->setCanSupportPercentage(d.isCapacity);
        controller->setIsForTemperature(d.isTemperature);
    }
    // Applies the window-style preference once, after all controllers exist.
    updateHistoryWindowStyle(this);
    return true;
}

QList<QAction *> ApplicationHistory::insertHistoryMenuItems(QMenuBar *mainMenu)
{
    QList<QAction *> inserted;
    if (!mainMenu || !m_configuration)
        return inserted;
    const QList<QAction *> menus = mainMenu->actions();
    // The Window menu is taken to be the second-to-last top-level menu. With fewer than two menus,
    // or with no submenu there, nothing is inserted.
    QMenu *windowMenu = menus.size() >= 2 ? menus.at(menus.size() - 2)->menu() : nullptr;
    if (!windowMenu)
        return inserted;

    qsizetype anchor = -1;
    const QList<QAction *> items = windowMenu->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int tag = items.at(i)->property(kTagProperty).toInt();
        // An item tagged kTagFirstHistoryItem means the items were inserted before, so a repeated
        // call inserts none and answers an empty list.
        if (tag == kTagFirstHistoryItem)
            return inserted;   // made already
        // Only the first item tagged kTagBeforeHistoryItems is the anchor. With none, anchor stays
        // -1 and the items start at position 0.
        if (tag == kTagBeforeHistoryItems && anchor < 0)
            anchor = i;
    }

    const QStringList targets = m_configuration->sortedTargetLabels();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString &target = targets.at(i);
        auto *item = new QAction(platform::Format::fromTable(QStringLiteral("History '%@'"),
                                                             {platform::Bundle::main().localizedString(target, target)}),
                                 windowMenu);
        // Qt::Key_3 is 0x33, so item i gets Ctrl with the key 3 + i: Ctrl+3, Ctrl+4, and so on.
        item->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(0x33 + int(i)))));
        item->setProperty(kActionProperty, kOpenHistoryWindowAction);
        item->setProperty(kRepresentedObjectProperty, target);
        item->setProperty(kTagProperty, kTagFirstHistoryItem + int(i));
        // The position anchor + 1 + i counts the items already inserted. For example, with the
        // anchor at index 2, item 0 goes before the item at index 3 and item 1 before the item now
        // at index 4. Past the end, value gives nullptr and insertAction appends.
        QAction *before = windowMenu->actions().value(anchor + 1 + i, nullptr);
        windowMenu->insertAction(before, item);
        inserted.append(item);
    }
    return inserted;
}

QList<QAction *> ApplicationHistory::historyMenuItems() const
{
    QList<QAction *> items;
    for (const QPointer<QAction> &item : m_menuItems) {
        if (item)
            items.append(item);
    }
    return items;
}

// ---------------------------------------------------------------------------------------------
// State

QStringList ApplicationHistory::historySortedTargetLabels() const
{
    return m_configuration ? m_configuration->sortedTargetLabels() : QStringList();
}

HistoryWindowController *ApplicationHistory::historyController(const QString &target) const
{
    const auto it = m_controllers.find(target);
    return it == m_controllers.end() ? nullptr : it->second.get();
}

QList<HistoryWindowController *> ApplicationHistory::historyWindowControllersInMenuOrder() const
{
    QList<HistoryWindowController *> result;
    // Menu order comes from the configuration's sorted labels, not from m_controllers.
    for (const QString &target : historySortedTargetLabels())
        result.append(historyController(target));
    return result;
}

QList<QWidget *> ApplicationHistory::visibleHistoryWindows() const
{
    QList<QWidget *> result;
    // m_controllers is a std::map, so the result is in the plain character order of the targets.
    for (const auto &[target, controller] : m_controllers) {
        if (controller->isWindowVisible())
            result.append(controller->historyWindow());
    }
    return result;
}

QStringList ApplicationHistory::visibleHistoryTargets() const
{
    QStringList result;
    for (const auto &[target, controller] : m_controllers) {
        if (controller->isWindowVisible())
            result.append(target);
    }
    return result;
}

QWidget *ApplicationHistory::selectedHistoryWindow() const
{
    for (const auto &[target, controller] : m_controllers) {
        // The first controller whose window is active wins. With none active, the export's sheet
        // and alert get nullptr as their window.
        if (controller->historyWindow()->isActiveWindow())
            return controller->historyWindow();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Ticks

void ApplicationHistory::sampleHistory(const QObject *battery)
{
    if (!battery || !m_configuration || !m_buffers)
        return;
    // The same marker that historyCSVText skips and that a false condition records.
    constexpr double kNoValue = QVSCircularHistoryBuffer::valueIndicatingNoValue();
    const QDateTime now = platform::Clock::shared().now();
    bool clockIsBehind = false;
    for (const HistoryDataset &d : m_configuration->datasets()) {
        const std::shared_ptr<QVSCircularHistoryBuffer> buffer = m_buffers->value(d.key);
        // A dataset whose key has no buffer is skipped, not sampled.
        if (!buffer)
            continue;
        // A buffer drops the samples of a clock set back before its latest one; said once.
        if (now.msecsTo(buffer->timeOfLatestValue()) > qint64(buffer->timeResolution() * 1000.0)) {
            // clockIsBehind limits the warning to one per tick, and m_reportedClockBehind stops it
            // on later ticks while the clock stays behind.
            if (!clockIsBehind && !m_reportedClockBehind) {
                qCWarning(lcHistory).noquote()
                    << QStringLiteral("History: the clock reads %1, before the latest sample of dataset '%2' (%3); "
                                      "the history takes no samples until the clock has passed it.")
                           .arg(now.toUTC().toString(Qt::ISODate), d.key,
                                buffer->timeOfLatestValue().toUTC().toString(Qt::ISODate));
            }
            clockIsBehind = true;
        }
        // A dataset with a condition records the no-value marker while the condition is false, so
        // the gap keeps its place in time instead of reading 0.0.
        const bool skip = !d.conditionName.isEmpty() && !conditionHolds(battery, d.conditionName);
        buffer->addPresentValue(skip ? kNoValue : sampleValue(battery, d.propertyName));
    }
    // Cleared by the first tick that finds no buffer ahead, so a later fall-behind is logged
    // again.
    m_reportedClockBehind = clockIsBehind;
}

void ApplicationHistory::refreshVisibleHistoryGraphs()
{
    for (const auto &[target, controller] : m_controllers) {
        if (controller->isWindowVisible())
            controller->refreshGraph();
    }
}

void ApplicationHistory::refreshTemperatureHistoryGraphs()
{
    for (const auto &[target, controller] : m_controllers) {
        // Temperature windows are redrawn whether visible or not, unlike in
        // refreshVisibleHistoryGraphs.
        if (controller->isForTemperature())
            controller->refreshGraph();
    }
}

void ApplicationHistory::setMaximumFor100PercentInHistoryWindows(double maximumCapacity)
{
    for (const auto &[target, controller] : m_controllers) {
        if (controller->canSupportPercentage())
            controller->setMaximumFor100Percent(maximumCapacity);
    }
}

bool ApplicationHistory::savePersistentHistory()
{
    // While the history is off there are no buffers and no archive, so the answer is false and
    // nothing is written.
    if (!m_buffers || !m_archive)
        return false;
    return m_archive->savePersistentHistory(*m_buffers);
}

// ---------------------------------------------------------------------------------------------
// Windows and export

void ApplicationHistory::openHistoryWindow(QObject *sender)
{
    if (!sender)
        return;
    // The target comes from the menu item's "representedObject". An unknown or missing target
    // opens nothing.
    if (HistoryWindowController *controller = historyController(sender->property(kRepresentedObjectProperty).toString()))
        controller->openHistoryWindow(sender);
}

void ApplicationHistory::openAllHistoryWindows(QObject *sender)
{
    // In the order they were titled: each cascades from the one before and comes to the front
    // over it, below its title bar.
    QList<HistoryWindowController *> ordered;
    // Windows listed by configuredHistoryWindows come first, in that list's order, and the inner
    // loop finds each one's controller.
    for (const QWidget *window : HistoryWindowController::configuredHistoryWindows()) {
        for (const auto &[target, controller] : m_controllers) {
            if (controller->historyWindow() == window)
                ordered.append(controller.get());
        }
    }
    // Controllers whose window is not in that list follow in target order, so every controller is
    // opened exactly once.
    for (const auto &[target, controller] : m_controllers) {
        if (!ordered.contains(controller.get()))
            ordered.append(controller.get());
    }
    for (HistoryWindowController *controller : std::as_const(ordered))
        controller->openHistoryWindow(sender);
}

void ApplicationHistory::closeAllHistoryWindows(QObject *sender)
{
    Q_UNUSED(sender);
    // Every history window is closed, visible or not.
    for (const auto &[target, controller] : m_controllers)
        controller->historyWindow()->close();
}

QList<QWidget *> ApplicationHistory::visibleHistoryWindowsInTopLeftOrder() const
{
    QList<QWidget *> windows = visibleHistoryWindows();
    // stable_sort keeps the target order of windows whose frames do not precede one another.
    std::stable_sort(windows.begin(), windows.end(), [](const QWidget *a, const QWidget *b) {
        return HistoryGraphGeometry::framePrecedes(a->frameGeometry(), b->frameGeometry());
    });
    return windows;
}

QList<HistoryGraphGeometry::ScreenArea> ApplicationHistory::screenAreas()
{
    QList<HistoryGraphGeometry::ScreenArea> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append({screen->geometry(), screen->availableGeometry()});
    return areas;
}

void ApplicationHistory::stackHistoryWindows(QObject *sender)
{
    Q_UNUSED(sender);
    stackHistoryWindowsOnScreens(screenAreas());
}

void ApplicationHistory::stackHistoryWindowsOnScreens(const QList<HistoryGraphGeometry::ScreenArea> &screens)
{
    const QList<QWidget *> windows = visibleHistoryWindowsInTopLeftOrder();
    if (windows.size() < 2)
        return;
    // Every history window has the same decoration, but the window system may not have told about
    // each window's frame yet (then its frame is the bare window): the largest one known stands for
    // all (before any is known, the frame the first is expected to get, as the application's other
    // windows have it), and each window is placed by its own area within the frame, not by a frame
    // position the window system would have to work out.
    QMargins decoration = WindowSizeHints::largestDecoration(windows);
    if (decoration.isNull())
        decoration = WindowSizeHints::expectedDecoration(windows.first());
    QList<QRect> frames;
    QList<int> minimumHeights;
    for (const QWidget *window : windows) {
        // Every frame is the client geometry plus the same decoration, including windows whose
        // frame the window system has not reported yet.
        frames.append(window->geometry().marginsAdded(decoration));
        // The minimum height is counted on the frame, adding the top and bottom decoration to the
        // window's own minimum.
        minimumHeights.append(window->minimumHeight() + decoration.top() + decoration.bottom());
    }
    // The history windows stay on top: they leave the other windows' title bars and menu bars (the
    // application's menu) in reach.
    const QList<const QWidget *> history(windows.cbegin(), windows.cend());
    // The available area is chosen from the first frame, the window that comes first in top-left
    // order, so all windows stack on that window's screen.
    const QList<QRect> stacked = HistoryGraphGeometry::stackFrames(
        frames, minimumHeights, HistoryGraphGeometry::availableAreaForFrame(frames.first(), screens), decoration.top(),
        HistoryWindowController::visibleMenuBars(history, true));
    // Raised in stacking order: where frames overlap, each covers the one before below its title bar.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // Removing the same decoration turns each stacked frame back into client geometry. Raising
        // in this order leaves each later window above the earlier ones.
        windows.at(i)->setGeometry(stacked.at(i).marginsRemoved(decoration));
        windows.at(i)->raise();
    }
}

void ApplicationHistory::superimposeHistoryWindows(QObject *sender)
{
    Q_UNUSED(sender);
    const QList<QWidget *> windows = visibleHistoryWindowsInTopLeftOrder();
    if (windows.size() < 2)
        return;
    // QWidget::move on a top-level window places its frame, so the first window's frame corner is
    // used. resize sets the client size, so every window gets the first one's content size.
    const QPoint topLeft = windows.first()->frameGeometry().topLeft();
    const QSize size = windows.first()->size();
    for (qsizetype i = 1; i < windows.size(); ++i) {
        windows.at(i)->move(topLeft);
        windows.at(i)->resize(size);
    }
}

void ApplicationHistory::updateHistoryWindowStyle(QObject *sender)
{
    for (const auto &[target, controller] : m_controllers)
        controller->updateWindowStyle(sender);
}

void ApplicationHistory::updateCapacityHistoryWindows(QObject *sender)
{
    Q_UNUSED(sender);
    for (const auto &[target, controller] : m_controllers) {
        // Only visible windows that can show percentages are redrawn.
        if (controller->canSupportPercentage() && controller->isWindowVisible())
            controller->refreshGraph();
    }
}

void ApplicationHistory::openHistoryWindowForTarget(const QString &target)
{
    if (HistoryWindowController *controller = historyController(target))
        controller->openHistoryWindow(nullptr);
}

QString ApplicationHistory::historyCSVText() const
{
    struct Column
    {
        const QVSCircularHistoryBuffer *buffer;
        QString name;
    };
    QList<Column> columns;
    // Columns follow the map's target order and, within a target, the controller's curve order.
    for (const auto &[target, controller] : m_controllers) {
        const QList<std::shared_ptr<QVSCircularHistoryBuffer>> &buffers = controller->historyBuffers();
        for (qsizetype i = 0; i < buffers.size(); ++i) {
            columns.append({buffers.at(i).get(),
                            platform::Format::fromTable(QStringLiteral("%@: %@ [%@]"),
                                                        {controller->title(), controller->historyLabels().at(i),
                                                         controller->historyUnit()})});
        }
    }
    // With no curve the text is empty, and writeHistoryAsCSVToURL reports that there is nothing to
    // export.
    if (columns.isEmpty())
        return {};

    // Every value goes to the record of its own time, on the time grid of the last column: slot
    // k of the grid is latest + k x resolution of that column's buffer.
    constexpr double kNoValue = QVSCircularHistoryBuffer::valueIndicatingNoValue();
    // The last column's buffer defines the grid: slot 0 is its latest time, and each slot is one
    // of its resolution steps.
    const QVSCircularHistoryBuffer &reference = *columns.last().buffer;
    const double referenceLatestMs = double(reference.timeOfLatestValue().toMSecsSinceEpoch());
    const double referenceResolutionMs = reference.timeResolution() * 1000.0;
    std::map<qint64, std::vector<double>> records;
    std::vector<double> unrolled;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QVSCircularHistoryBuffer &buffer = *columns.at(c).buffer;
        // Sized to the buffer's capacity and filled with the marker, so entries past count stay
        // empty.
        unrolled.assign(std::size_t(buffer.capacity()), kNoValue);
        const quint64 count = buffer.copyValuesSince(buffer.timeOfOldestValue(), unrolled);
        const double latestMs = double(buffer.timeOfLatestValue().toMSecsSinceEpoch());
        const double resolutionMs = buffer.timeResolution() * 1000.0;
        for (quint64 i = 0; i < count; ++i) {
            if (unrolled[std::size_t(i)] == kNoValue)
                continue;
            // Value i lies count - 1 - i steps before the column's latest time. For example, take
            // a grid whose latest time is 12:01:00 with 60 s steps, and a column whose latest time
            // is 12:00:00 with 60 s steps and count 2. Then i = 1 falls at 12:00:00, which is slot
            // -1, and i = 0 falls at 11:59:00, which is slot -2.
            const double timeMs = latestMs - double(count - 1 - i) * resolutionMs;
            // llround snaps each time to the nearest slot. When a column's steps are finer than
            // the grid's, two of its values can share a slot, and the one written later stays.
            const qint64 slot = std::llround((timeMs - referenceLatestMs) / referenceResolutionMs);
            std::vector<double> &record = records[slot];
            // A record is created at its first value with every column set to the marker, so
            // records exist only for moments where some curve has a value.
            if (record.empty())
                record.assign(std::size_t(columns.size()), kNoValue);
            record[std::size_t(c)] = unrolled[std::size_t(i)];
        }
    }

    QString text = localized(QStringLiteral("Time,"));
    for (qsizetype c = 0; c < columns.size(); ++c) {
        text += quotedCSVField(columns.at(c).name);
        text += c + 1 < columns.size() ? QLatin1Char(',') : QLatin1Char('\n');
    }
    const RecordTimeFormatter formatter;
    // std::map walks the slots in ascending order, so records run oldest first.
    for (const auto &[slot, values] : records) {
        // The slot becomes a grid time again, rounded to whole milliseconds, before formatting.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(
            std::llround(referenceLatestMs + double(slot) * referenceResolutionMs), Qt::UTC);
        text += quotedCSVField(formatter.text(time));
        text += QLatin1Char(',');
        for (std::size_t c = 0; c < values.size(); ++c) {
            text += values[c] == kNoValue ? kCSVEmptyField : csvNumberField(values[c]);
            text += c + 1 < values.size() ? QLatin1Char(',') : QLatin1Char('\n');
        }
    }
    return text;
}

bool ApplicationHistory::writeHistoryAsCSVToURL(const QString &path, QString *error) const
{
    // The checks run in order, first the path and then the text, each with its own reason. Only
    // after both is the file written.
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file was chosen.");
        return false;
    }
    const QString text = historyCSVText();
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no history to export.");
        return false;
    }
    return platform::SafeFile::writeAtomically(path, text.toUtf8(), error);
}

void ApplicationHistory::exportAllHistoryBuffers(QObject *sender)
{
    Q_UNUSED(sender);
    bool hasCurves = false;
    // Any controller with at least one buffer counts as having curves. While the history is off
    // there are no controllers, so nothing opens.
    for (const auto &[target, controller] : m_controllers)
        hasCurves = hasCurves || !controller->historyBuffers().isEmpty();
    if (!hasCurves)
        return;   // nothing to export (the history is off)
    platform::SavePanelSpec spec;
    spec.prompt = localized(QStringLiteral("Export"));
    spec.allowedFileTypes = {csvFileExtension(), csvFileTypeIdentifier()};
    // The panel answers later. The QPointer becomes null if this object is destroyed first, and
    // the callback then does nothing.
    QPointer<ApplicationHistory> self(this);
    platform::SavePanel::shared().beginSheet(spec, selectedHistoryWindow(), [self](int response, const QString &path) {
        // A cancel or any other non-OK response writes nothing and shows nothing.
        if (!self || response != platform::SavePanel::kOKResponse)
            return;
        QString error;
        if (self->writeHistoryAsCSVToURL(path, &error))
            return;
        platform::AlertSpec alert;
        alert.style = platform::AlertStyle::Warning;
        // The alert names only the file, without its folder, and shows the write's reason as its
        // informative text.
        alert.messageText = platform::Format::fromTable(QStringLiteral("The file “%@” could not be saved."),
                                                        {QFileInfo(path).fileName()});
        alert.informativeText = error;
        // Attached to whichever history window is active when the write fails.
        platform::Alerts::shared().beginSheet(alert, self->selectedHistoryWindow(), {});
    });
}
