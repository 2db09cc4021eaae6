// History windows on their own: what the graph and legend paint (offscreen), the values they are
// drawn from (percentages, temperature units), spans kept in step, click markers passed between
// windows, restoration of the span, titling and cascading, the two window styles, and that the
// views draw only when marked.

#include "HistoryTestSupport.h"
#include "common/WaitUntil.h"

#include "app/history/HistoryGraphGeometry.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryLegendView.h"
#include "app/history/HistoryWindowController.h"
#include "app/preferences/Preferences.h"
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/Defaults.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "support/QVSApplicationDelegate.h"
#include "support/QVSTemperatureTransformer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using platform::Defaults;
using historytest::NV;
// Each colour is one that the grid grey, the white fill and the placeholder text can never
// produce, so a pixel of exactly this colour can only come from a curve or a legend box.
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 60, 200);

// Every test runs with fixed settings: US English formatting, fake defaults and a fake clock
// shared through their setters, an empty restoration registry and Celsius. TearDown puts each one
// back, so no test sees another test's state.
class HistoryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the default is replaced, so TearDown can put back whatever locale was in
        // force before the test.
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::setShared(std::make_unique<platform::FakeDefaults>());
        // The clock starts at a fixed instant, so the minute slots that buffer() fills line up the
        // same way in every run.
        auto fake = std::make_unique<platform::FakeClock>(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        // The raw pointer is taken before std::move hands ownership to the shared clock. After the
        // move, fake is empty.
        clock = fake.get();
        platform::Clock::setShared(std::move(fake));
        // Windows registered or saved by an earlier test would otherwise be restored or counted
        // here.
        WindowRestoration::shared().reset();
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
    }
    void TearDown() override
    {
        // Done before the shared defaults and clock are dropped, while anything the reset touches
        // still has them.
        WindowRestoration::shared().reset();
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
        platform::Clock::setShared(nullptr);
        Defaults::setShared(nullptr);
        QLocale::setDefault(m_savedLocale);
    }

    // A 48-hour buffer of minute slots that records values, one a minute (the clock moves on).
    std::shared_ptr<QVSCircularHistoryBuffer> buffer(const std::vector<double> &values)
    {
        // Holds 2880 slots of 60 s, which is 172800 s or 48 hours; the marker fractions below use
        // that figure. Each value moves the clock on one minute before it is stored, so n values
        // fill the last n slots up to the clock's current time.
        std::shared_ptr<QVSCircularHistoryBuffer> b = QVSCircularHistoryBuffer::initWithCapacity(2880, 60.0);
        for (const double v : values) {
            clock->advance(60.0);
            b->addPresentValue(v);
        }
        return b;
    }

    // Resizing and activating the layout before returning gives the graph and legend views real
    // geometry. Their layouts and offscreen renders depend on it even though the window is never
    // shown.
    static std::unique_ptr<HistoryWindowController> controller(const QString &target)
    {
        auto c = std::make_unique<HistoryWindowController>(target);
        c->setTitle(target);
        c->historyWindow()->resize(520, 300);
        c->historyWindow()->layout()->activate();
        return c;
    }

    static QImage painted(QWidget *view)
    {
        // Filled with white first, so any pixel the view leaves unpainted reads as white and not
        // as undefined memory.
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image);
        return image;
    }

    // Whether the column x holds color within two rows of y.
    static bool columnHasColourNear(const QImage &image, int x, double y, const QColor &color)
    {
        // Rows are clamped to the image, so a y near the top or bottom edge never reads outside
        // it.
        for (int row = std::max(0, int(y) - 2); row <= std::min(image.height() - 1, int(y) + 2); ++row) {
            if (image.pixelColor(x, row) == color)
                return true;
        }
        return false;
    }

    static void press(QWidget *view, double x)
    {
        // Sent at y = 50 so only x matters. sendEvent delivers it at once, so the marker state can
        // be checked on the next line without running the event loop.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(x, 50), view->mapToGlobal(QPointF(x, 50)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    platform::FakeClock *clock = nullptr;

private:
    // Held here because QLocale::setDefault offers no way to read back the previous default other
    // than a default-constructed QLocale.
    QLocale m_savedLocale;
};

} // namespace

TEST_F(HistoryWindowTest, GraphPaintsGridCurveAndPlaceholder)
{
    // Half an hour at 10, then half an hour at 20: the first segments are flat.
    std::vector<double> values(60, 10.0);
    // The first 30 values are 10 and the last 30 are 20, so 10 sits on the plot's bottom and 20 on
    // its top.
    std::fill(values.begin() + 30, values.end(), 20.0);
    auto c = controller("T");
    c->addHistoryBuffer(buffer(values), kRed, "Red curve");
    const HistoryGraphGeometry::GraphLayout layout = c->graphView()->currentLayout();
    const QImage image = painted(c->graphView());

    // The vertical grid line in the middle of the plot, above the curves.
    const int gridX = int(layout.plot.left() - 0.5 + layout.plot.width() / 2);
    const int gridY = int(layout.plot.top()) + 3;
    EXPECT_TRUE(image.pixelColor(gridX, gridY) == QColor(128, 128, 128)
                || image.pixelColor(gridX + 1, gridY) == QColor(128, 128, 128));
    // The curve's own colour in the middle of its sixth segment, near the bottom of the plot (10 is
    // the lowest value), and not where the highest values are.
    const double xStep = (layout.plot.width() - 1) / 59.0;
    const int x = int(layout.plot.left() + 5.5 * xStep);
    ASSERT_FALSE(layout.curveLines.at(0).isEmpty());
    EXPECT_NEAR(layout.curveLines[0].at(0).at(5).y(), layout.plot.bottom(), 0.001);
    EXPECT_TRUE(columnHasColourNear(image, x, layout.plot.bottom(), kRed));
    EXPECT_FALSE(columnHasColourNear(image, x, layout.plot.top() + 2, kRed));
    // At the right edge the values are 20, the highest, so the curve sits at the top there.
    EXPECT_TRUE(columnHasColourNear(image, int(layout.plot.right()) - 3, layout.plot.top(), kRed));
    // The only curve has values, so the index of the last curve the graph drew is 0.
    EXPECT_EQ(c->maxIndexOfVisibleCurve(), 0u);

    // No value in the span: the placeholder in grey, no curve.
    auto empty = controller("E");
    // Both samples are NV, so the shown span has no value at all and the layout gives a
    // placeholder box instead of curves.
    empty->addHistoryBuffer(buffer({NV, NV}), kRed, "Red curve");
    const HistoryGraphGeometry::GraphLayout emptyLayout = empty->graphView()->currentLayout();
    ASSERT_TRUE(emptyLayout.placeholderRect);
    const QImage placeholder = painted(empty->graphView());
    int textPixels = 0;
    int redPixels = 0;
    for (int y = 0; y < placeholder.height(); ++y) {
        for (int x = 0; x < placeholder.width(); ++x) {
            const QColor p = placeholder.pixelColor(x, y);
            // A text pixel is one inside the placeholder box that is grey (red equal to blue) and
            // darker than the white fill. A red pixel anywhere would mean a curve was drawn.
            textPixels += emptyLayout.placeholderRect->contains(QPointF(x + 0.5, y + 0.5)) && p.red() < 200 && p.red() == p.blue();
            redPixels += p.red() > 150 && p.green() < 100;
        }
    }
    EXPECT_GT(textPixels, 100);
    EXPECT_EQ(redPixels, 0);

    // The text's box holds its wrapped lines inside the view: in the large font at the window's
    // default size, in a smaller one at the view's minimum size.
    HistoryGraphView *view = empty->graphView();
    const QString text = QStringLiteral("Not enough data yet. Please wait\napproximately two minutes.");
    // The first pass uses the view's own size from the 520 by 300 window, where the text should
    // get the 16-point font. The second uses the view's minimum size, where a smaller font is
    // expected.
    for (const auto &[size, large] : {std::pair{view->size(), true}, std::pair{view->minimumSize(), false}}) {
        view->resize(size);
        const auto [font, box] = view->placeholderTextFrame(text, *view->currentLayout().placeholderRect);
        // The height of 1e6 leaves room for every wrapped line, so the measured height is the
        // text's full height and can be compared with the box.
        const QRectF lines = QFontMetricsF(font).boundingRect(QRectF(0, 0, box.width(), 1e6),
                                                            Qt::AlignCenter | Qt::TextWordWrap, text);
        EXPECT_GE(box.height(), lines.height()) << size.height();
        EXPECT_TRUE(box.top() >= 0.0 && box.bottom() <= view->height()) << size.height();
        EXPECT_EQ(font.pointSizeF() == 16.0, large) << size.height() << " " << font.pointSizeF();
    }
}

TEST_F(HistoryWindowTest, LegendPaintsTheCurvesUpToTheLastVisibleOne)
{
    auto c = controller("T");
    c->addHistoryBuffer(buffer({1, 2, 3}), kRed, "Red");
    // The second buffer holds only NV values, so the graph has no points to draw for the blue
    // curve.
    c->addHistoryBuffer(buffer({NV, NV, NV}), kBlue, "Blue");
    const double h = HistoryGraphView::labelLineHeight();
    // The legend boxes are laid out with the same geometry function and the legend view's own
    // size, so their centres match where the view paints.
    const QList<HistoryGraphGeometry::LegendEntry> entries =
        HistoryGraphGeometry::layoutLegend({double(c->legendView()->width()), double(c->legendView()->height())}, h, 2);
    QImage image = painted(c->legendView());
    EXPECT_EQ(image.pixelColor(entries.at(0).box.center().toPoint()), kRed);
    EXPECT_NE(image.pixelColor(entries.at(1).box.center().toPoint()), kBlue);   // not drawn by the graph yet
    // Raising the index by hand makes the legend paint the second entry as well, even though the
    // graph still has nothing to draw for it.
    c->setMaxIndexOfVisibleCurve(1);
    image = painted(c->legendView());
    EXPECT_EQ(image.pixelColor(entries.at(1).box.center().toPoint()), kBlue);
}

TEST_F(HistoryWindowTest, ValuesAreShownInPercentOrThePreferredTemperatureUnit)
{
    auto charge = controller("Charge");
    charge->addHistoryBuffer(buffer({2500, 2600}), kRed, "Charge");
    charge->setHistoryUnit("mAh");
    charge->setCanSupportPercentage(true);
    auto heat = controller("Heat");
    heat->addHistoryBuffer(buffer({20.0, 25.0}), kRed, "Temperature");
    heat->setHistoryUnit(QStringLiteral("°C"));
    heat->setIsForTemperature(true);

    struct Case
    {
        const char *what;
        HistoryWindowController *window;
        bool percentPreference;
        double maximum;
        quint64 temperatureUnit;
        double first;
        QString unit;
    };
    // Each case sets the percent preference, the 100-percent maximum and the temperature unit,
    // because both windows are shared across cases and would otherwise keep the previous case's
    // settings. The cases trace as follows: 2500 of a 5000 maximum gives 50 %, a maximum of 0
    // falls back to mAh, and 20 degrees Celsius becomes 20 × 9 / 5 + 32 = 68 in Fahrenheit.
    const Case cases[] = {
        {"capacity in mAh", charge.get(), false, 5000, 0, 2500, "mAh"},
        {"capacity in percent", charge.get(), true, 5000, 0, 50, "%"},
        {"percent without a design capacity: mAh", charge.get(), true, 0, 0, 2500, "mAh"},
        {"Celsius untouched", heat.get(), true, 0, QVSTemperatureTransformer::Celsius, 20, QString(QChar(0x2103))},
        {"Fahrenheit", heat.get(), false, 0, QVSTemperatureTransformer::Fahrenheit, 68, QString(QChar(0x2109))},
    };
    for (const Case &c : cases) {
        Defaults::shared().setValue(Preferences::kShowCapacityHistoryAsPercentage, c.percentPreference);
        c.window->setMaximumFor100Percent(c.maximum);
        QVSTemperatureTransformer::setPreferredUnit(c.temperatureUnit);
        // graphInput() is read after the settings change, so it shows the values the graph would
        // draw now, with no repaint needed.
        const HistoryGraphGeometry::GraphInput in = c.window->graphView()->graphInput();
        ASSERT_EQ(in.curves.size(), 1u) << c.what;
        // The default span is one hour of minute slots, 3600 / 60 = 60 points. Two values were
        // stored, so the first of them lands at index 58 and the second at index 59.
        ASSERT_EQ(in.curves[0].size(), 60u) << c.what;
        EXPECT_DOUBLE_EQ(in.curves[0][58], c.first) << c.what;
        EXPECT_EQ(in.unit, c.unit) << c.what;
    }
}

TEST_F(HistoryWindowTest, SpansStayInStepWhileSynchronised)
{
    auto a = controller("A");
    auto b = controller("B");
    auto c = controller("C");
    QObject observer;
    int posted = 0;
    // The counter shows how many change notifications go out. One change should post exactly one,
    // however many windows follow it.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, HistoryWindowController::kTimeIntervalDidChangeNotification, nullptr,
        [&](const platform::Notification &) { ++posted; });

    Defaults::shared().setValue(Preferences::kAutoSyncHistoryAxes, true);
    a->setSelectedTimeInterval(21600);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(b->selectedTimeInterval(), 21600);
    EXPECT_EQ(c->selectedTimeInterval(), 21600);
    // The follower's combo box must show the new span as well, not only its stored value.
    EXPECT_EQ(c->timeIntervalControl()->currentData().toLongLong(), 21600);

    // The user's choice in a window's control goes the same way.
    QComboBox *control = b->timeIntervalControl();
    // Emitting activated with the index whose data is 14400 stands in for a user picking four
    // hours in B's control.
    emit control->activated(control->findData(qint64(14400)));
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(a->selectedTimeInterval(), 14400);

    Defaults::shared().setValue(Preferences::kAutoSyncHistoryAxes, false);
    // With syncing off, the change stays in A: no notification is posted and B keeps 14400.
    a->setSelectedTimeInterval(7200);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(b->selectedTimeInterval(), 14400);
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(HistoryWindowTest, AClickMarksTheSameMomentInEveryWindow)
{
    auto a = controller("A");
    auto b = controller("B");
    // 400 minutes of data cover more than B's six-hour span, so a point exists at the marked
    // moment in both windows.
    a->addHistoryBuffer(buffer(std::vector<double>(400, 1.0)), kRed, "a");
    b->addHistoryBuffer(buffer(std::vector<double>(400, 1.0)), kRed, "b");
    b->setSelectedTimeInterval(21600);
    const QRectF plot = a->graphView()->currentLayout().plot;

    // A's span is the last 3600 s of the 172800 s buffer, so its left edge sits at (172800 − 3600)
    // / 172800 = 169200 / 172800 of the buffer.
    press(a->graphView(), plot.left());   // the left edge of a one-hour span
    EXPECT_DOUBLE_EQ(a->graphView()->markedBufferFraction(), 169200.0 / 172800.0);
    EXPECT_DOUBLE_EQ(b->graphView()->markedBufferFraction(), 169200.0 / 172800.0);
    const std::optional<double> markerX = b->graphView()->currentLayout().markerX;
    ASSERT_TRUE(markerX);
    // In B's six-hour span, the same moment lies one hour before the end, which is 5/6 of the way
    // across B's plot.
    EXPECT_NEAR(*markerX, plot.left() + plot.width() * 5 / 6, 1e-9);
    EXPECT_TRUE(b->graphView()->currentLayout().markers.at(0).point);

    // A click beside B's plot clears the marker in both.
    press(b->graphView(), 2);
    EXPECT_EQ(a->graphView()->markedBufferFraction(), -1.0);
    EXPECT_EQ(b->graphView()->markedBufferFraction(), -1.0);
}

TEST_F(HistoryWindowTest, RestorationBringsBackTheSpanWithinItsLimits)
{
    auto a = controller("A");
    auto b = controller("B");
    WindowRestoration &restoration = WindowRestoration::shared();
    const QVSError unknown{QVSLibraryErrorDomain, QVSApplicationDelegate::kWindowResumeFailureCode};
    // Restoration looks up factories by class name. The factory built here passes the
    // unknown-window error through to restoreWindowWithIdentifier.
    restoration.registerRestorationClass(HistoryWindowController::kRestorationClassName, [&](const QString &id) {
        return HistoryWindowController::restoreWindowWithIdentifier(id, unknown);
    });

    // Saved with four hours; restored with the axes in step: both windows show four hours.
    a->setSelectedTimeInterval(14400);
    a->historyWindow()->show();
    restoration.saveWindows();
    // The span is changed after saving, so getting 14400 back proves it came from the saved state.
    a->setSelectedTimeInterval(3600);
    Defaults::shared().setValue(Preferences::kAutoSyncHistoryAxes, true);
    // Only A was shown when the windows were saved, so it is the only window restored.
    EXPECT_EQ(restoration.restoreWindows(), QList<QWidget *>{a->historyWindow()});
    EXPECT_EQ(a->selectedTimeInterval(), 14400);
    // B was never saved. It shows four hours only because syncing carries A's restored span
    // across.
    EXPECT_EQ(b->selectedTimeInterval(), 14400);
    Defaults::shared().setValue(Preferences::kAutoSyncHistoryAxes, false);

    // Spans that cannot be shown keep the current one, with a line in the log.
    for (const QVariant &bad : {QVariant(0), QVariant(-60), QVariant(172801), QVariant("long")}) {
        a->setSelectedTimeInterval(3600);
        // The state is written straight into the defaults under A's key, so restoreWindows() reads
        // this bad value rather than a saved one.
        Defaults::shared().setValue(WindowRestoration::stateKey("A"), QVariantMap{{"SelectedTimeInterval", bad}});
        platform::LogCapture log;
        restoration.restoreWindows();
        EXPECT_EQ(a->selectedTimeInterval(), 3600) << qPrintable(bad.toString());
        EXPECT_TRUE(log.contains("is not within 60 ... 172800 s")) << qPrintable(bad.toString());
    }

    // A window the list no longer knows: no window, the library's error.
    const WindowRestoration::Answer answer = HistoryWindowController::restoreWindowWithIdentifier("Gone", unknown);
    EXPECT_EQ(answer.window, nullptr);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, 9200);
    // Even when the restoration list names the identifier with the controller's class, nothing is
    // restored for it.
    Defaults::shared().setValue(WindowRestoration::kRestorationKey, QVariantMap{{"Gone", "HistoryWindowController"}});
    EXPECT_TRUE(restoration.restoreWindows().isEmpty());
}

TEST_F(HistoryWindowTest, TitledOnceAndCascadedUnlessAFrameWasSaved)
{
    auto a = std::make_unique<HistoryWindowController>("A");
    // Moved before the title is set, so this test checks that titling leaves an existing position
    // alone.
    a->historyWindow()->move(100, 80);
    a->setTitle("Alpha");
    // The title is set only once; the second call is ignored.
    a->setTitle("Other");
    EXPECT_EQ(a->title(), "Alpha");
    EXPECT_EQ(a->historyWindow()->pos(), QPoint(100, 80));
    EXPECT_EQ(HistoryWindowController::configuredHistoryWindows().last(), a->historyWindow());

    auto b = std::make_unique<HistoryWindowController>("B");
    b->setTitle("Beta");
    // B cascades from A, the last titled window, by 24 pixels on each axis: (100, 80) becomes
    // (124, 104).
    EXPECT_EQ(b->historyWindow()->pos(), QPoint(124, 104));

    QWidget saved;
    saved.setGeometry(300, 200, 400, 250);
    // A frame saved under the window's title takes precedence over cascading.
    Defaults::shared().setValue("NSWindow Frame HistoryWindow-Gamma", saved.saveGeometry());
    auto c = std::make_unique<HistoryWindowController>("C");
    c->setTitle("Gamma");
    EXPECT_EQ(c->historyWindow()->geometry(), QRect(300, 200, 400, 250));
    EXPECT_EQ(HistoryWindowController::configuredHistoryWindows(),
              (QList<QWidget *>{a->historyWindow(), b->historyWindow(), c->historyWindow()}));
    // Destroying a controller drops its window from the list of titled windows.
    b.reset();
    EXPECT_EQ(HistoryWindowController::configuredHistoryWindows(), (QList<QWidget *>{a->historyWindow(), c->historyWindow()}));
}

TEST_F(HistoryWindowTest, WindowsOpenedFirstCascadeInTheAvailableAreaClearOfTheMenuBar)
{
    // A window of the application with its menu bar near the top-left corner of the screen, where
    // heads-up windows that stay on top would cover it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("Window"));
    main.setGeometry(available.left() + 10, available.top() + 30, 400, 200);
    main.show();
    // The menu bar's rectangle in global coordinates, so the history frames can be tested against
    // it.
    const QRect bar(main.menuBar()->mapToGlobal(QPoint(0, 0)), main.menuBar()->size());

    // Titled without a place to cascade from: placed when they open, one after the other.
    auto a = controller("A");
    auto b = controller("B");
    // Titling with no window to cascade from leaves the position unset, so it is placed when it
    // opens.
    EXPECT_FALSE(b->historyWindow()->testAttribute(Qt::WA_Moved));
    a->openHistoryWindow();
    b->openHistoryWindow();
    const QRect first = a->historyWindow()->frameGeometry();
    const QRect second = b->historyWindow()->frameGeometry();
    for (const QRect &frame : {first, second}) {
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
        EXPECT_FALSE(frame.intersects(bar)) << frame.x() << "," << frame.y();
    }
    // The second one step further, below the first one's title bar.
    const int titleBar = a->historyWindow()->geometry().top() - first.top();
    const int step = std::max(HistoryGraphGeometry::kCascadeStep, titleBar);
    EXPECT_EQ(second.topLeft(), first.topLeft() + QPoint(step, step));

    // Opened again after it was closed: where it was.
    b->historyWindow()->close();
    // Reopening after a close keeps the frame it had rather than placing it again.
    b->openHistoryWindow();
    EXPECT_EQ(b->historyWindow()->frameGeometry().topLeft(), second.topLeft());
}

TEST_F(HistoryWindowTest, SwitchingTheStyleKeepsTheWindowInPlace)
{
    auto a = controller("A");
    // With the preference unset, the window takes the heads-up style: a tool window that stays on
    // top, with the heads-up label colour.
    a->updateWindowStyle();   // heads-up by default
    EXPECT_TRUE(a->historyWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(a->historyWindow()->windowType(), Qt::Tool);
    EXPECT_EQ(a->labelColor(), a->headUpLabelColor());
    // The geometry is set and the window shown, so the check after the style change can see that
    // the frame did not move.
    a->historyWindow()->setGeometry(150, 120, 520, 300);
    a->historyWindow()->show();
    const QRect geometry = a->historyWindow()->geometry();

    Defaults::shared().setValue(Preferences::kUseStandardHistoryWindows, true);
    a->updateWindowStyle();
    // Changing the window flags hides a Qt widget. The window has to come back visible.
    EXPECT_TRUE(a->historyWindow()->isVisible());
    EXPECT_EQ(a->historyWindow()->windowType(), Qt::Window);
    EXPECT_FALSE(a->historyWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(a->historyWindow()->geometry(), geometry);
    EXPECT_EQ(a->title(), "A");
    EXPECT_EQ(a->labelColor(), a->standardLabelColor());

    Defaults::shared().setValue(Preferences::kUseStandardHistoryWindows, false);
    a->historyWindow()->hide();
    a->updateWindowStyle();
    // A window that was hidden before the switch stays hidden.
    EXPECT_FALSE(a->historyWindow()->isVisible());
    EXPECT_EQ(a->historyWindow()->windowType(), Qt::Tool);
}

TEST_F(HistoryWindowTest, StyleUpdatesPinNoUnplacedWindow)
{
    // Each loop pass builds a fresh controller with the style preference already set.
    for (const bool standard : {false, true}) {
        Defaults::shared().setValue(Preferences::kUseStandardHistoryWindows, standard);
        auto a = controller("A");
        // A fresh profile's window takes its style at set-up (the same again, then): the window
        // manager still places it.
        a->updateWindowStyle();
        // Running the update a second time, with no style change, must still leave the window
        // unplaced.
        a->updateWindowStyle();
        // WA_Moved would mean the position was set explicitly, so the window manager would no
        // longer place the window.
        EXPECT_FALSE(a->historyWindow()->testAttribute(Qt::WA_Moved)) << standard;
    }
}

TEST_F(HistoryWindowTest, ViewsDrawOnlyWhenMarked)
{
    auto a = controller("A");
    a->addHistoryBuffer(buffer({1, 2, 3}), kRed, "a");
    a->openHistoryWindow();
    HistoryGraphView *graph = a->graphView();
    // Waits for the first real paints of both views, then processEvents() flushes anything still
    // queued, so the counts below are a steady baseline.
    ASSERT_TRUE(waitUntil([&] { return graph->paintCount() > 0 && a->legendView()->paintCount() > 0; }));
    QCoreApplication::processEvents();
    const int graphPaints = graph->paintCount();
    const int legendPaints = a->legendView()->paintCount();

    // Stores and unchanged values draw nothing.
    a->setHistoryUnit("V");
    // Each of these writes a value the window already holds or a stored setting, so none of them
    // should mark a view for redrawing.
    a->setMaxIndexOfVisibleCurve(a->maxIndexOfVisibleCurve());
    graph->setMarkedBufferFraction(graph->markedBufferFraction());
    QCoreApplication::processEvents();
    EXPECT_EQ(graph->paintCount(), graphPaints);
    EXPECT_EQ(a->legendView()->paintCount(), legendPaints);

    a->refreshGraph();
    // An explicit refresh redraws the graph exactly once.
    ASSERT_TRUE(waitUntil([&] { return graph->paintCount() == graphPaints + 1; }));
    // A new marker fraction redraws the graph but not the legend.
    graph->setMarkedBufferFraction(0.999);
    ASSERT_TRUE(waitUntil([&] { return graph->paintCount() == graphPaints + 2; }));
    EXPECT_EQ(a->legendView()->paintCount(), legendPaints);
}
