// The About window: its texts from the Info dictionary, the credits and their scrolling (stepped by
// hand in place of the timer), the scrolling timer's life, restoration, the mirror image, and the
// link field's two modes.

#include "support/QVSAboutPanel.h"
#include "support/QVSLinkTextField.h"

#include "platform/core/Bundle.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using platform::PlistValue;

namespace {

// Every test pins the bundle's languages to English, so the version text reads "Version … (Build
// …)". TearDown drops both overrides so that later tests see the bundle's own Info dictionary and
// languages again.
class AboutPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")}); }
    void TearDown() override
    {
        platform::Bundle::main().setInfoDictionaryOverride(std::nullopt);
        platform::Bundle::main().setLanguagesOverride({});
    }

    // The panel reads the Info dictionary when it is constructed, so this must be called before
    // the panel is made; a later call leaves existing panels as they were.
    static void setInfo(const PlistValue::Dict &info) { platform::Bundle::main().setInfoDictionaryOverride(info); }

    // A panel showing credits of n lines, laid out so that its scroll range is known.
    static std::unique_ptr<QVSAboutPanel> panelWithCredits(int lines)
    {
        auto panel = std::make_unique<QVSAboutPanel>();
        QString html;
        for (int i = 0; i < lines; ++i)
            html += QStringLiteral("<p>Line %1</p>").arg(i);
        panel->setCreditsString(html);
        // Showing the window and running pending events lets the text browser lay out the credits,
        // which sets the vertical scroll bar's maximum that the scrolling tests read.
        panel->aboutPanel()->show();
        QCoreApplication::processEvents();
        return panel;
    }
};

TEST_F(AboutPanelTest, ShowsTheInfoDictionarysTextsAsPlainText)
{
    // The name holds markup and an ampersand, so the field passes only if it shows them literally
    // as plain text.
    setInfo({{"CFBundleName", "Gauge & <b>Co</b>"},
             {"CFBundleShortVersionString", "2.5"},
             {"CFBundleVersion", "77"},
             {"NSHumanReadableCopyright", "\u00a9 2026 Somebody"}});
    QVSAboutPanel panel;
    EXPECT_EQ(panel.applicationNameField()->text(), QStringLiteral("Gauge & <b>Co</b>"));
    EXPECT_EQ(panel.applicationNameField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.versionField()->text(), QStringLiteral("Version 2.5 (Build 77)"));
    EXPECT_EQ(panel.copyrightField()->text(), QStringLiteral("\u00a9 2026 Somebody"));
    EXPECT_FALSE(panel.applicationIconView()->pixmap().isNull());
    EXPECT_FALSE(panel.applicationIconEffectView()->pixmap().isNull());
    EXPECT_FALSE(panel.logoView()->pixmap().isNull());
    // The credits between their blank lines, so that they scroll in from below and out at the top.
    const QString credits = panel.creditsText()->toPlainText();
    // The credits are padded on both sides with kCreditsPaddingLines newlines each.
    const QString blank(QVSAboutPanel::kCreditsPaddingLines, u'\n');
    EXPECT_TRUE(credits.startsWith(blank + QStringLiteral("Ampervale watches"))) << qPrintable(credits.left(40));
    EXPECT_TRUE(credits.endsWith(blank)) << qPrintable(credits.right(40));

    // Values the dictionary lacks leave their fields empty; a build that is no text is left out.
    setInfo({{"CFBundleShortVersionString", "3.0"}, {"CFBundleVersion", 12}});
    QVSAboutPanel sparse;
    EXPECT_EQ(sparse.applicationNameField()->text(), QString());
    EXPECT_EQ(sparse.versionField()->text(), QStringLiteral("Version 3.0"));
    EXPECT_EQ(sparse.copyrightField()->text(), QString());
}

TEST_F(AboutPanelTest, EachStepScrollsOnePixelAndStartsOverOnceTheEndIsReached)
{
    auto panel = panelWithCredits(200);
    // The scroll bar's maximum is the furthest offset a step can reach; 200 lines make it well
    // above 10.
    const int end = panel->creditsText()->verticalScrollBar()->maximum();
    ASSERT_GT(end, 10);

    panel->stepAnimation();   // at the very start: from the top
    EXPECT_EQ(panel->creditsScrollOffset(), 1.0);
    panel->stepAnimation();
    panel->stepAnimation();
    EXPECT_EQ(panel->creditsScrollOffset(), 3.0);

    // From end - 1, one step reaches end. The next step cannot move and leaves the offset at end.
    // The step after that finds the offset unchanged since the last step, starts over from the
    // top, and lands on 1 with lastOffset reset to 0.
    panel->setCreditsScrollOffset(end - 1);
    panel->stepAnimation();
    EXPECT_EQ(panel->creditsScrollOffset(), double(end));
    panel->stepAnimation();   // cannot move further: stays at the end once
    EXPECT_EQ(panel->creditsScrollOffset(), double(end));
    panel->stepAnimation();   // did not move since the last step: from the top again
    EXPECT_EQ(panel->creditsScrollOffset(), 1.0);
    EXPECT_EQ(panel->lastOffset(), 0.0);

    // Text shorter than its view never moves; every step starts over.
    auto shortPanel = panelWithCredits(1);
    // Replacing the credits with one short line brings the maximum to 0. Each step then starts
    // over, so both the offset and lastOffset stay at 0.
    shortPanel->creditsText()->setPlainText(QStringLiteral("Thanks."));
    QCoreApplication::processEvents();
    ASSERT_EQ(shortPanel->creditsText()->verticalScrollBar()->maximum(), 0);
    for (int i = 0; i < 3; ++i) {
        shortPanel->stepAnimation();
        EXPECT_EQ(shortPanel->creditsScrollOffset(), 0.0);
        EXPECT_EQ(shortPanel->lastOffset(), 0.0);
    }
}

TEST_F(AboutPanelTest, TheCreditsScrollOnlyWhileThePanelIsActive)
{
    auto panel = panelWithCredits(200);
    // Opening starts the timer at kAnimationIntervalMs. A second open keeps the same timer object
    // instead of adding another.
    panel->openAboutPanel();
    const QTimer *timer = panel->animationTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), QVSAboutPanel::kAnimationIntervalMs);
    panel->openAboutPanel();
    EXPECT_EQ(panel->animationTimer(), timer) << "opening twice runs one timer";

    // Losing activation drops the timer but keeps the offset. Regaining it makes a new timer, and
    // the next step goes from 40 to 41.
    panel->setCreditsScrollOffset(40);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(panel->aboutPanel(), &deactivate);
    EXPECT_EQ(panel->animationTimer(), nullptr);

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(panel->aboutPanel(), &activate);
    ASSERT_NE(panel->animationTimer(), nullptr);
    panel->stepAnimation();
    EXPECT_EQ(panel->creditsScrollOffset(), 41.0) << "goes on from where it stood";

    // Closing hides the window and drops the timer as well.
    panel->closeAboutPanel();
    EXPECT_FALSE(panel->aboutPanel()->isVisible());
    EXPECT_EQ(panel->animationTimer(), nullptr);
}

TEST_F(AboutPanelTest, RestorationAnswersTheSharedPanelOrTheLibrarysError)
{
    // The shared panel is made once; a second call returns the same pointer.
    QVSAboutPanel *shared = QVSAboutPanel::standardAboutPanel();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(QVSAboutPanel::standardAboutPanel(), shared);
    EXPECT_EQ(QVSAboutPanel::restoreWindowWithIdentifier(QStringLiteral("AboutPanel")).window, shared->aboutPanel());
    EXPECT_FALSE(QVSAboutPanel::restoreWindowWithIdentifier(QStringLiteral("AboutPanel")).error.has_value());

    // Any identifier other than "AboutPanel" gives no window and an error with domain
    // "com.quorvel.library" and code 9200.
    const QVSAboutPanel::Restoration other = QVSAboutPanel::restoreWindowWithIdentifier(QStringLiteral("Other"));
    EXPECT_EQ(other.window, nullptr);
    ASSERT_TRUE(other.error.has_value());
    EXPECT_EQ(other.error->domain, QStringLiteral("com.quorvel.library"));
    EXPECT_EQ(other.error->code, 9200);

    QVSAboutPanel *seen = nullptr;
    // The shared panel already exists, so the callback has run by the time this call returns and
    // it receives that same panel.
    QVSAboutPanel::whenStandardPanelExists([&](QVSAboutPanel &panel) { seen = &panel; });
    EXPECT_EQ(seen, shared);
}

TEST_F(AboutPanelTest, TheMirrorImageFadesIntoTheBackgroundAwayFromTheIcon)
{
    // Either a null image or an empty size gives a null mirror.
    EXPECT_TRUE(QVSAboutPanel::mirrorImage(QImage(), QSize(64, 32), Qt::white).isNull());
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    EXPECT_TRUE(QVSAboutPanel::mirrorImage(icon, QSize(), Qt::white).isNull());

    // The mirror's top row, next to the icon, still shows the red, with green held well below the
    // white background. Rows 24 to 39 are pure background.
    const QImage mirror = QVSAboutPanel::mirrorImage(icon, QSize(64, 40), Qt::white);
    ASSERT_EQ(mirror.size(), QSize(64, 40));
    const QColor nearIcon = mirror.pixelColor(32, 0);
    EXPECT_EQ(nearIcon.red(), 255);
    EXPECT_LT(nearIcon.green(), 200) << "the icon shows through next to it";
    for (int y = 24; y < 40; ++y)
        EXPECT_EQ(mirror.pixelColor(32, y), QColor(Qt::white)) << y;
}

// Stands in for the desktop's https handler. setUrlHandler names the slot "open" by string, which
// needs Q_OBJECT and the moc include at the end of the file.
class URLRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(QVSLinkTextField, IsALinkOnlyWithALinkedURL)
{
    // Without a linked URL, markup is shown as literal plain text and the field cannot be
    // selected.
    QVSLinkTextField field;
    const QString text = QStringLiteral("<b>Site</b> & more");
    field.setStringValue(text);
    EXPECT_EQ(field.textFormat(), Qt::PlainText);
    EXPECT_EQ(field.text(), text);
    EXPECT_FALSE(field.isSelectable());

    // With a URL set, the field turns rich text. The ampersand in the URL appears as &amp; inside
    // the href, the markup of the value appears as entities, and the link is styled with an
    // underline.
    const QUrl url(QStringLiteral("https://example.org/a?b=1&c=2"));
    field.setLinkedURL(url);
    EXPECT_EQ(field.textFormat(), Qt::RichText);
    EXPECT_TRUE(field.text().contains(QStringLiteral("href=\"https://example.org/a?b=1&amp;c=2\""))) << qPrintable(field.text());
    EXPECT_TRUE(field.text().contains(QStringLiteral("&lt;b&gt;Site&lt;/b&gt; &amp; more")));
    EXPECT_TRUE(field.text().contains(QStringLiteral("underline")));
    EXPECT_TRUE(field.isSelectable());

    // Activating the link opens the linked URL through the desktop.
    URLRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &desktop, "open");
    // The activated string names another URL, yet the recorder receives only the linked URL, so
    // activation opens the field's own URL.
    emit field.linkActivated(QStringLiteral("https://elsewhere.example/"));
    // The handler is removed right away so that https links do not go to the recorder after it is
    // destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(desktop.opened, QList<QUrl>{url});

    // With a linked URL set, asking for editing leaves the field non-editable.
    field.setEditable(true);
    EXPECT_FALSE(field.isEditable());

    // Clearing the URL restores plain text, the original text and the non-selectable state.
    field.setLinkedURL(QUrl());
    EXPECT_EQ(field.textFormat(), Qt::PlainText);
    EXPECT_EQ(field.text(), text);
    EXPECT_FALSE(field.isSelectable());
}

} // namespace

#include "QVSAboutPanelTest.moc"
