// Output ticks with the overview open: a tick on unchanged battery values announces no value, paints
// no widget of the overview, decodes no image and leaves the application icon alone; a change of one
// value repaints the widget that shows it and no other.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/common/ApplicationModel.h"
#include "platform/core/Bundle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QWindow>

using namespace app_test;

namespace {

// Counts the paint events of the value widgets (labels, progress bars, buttons) of one window,
// by widget name. Containers are left out: they paint the background behind a changed child.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    // The names, in the order of their first paint, joined for a readable failure.
    std::string painted() const { return m_painted.join(QStringLiteral(", ")).toStdString(); }
    bool wasPainted(const QString &name) const { return m_painted.contains(name); }
    void clear() { m_painted.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            const bool valueWidget = qobject_cast<QLabel *>(watched) || qobject_cast<QProgressBar *>(watched)
                                     || qobject_cast<QAbstractButton *>(watched);
            if (widget && valueWidget && widget->window() == m_window && !m_painted.contains(widget->objectName()))
                m_painted.append(widget->objectName());
        }
        return false;
    }

private:
    QWidget *m_window;
    QStringList m_painted;
};

class IdleTickTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        delegate = windowTestDelegate();
        ASSERT_TRUE(delegate->applicationWillFinishLaunching());
        delegate->applicationDidFinishLaunching();
        window = delegate->overviewWindow();
        ASSERT_TRUE(window->isVisible());
        paints = std::make_unique<PaintCounter>(window);
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); }));
        // The first tick shows everything once; the window paints it, and the layout follows the
        // new texts in the next round.
        tick();
        tick();
    }

    // One output tick; the window then paints what the tick changed.
    void tick()
    {
        clock->advance(1.0);
        delegate->updateOutputChannels();
        QApplication::processEvents();
        // What the window has marked for painting is painted now, not when its update timer fires.
        QEvent update(QEvent::UpdateRequest);
        QApplication::sendEvent(window, &update);
    }



    std::unique_ptr<ApplicationDelegate> delegate;
    QMainWindow *window = nullptr;
    std::unique_ptr<PaintCounter> paints;
};

TEST_F(IdleTickTest, TicksOnUnchangedValuesAnnouncePaintAndDecodeNothing)
{
    paints->clear();
    const int decodes = platform::Bundle::main().imageDecodeCount();
    const int iconSets = icon->setCount();
    QStringList announced;
    QObject::connect(&delegate->applicationModel(), &ApplicationModel::valueChanged, [&](const QString &key) { announced << key; });
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(announced.isEmpty()) << announced.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(paints->painted(), "");
    EXPECT_EQ(platform::Bundle::main().imageDecodeCount(), decodes);
    EXPECT_EQ(icon->setCount(), iconSets);
    // A changed value is announced.
    setBatteryProperty(0, QStringLiteral("Temperature"), PlistValue(qint64(3012)));
    tick();
    EXPECT_TRUE(announced.contains(QStringLiteral("batteryUnit")));
}

TEST_F(IdleTickTest, AChangedValueRepaintsOnlyTheWidgetShowingIt)
{
    struct Case
    {
        const char *key;
        PlistValue value;
        QStringList painted;   // in the order of the form
    };
    const Case cases[] = {
        {"Temperature", PlistValue(qint64(3012)), {QStringLiteral("temperatureField")}},
        // The remaining cycles are counted from the cycle count.
        {"CycleCount", PlistValue(qint64(401)), {QStringLiteral("cycleCountField"), QStringLiteral("remainingCyclesField")}},
    };
    for (const Case &c : cases) {
        paints->clear();
        setBatteryProperty(0, QString::fromLatin1(c.key), c.value);
        tick();
        EXPECT_EQ(paints->painted(), c.painted.join(QStringLiteral(", ")).toStdString()) << c.key;
    }
    // A status light decodes its image the first time it is shown, never again.
    setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(true));
    tick();
    const int lightDecodes = platform::Bundle::main().imageDecodeCount();
    for (const bool connected : {false, true}) {
        paints->clear();
        setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(connected));
        tick();
        EXPECT_TRUE(paints->wasPainted(QStringLiteral("adapterLight"))) << connected;
    }
    EXPECT_EQ(platform::Bundle::main().imageDecodeCount(), lightDecodes);
}

} // namespace
