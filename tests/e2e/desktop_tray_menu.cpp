// The tray item's menu where a StatusNotifierItem host draws it, and the tray hosts the item counts,
// seen from outside on the real program: each test starts its own X server (Xvfb with openbox), a
// private session bus and a host, the small one of tests/e2e/tray_watcher.py (which reads the
// exported menu over com.canonical.dbusmenu and sends its events) or a real xfce4-panel with only
// its status tray (a StatusNotifierItem host and an XEmbed tray in one), and runs the built
// `ampervale` on the sample registry.
//
// Screenshots are kept under the build folder (screenshots/tray/). A test whose programs are not
// installed skips and says what is missing.

#include "common/LaunchedProgram.h"
#include "common/PrivateSessionBus.h"
#include "common/WaitUntil.h"
#include "common/XSession.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include <csignal>

namespace {

constexpr int kWaitMs = 30000;   // a loaded two-core machine, sanitizers
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kShotFolder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots/tray");
// The platform's own line for each loss and arrival of a tray host.
const QString kHostLost = QStringLiteral("The tray host went away: the tray item is not shown");
const QString kHostStarted = QStringLiteral("A tray host started");

// Lets time pass with the event loop running (so what the programs write is read meanwhile).
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The rest of the next line of the program that begins with prefix, past the lines taken before;
// nullopt when none came.
std::optional<QString> nextLine(LaunchedProgram &program, const char *prefix)
{
    const std::optional<QByteArray> line = program.nextLine(prefix, kWaitMs);
    return line ? std::optional<QString>(QString::fromUtf8(*line)) : std::nullopt;
}

// One item of the exported menu as the host reads it.
struct MenuLine
{
    int id = 0;
    bool separator = false;
    QString label;   // the text shown: mnemonic markers taken out
    bool enabled = true;
    bool visible = true;
    QString toggleType;
    int toggleState = -1;
};

// The text a dbusmenu label shows: "_x" is x with a mnemonic, "__" an underscore.
QString shownText(const QString &label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('_') && i + 1 < label.size())
            ++i;
        text += label.at(i);
    }
    return text;
}

QList<MenuLine> linesOf(const QJsonObject &root)
{
    QList<MenuLine> lines;
    for (const QJsonValue &child : root.value(QLatin1String("children")).toArray()) {
        const QJsonObject item = child.toObject();
        const QJsonObject props = item.value(QLatin1String("props")).toObject();
        MenuLine line;
        line.id = item.value(QLatin1String("id")).toInt();
        line.separator = props.value(QLatin1String("type")).toString() == QLatin1String("separator");
        line.label = shownText(props.value(QLatin1String("label")).toString());
        line.enabled = props.value(QLatin1String("enabled")).toBool(true);
        line.visible = props.value(QLatin1String("visible")).toBool(true);
        line.toggleType = props.value(QLatin1String("toggle-type")).toString();
        line.toggleState = props.value(QLatin1String("toggle-state")).toInt(-1);
        lines.append(line);
    }
    return lines;
}

std::optional<MenuLine> lineTitled(const QList<MenuLine> &lines, const QString &label)
{
    for (const MenuLine &line : lines)
        if (line.label == label)
            return line;
    return std::nullopt;
}

// Letters and digits only, in lower case: what OCR and a label are compared by.
QString letters(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// Where text ends in read at or after from, allowing one wrong, missing or extra letter in six (what
// OCR gets wrong); -1 when it is not there.
qsizetype findRoughly(const QString &read, const QString &text, qsizetype from)
{
    const qsizetype allowed = text.size() / 6;
    // Edit distance of text against the best substring of read ending at each place (Sellers).
    QList<qsizetype> column(text.size() + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        column[i] = i;
    for (qsizetype j = from; j < read.size(); ++j) {
        qsizetype diagonal = column[0];
        column[0] = 0;
        for (qsizetype i = 1; i <= text.size(); ++i) {
            const qsizetype above = column[i];
            column[i] = std::min({column[i] + 1, column[i - 1] + 1, diagonal + (text.at(i - 1) == read.at(j) ? 0 : 1)});
            diagonal = above;
        }
        if (column[text.size()] <= allowed)
            return j + 1;
    }
    return -1;
}

// What tesseract reads in a piece of a light menu on the screen (enlarged 3 times, in black on white,
// as a block of lines; grey text of disabled items too), and with words, the boxes of the words on
// the screen.
QString ocr(const QImage &piece, const QPoint &origin = QPoint(), QHash<QString, QRect> *words = nullptr)
{
    QImage ink = piece.convertToFormat(QImage::Format_Grayscale8)
                     .scaled(piece.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    int counts[256] = {};
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            ++counts[ink.constScanLine(y)[x]];
    const int ground = int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            ink.scanLine(y)[x] = std::abs(ink.scanLine(y)[x] - ground) > 40 ? 0 : 255;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("piece.png"));
    ink.setColorSpace(QColorSpace());   // (a grey image keeps no colour profile)
    ink.save(file);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const QByteArray tsv = LaunchedProgram::run(QStringLiteral("tesseract"),
                                                {file, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("4"),
                                                 QStringLiteral("tsv")},
                                                env, kWaitMs)
                               .value_or(QByteArray());
    // level page_num block_num par_num line_num word_num left top width height conf text
    QString text;
    int lastLine = -1;
    for (const QString &row : QString::fromUtf8(tsv).split(QLatin1Char('\n'))) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        if (cells.size() < 12 || cells.at(0) != QLatin1String("5") || cells.at(11).trimmed().isEmpty())
            continue;
        const int line = cells.at(2).toInt() * 1000 + cells.at(4).toInt();
        text += (line != lastLine && lastLine >= 0) ? QStringLiteral("\n") : QStringLiteral(" ");
        lastLine = line;
        text += cells.at(11).trimmed();
        if (words) {
            const QRect box(cells.at(6).toInt() / 3, cells.at(7).toInt() / 3, cells.at(8).toInt() / 3,
                            cells.at(9).toInt() / 3);
            words->insert(letters(cells.at(11)), box.translated(origin));
        }
    }
    return text.trimmed();
}

void keepShot(const QImage &image, const QString &name)
{
    QDir().mkpath(kShotFolder);
    image.save(kShotFolder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The part of the screen that differs between two screenshots (empty when none does).
QRect changedArea(const QImage &before, const QImage &after)
{
    QRect area;
    if (before.size() != after.size())
        return area;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// How often the state map_spy.py recorded for a window went in or out of the task bar after the
// first `since` characters of the record: each write with the skip-taskbar state after one without
// it, or the other way round.
int skipTaskbarFlips(const QString &recorded, const QString &window, qsizetype since)
{
    int flips = 0;
    std::optional<bool> last;
    qsizetype at = 0;
    for (const QString &line : recorded.split(QLatin1Char('\n'))) {
        const bool counts = at >= since;
        at += line.size() + 1;
        if (line.section(QLatin1Char(' '), 0, 1) != QStringLiteral("state ") + window)
            continue;
        const bool skips = line.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"));
        if (counts && last && *last != skips)
            ++flips;
        last = skips;
    }
    return flips;
}

class TrayMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = XSession::missingProgram(
            {QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
             QStringLiteral("import"), QStringLiteral("tesseract"), QStringLiteral("xdotool"),
             QStringLiteral("dbus-daemon"), kPython});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        m_x = std::make_unique<XSession>(QSize(1024, 768), m_wmHome.path());
        ASSERT_TRUE(m_x->isRunning()) << m_x->error().toStdString();
        if (m_x->run(kPython, {QStringLiteral("-c"), QStringLiteral("import dbus, gi, Xlib; print('ok')")})
                .value_or(QString())
                .trimmed()
            != QLatin1String("ok"))
            GTEST_SKIP() << "python3-dbus, python3-gi or python3-xlib is not installed";
        const QString why = m_bus.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        m_env = m_x->environment(QProcessEnvironment::systemEnvironment());
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    }

    QString xrun(const QString &program, const QStringList &arguments)
    {
        return m_x->run(program, arguments).value_or(QString());
    }

    // The program's viewable windows of at least minimumHeight (its menus among them).
    QList<XSession::Window> shown(int minimumHeight)
    {
        QList<XSession::Window> found;
        for (const XSession::Window &w : m_x->windows())
            if (w.line.contains(QLatin1String("(\"ampervale\" \"Ampervale\")")) && w.rect.height() >= minimumHeight
                && m_x->isViewable(w.id))
                found.append(w);
        return found;
    }

    // A menu of the program that opened: the smallest viewable window of it, not framed by the
    // window manager, that was not among before (a moment after the first shows: Qt may map a
    // window of its own for a moment on the way).
    std::optional<XSession::Window> newMenu(const QList<XSession::Window> &before)
    {
        std::optional<XSession::Window> menu;
        const auto find = [&] {
            menu.reset();
            for (const XSession::Window &w : shown(40))
                if (w.rect.width() < 700 && !m_x->frameOf(w.id.toULongLong(nullptr, 16))
                    && std::none_of(before.cbegin(), before.cend(), [&](const XSession::Window &b) { return b.id == w.id; })
                    && (!menu || w.rect.width() * w.rect.height() < menu->rect.width() * menu->rect.height()))
                    menu = w;
            return menu.has_value();
        };
        if (waitUntil(find, kWaitMs)) {
            pause(700);
            find();
        }
        return menu;
    }

    // The program's windows that the window manager shows (those with a frame), with their states.
    QStringList taskBarStates()
    {
        QStringList states;
        for (const XSession::Window &w : shown(100))
            if (m_x->frameOf(w.id.toULongLong(nullptr, 16)))
                states.append(xrun(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_STATE")}));
        return states;
    }

    bool allSkipTaskBar()
    {
        const QStringList states = taskBarStates();
        return !states.isEmpty() && states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size() == states.size();
    }

    bool noneSkipTaskBar()
    {
        const QStringList states = taskBarStates();
        return !states.isEmpty() && states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).isEmpty();
    }

    QTemporaryDir m_wmHome;
    std::unique_ptr<XSession> m_x;
    PrivateSessionBus m_bus;
    QProcessEnvironment m_env;
};

} // namespace

// A host that draws the menu itself reads it over com.canonical.dbusmenu: the same lines in the same
// order as the program's own menu, each with its state; a click sent as an event runs the item's
// command, and what that changes is announced; a disabled item's click does nothing.
TEST_F(TrayMenuTest, TheHostReadsTheProgramsMenuAndItsClicksRunTheCommands)
{
    QTemporaryDir out;
    LaunchedProgram watcher;
    ASSERT_TRUE(watcher.start(kPython, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path()}, m_env));
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("READY"), kWaitMs)) << watcher.text().toStdString();
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(m_env, {false, true}));
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("ITEM"), kWaitMs)) << watcher.text().toStdString() << app.text().toStdString();
    EXPECT_EQ(QSettings(out.filePath(QStringLiteral("item.txt")), QSettings::IniFormat).value(QStringLiteral("menu")).toString(),
              QStringLiteral("/MenuBar"));
    // The first tick has filled the information lines.
    ASSERT_TRUE(app.waitForText(QStringLiteral("A tray host started (StatusNotifierItem host)"), kWaitMs)) << app.text().toStdString();
    pause(1500);

    watcher.write("about 0");
    ASSERT_TRUE(nextLine(watcher, "ABOUT ").has_value()) << watcher.text().toStdString();
    watcher.write("layout");
    const std::optional<QString> layout = nextLine(watcher, "LAYOUT ");
    ASSERT_TRUE(layout.has_value()) << watcher.text().toStdString() << app.text().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(layout->section(QLatin1Char(' '), 1).toUtf8()).object();
    EXPECT_EQ(root.value(QLatin1String("id")).toInt(-1), 0);
    const QList<MenuLine> lines = linesOf(root);
    ASSERT_GE(lines.size(), 8) << layout->toStdString();

    // The information lines first, shown disabled; the commands after a separator; the switches with
    // their check marks as the preferences say (the percentage shown, the icon not suppressed).
    EXPECT_TRUE(lines.at(0).label.startsWith(QLatin1String("Condition: "))) << lines.at(0).label.toStdString();
    EXPECT_FALSE(lines.at(0).enabled);
    EXPECT_FALSE(lines.at(1).enabled);
    EXPECT_TRUE(lines.at(2).label.startsWith(QLatin1String("Power Source: "))) << lines.at(2).label.toStdString();
    EXPECT_FALSE(lines.at(2).enabled);
    const std::optional<MenuLine> overview = lineTitled(lines, QStringLiteral("Show Overview Window"));
    const std::optional<MenuLine> percentage = lineTitled(lines, QStringLiteral("Show Percentage"));
    const std::optional<MenuLine> suppress = lineTitled(lines, QStringLiteral("Suppress Battery Icon"));
    ASSERT_TRUE(overview && percentage && suppress) << layout->toStdString();
    EXPECT_TRUE(overview->enabled);
    EXPECT_TRUE(overview->toggleType.isEmpty());
    EXPECT_EQ(percentage->toggleType, QStringLiteral("checkmark"));
    EXPECT_EQ(percentage->toggleState, 1);
    EXPECT_TRUE(percentage->enabled);
    EXPECT_EQ(suppress->toggleType, QStringLiteral("checkmark"));
    EXPECT_EQ(suppress->toggleState, 0);
    EXPECT_TRUE(suppress->enabled);
    QStringList order;
    for (const MenuLine &line : lines)
        if (line.visible)
            order.append(line.separator ? QStringLiteral("-") : line.label);
    const qsizetype o = order.indexOf(QStringLiteral("Show Overview Window"));
    const qsizetype pc = order.indexOf(QStringLiteral("Show Percentage"));
    ASSERT_GE(o, 1);
    EXPECT_EQ(order.at(o - 1), QStringLiteral("-")) << order.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(order.at(pc - 1), QStringLiteral("-")) << order.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(order.at(pc + 1), QStringLiteral("Suppress Battery Icon"));

    // The program's own menu (a right click of a host that draws none) shows the same lines in
    // the same order.
    const QList<XSession::Window> before = shown(40);
    watcher.write("context 300 200");
    const std::optional<XSession::Window> menu = newMenu(before);
    ASSERT_TRUE(menu.has_value()) << app.text().toStdString();
    pause(500);
    const QImage drawn = m_x->screenshot().copy(menu->rect);
    keepShot(drawn, QStringLiteral("own-menu"));
    const QString read = letters(ocr(drawn));
    qsizetype at = 0;
    for (const QString &label : order) {
        if (label == QLatin1String("-") || letters(label).isEmpty())
            continue;
        const qsizetype found = findRoughly(read, letters(label), at);
        EXPECT_GE(found, 0) << "\"" << label.toStdString() << "\" not read in order in the menu shown at "
                            << menu->rect.x() << "," << menu->rect.y() << " " << menu->rect.width() << "x"
                            << menu->rect.height() << ": " << read.toStdString();
        if (found >= 0)
            at = found;
    }
    xrun(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});

    // A click on "Show Percentage": the percentage goes, and the new states are announced at once:
    // the switch's check mark off, the icon switch disabled (it needs the percentage).
    watcher.write(QStringLiteral("click %1").arg(percentage->id).toUtf8());
    const QString percentageId = QString::number(percentage->id);
    const QString suppressId = QString::number(suppress->id);
    std::optional<QString> props = nextLine(watcher, "PROPS ");
    ASSERT_TRUE(props.has_value()) << watcher.text().toStdString() << app.text().toStdString();
    QJsonObject updated = QJsonDocument::fromJson(props->toUtf8()).object().value(QLatin1String("updated")).toObject();
    EXPECT_EQ(updated.value(percentageId).toObject().value(QLatin1String("toggle-state")).toInt(-1), 0) << props->toStdString();
    EXPECT_FALSE(updated.value(suppressId).toObject().value(QLatin1String("enabled")).toBool(true)) << props->toStdString();
    EXPECT_TRUE(waitUntil([&] { return app.preference(QStringLiteral("MenuBarShowsPercentage")).toString() == QLatin1String("false"); }, kWaitMs));
    // About to show again: the states are current already, nothing to read again.
    watcher.write("about 0");
    EXPECT_EQ(nextLine(watcher, "ABOUT ").value_or(QString()), QStringLiteral("False"));

    // The disabled switch's click does nothing; the next click brings the percentage back.
    watcher.write(QStringLiteral("click %1").arg(suppress->id).toUtf8());
    watcher.write(QStringLiteral("click %1").arg(percentage->id).toUtf8());
    props = nextLine(watcher, "PROPS ");
    ASSERT_TRUE(props.has_value()) << watcher.text().toStdString();
    updated = QJsonDocument::fromJson(props->toUtf8()).object().value(QLatin1String("updated")).toObject();
    EXPECT_EQ(updated.value(percentageId).toObject().value(QLatin1String("toggle-state")).toInt(-1), 1) << props->toStdString();
    EXPECT_TRUE(waitUntil([&] { return app.preference(QStringLiteral("MenuBarShowsPercentage")).toString() == QLatin1String("true"); }, kWaitMs));
    EXPECT_EQ(app.preference(QStringLiteral("MenuBarOmitsIcon")).toString(), QStringLiteral("false"));
    EXPECT_FALSE(watcher.text().contains(QLatin1String("ERROR"))) << watcher.text().toStdString();
}

// Tray only. A watcher that takes the item's registration but does not list it does not hold the
// item: no host is counted and the windows stay in the task bar. A host's click that gives no
// point, (0, 0), opens the menu at the pointer.
TEST_F(TrayMenuTest, AWatcherThatDoesNotListTheItemHoldsNothingAndAClickWithoutAPointOpensAtThePointer)
{
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(m_env, {true, true}));
    ASSERT_TRUE(app.waitForText(QStringLiteral("No system tray is available yet"), kWaitMs)) << app.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return noneSkipTaskBar(); }, kWaitMs)) << taskBarStates().join(QLatin1Char('\n')).toStdString();

    QTemporaryDir out;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("TRAY_WATCHER_HIDES"), QStringLiteral("1"));
    env.insert(QStringLiteral("TRAY_CLICK_AT"), QStringLiteral("0,0"));
    LaunchedProgram watcher;
    ASSERT_TRUE(watcher.start(kPython, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path()}, env));
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("ACCEPTED"), kWaitMs)) << watcher.text().toStdString() << app.text().toStdString();
    // The item has been read (300 ms after its registration) and the program has had time to ask.
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("ITEM"), kWaitMs)) << watcher.text().toStdString();
    pause(1500);
    EXPECT_FALSE(app.text().contains(kHostStarted)) << app.text().toStdString();
    EXPECT_TRUE(noneSkipTaskBar()) << taskBarStates().join(QLatin1Char('\n')).toStdString();

    // The pointer somewhere in the middle; the host clicks giving no point.
    xrun(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("420"), QStringLiteral("310")});
    const QList<XSession::Window> before = shown(40);
    watcher.signal(SIGUSR2);
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("CLICKED"), kWaitMs)) << watcher.text().toStdString();
    const std::optional<XSession::Window> menu = newMenu(before);
    ASSERT_TRUE(menu.has_value()) << app.text().toStdString();
    // A corner at the pointer (the menu, taller than the screen here, is moved up to fit).
    EXPECT_TRUE((std::abs(menu->rect.left() - 420) <= 8 || std::abs(menu->rect.right() - 420) <= 8)
                && menu->rect.adjusted(-8, -8, 8, 8).contains(420, 310))
        << "menu at " << menu->rect.x() << "," << menu->rect.y() << " " << menu->rect.width() << "x"
        << menu->rect.height();
    xrun(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
}

namespace {

// xfce4-panel's settings daemon (not on PATH); "" when it is not installed.
QString xfconfDaemon()
{
    for (const QString &path : {QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"),
                                QStringLiteral("/usr/lib/aarch64-linux-gnu/xfce4/xfconf/xfconfd"),
                                QStringLiteral("/usr/lib/xfce4/xfconf/xfconfd")})
        if (QFileInfo(path).isExecutable())
            return path;
    return QString();
}

// One xfce4-panel along the top, 28 px, with only its status tray (StatusNotifierItem and XEmbed).
const char kXfcePanelSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

} // namespace

// A real xfce4-panel, started after the program (tray only): a right click on the item shows the
// program's menu, drawn by the panel; choosing an item there runs its command. Then the panel is
// killed: its StatusNotifierItem host and its XEmbed tray end together, which is one loss of the
// tray host (no XEmbed tray taken for a new host on the way), and the windows come back to the task
// bar once.
TEST_F(TrayMenuTest, AnXfcePanelDrawsTheMenuAndItsEndIsOneLoss)
{
    const QString xfconfd = xfconfDaemon();
    if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty() || xfconfd.isEmpty())
        GTEST_SKIP() << "xfce4-panel is not installed";
    // Every request that changes a window's state, in the X server's order.
    LaunchedProgram spy;
    ASSERT_TRUE(spy.start(kPython, {QStringLiteral(AMPERVALE_MAP_SPY)}, m_env));
    ASSERT_TRUE(spy.waitForText(QStringLiteral("READY"), kWaitMs)) << spy.text().toStdString();

    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(m_env, {true, true}));
    ASSERT_TRUE(app.waitForText(QStringLiteral("No system tray is available yet"), kWaitMs)) << app.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return noneSkipTaskBar(); }, kWaitMs));

    QTemporaryDir home;
    const QString channel = home.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
    QDir().mkpath(channel);
    {
        QFile file(channel + QStringLiteral("/xfce4-panel.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kXfcePanelSettings);
    }
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    LaunchedProgram settings, panel;
    ASSERT_TRUE(settings.start(xfconfd, {}, env));
    ASSERT_TRUE(panel.start(QStringLiteral("xfce4-panel"), {}, env));
    ASSERT_TRUE(app.waitForText(QStringLiteral("A tray host started (StatusNotifierItem host)"), kWaitMs))
        << app.text().toStdString() << panel.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return allSkipTaskBar(); }, kWaitMs)) << taskBarStates().join(QLatin1Char('\n')).toStdString();

    // The item on the panel: what differs from the panel's ground in its top 28 px.
    QRect item;
    QImage screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = m_x->screenshot();
        if (screen.isNull())
            return false;
        const QRgb ground = screen.pixel(2, 14);
        item = QRect();
        for (int y = 2; y < 26; ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (std::abs(qGray(screen.pixel(x, y)) - qGray(ground)) > 60)
                    item |= QRect(x, y, 1, 1);
        return item.width() >= 12;
    }, kWaitMs)) << app.text().toStdString();
    ASSERT_FALSE(item.isEmpty());
    keepShot(screen.copy(0, 0, screen.width(), 32), QStringLiteral("xfce-panel"));

    // A right click: the panel draws the program's menu (not its own plugin menu).
    QString read;
    QHash<QString, QRect> words;
    const QImage before = m_x->screenshot();
    xrun(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(item.center().x()),
                                     QString::number(item.center().y()), QStringLiteral("click"), QStringLiteral("3")});
    EXPECT_TRUE(waitUntil([&] {
        const QImage after = m_x->screenshot();
        const QRect changed = changedArea(before, after).intersected(QRect(0, 30, after.width(), after.height()));
        if (changed.height() < 60)
            return false;
        words.clear();
        read = ocr(after.copy(changed), changed.topLeft(), &words);
        keepShot(after.copy(changed), QStringLiteral("xfce-menu"));
        return letters(read).contains(QLatin1String("quitampervale"));
    }, kWaitMs)) << read.toStdString() << "\n" << app.text().toStdString() << panel.text().toStdString();
    // Its first lines (running from the tray only, it is taller than the screen).
    for (const QString &label : {QStringLiteral("Condition: Good"), QStringLiteral("Power Source: Battery"),
                                 QStringLiteral("Ampervale:"), QStringLiteral("Preferences..."),
                                 QStringLiteral("Quit Ampervale")})
        EXPECT_GE(findRoughly(letters(read), letters(label), 0), 0) << label.toStdString() << " not in: " << read.toStdString();

    // Choosing "Preferences..." there runs the command: the preferences window opens.
    const QRect preferences = words.value(QStringLiteral("preferences"));
    EXPECT_FALSE(preferences.isEmpty()) << read.toStdString();
    const QList<XSession::Window> windowsBefore = shown(100);
    if (!preferences.isEmpty()) {
        xrun(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(preferences.center().x()),
                                         QString::number(preferences.center().y())});
        pause(300);
        xrun(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(waitUntil([&] { return shown(100).size() > windowsBefore.size(); }, kWaitMs)) << app.text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return allSkipTaskBar(); }, kWaitMs));
    } else {
        xrun(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    }

    // The panel ends: one loss, no tray host taken on the way, one change of the task-bar state.
    const QStringList windows = [&] {
        QStringList ids;
        for (const XSession::Window &w : shown(100))
            if (m_x->frameOf(w.id.toULongLong(nullptr, 16)))
                ids.append(w.id);
        return ids;
    }();
    ASSERT_FALSE(windows.isEmpty());
    const qsizetype logBefore = app.text().size();
    const qsizetype recordBefore = spy.text().size();
    panel.kill();
    ASSERT_TRUE(app.waitForText(kHostLost, kWaitMs)) << app.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return noneSkipTaskBar(); }, kWaitMs)) << taskBarStates().join(QLatin1Char('\n')).toStdString();
    // Whatever follows the loss comes within this.
    pause(2000);
    const QString after = app.text().mid(logBefore);
    EXPECT_EQ(after.count(kHostLost), 1) << after.toStdString();
    EXPECT_EQ(after.count(kHostStarted), 0) << after.toStdString();
    for (const QString &window : windows)
        EXPECT_EQ(skipTaskbarFlips(spy.text(), window, recordBefore), 1)
            << window.toStdString() << "\n" << spy.text().toStdString();
}
