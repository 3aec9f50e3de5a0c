// The About window: how its picture is composed (on small fixtures), its
// links, the press that drags or clicks, and the window on the test desktop.
#include "ui/About.h"
#include "platform/LinkLabel.h"
#include "platform/PictureFiles.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <QProcess>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using common::RGB;
using common::TColor;
using platform::TBitmap;

constexpr TColor Letter = 0x00A03800;
constexpr TColor Light = RGB(254, 255, 255); // the top of the picture's gradient

// One text pixel F laid over a 3 x 3 picture of B at (1, 1): the middle pixel
// becomes `expected`, the other eight stay B.
TEST(AboutPicture, EachKindOfTextPixelHasItsRule) {
    const struct {
        const char* what;
        TColor f, b, expected;
    } cases[] = {
        {"black leaves the picture", common::clBlack, Light, Light},
        {"letter over the light top: deep blue", Letter, Light, RGB(1, 56, 160)},
        {"letter over black: the letter inverted", Letter, common::clBlack, RGB(255, 199, 95)},
        {"letter over a mascot blue", Letter, RGB(60, 90, 200), RGB(195, 109, 105)},
        {"darkest shade over the light top", RGB(145, 145, 145), Light, RGB(125, 126, 126)},
        {"lightest shade darkens to black: no change", RGB(9, 9, 9), RGB(100, 150, 200), RGB(100, 150, 200)},
        {"a light shade", RGB(20, 20, 20), RGB(100, 150, 200), RGB(96, 146, 196)},
        // One step off the letter colour is shading, not a letter.
        {"letter colour with red 1", 0x00A03801, Light, RGB(254, 215, 111)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap picture(3, 3, c.b);
        TBitmap text(1, 1, c.f);
        ui::LayText(picture, text, 1, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(picture.GetPixel(x, y), x == 1 && y == 1 ? c.expected : c.b) << x << ", " << y;
    }
}

// A gradient column whose rows all differ, a mascot with marked corners, and
// a text image with a letter at its top-left corner and the darkest shade at
// its bottom-right one (which lands on the mascot).
TEST(AboutPicture, GradientAcrossMascotRightTextAt58_54) {
    const auto row = [](int y) {
        return RGB(static_cast<std::uint8_t>(y % 256), static_cast<std::uint8_t>(255 - y % 256), 7);
    };
    TBitmap gradient(1, 348);
    for (int y = 0; y < 348; ++y)
        gradient.SetPixel(0, y, row(y));
    TBitmap mascot(333, 348, RGB(10, 20, 30));
    mascot.SetPixel(0, 0, RGB(1, 2, 3));
    mascot.SetPixel(332, 347, RGB(4, 5, 6));
    TBitmap text(708, 224, common::clBlack);
    text.SetPixel(0, 0, Letter);
    text.SetPixel(707, 223, RGB(145, 145, 145));

    // A mascot that failed to decode is an empty bitmap.
    const TBitmap failed = platform::JpegBitmap(QByteArray("\xFF\xD8 no more"));
    ASSERT_EQ(failed.Width(), 0);
    for (const TBitmap* m : std::initializer_list<const TBitmap*>{&mascot, &failed}) {
        const bool withMascot = m == &mascot;
        SCOPED_TRACE(withMascot ? "mascot" : "failed mascot");
        const TBitmap picture = ui::ComposeAboutPicture(gradient, *m, text);
        ASSERT_EQ(picture.Width(), 784);
        ASSERT_EQ(picture.Height(), 348);
        for (int y : {0, 53, 200, 347})
            for (int x : {0, 1, 57, 300, 450})
                EXPECT_EQ(picture.GetPixel(x, y), row(y)) << x << ", " << y;
        EXPECT_EQ(picture.GetPixel(451, 0), withMascot ? RGB(1, 2, 3) : row(0));
        EXPECT_EQ(picture.GetPixel(783, 347), withMascot ? RGB(4, 5, 6) : row(347));
        EXPECT_EQ(picture.GetPixel(600, 100), withMascot ? RGB(10, 20, 30) : row(100));
        // The letter over row 54 (54, 201, 7): |(255, 199, 95) - B|.
        EXPECT_EQ(picture.GetPixel(58, 54), RGB(201, 2, 88));
        EXPECT_EQ(picture.GetPixel(59, 54), row(54));
        EXPECT_EQ(picture.GetPixel(58, 55), row(55));
        // The shade at (765, 277): |129 - B|.
        EXPECT_EQ(picture.GetPixel(765, 277), withMascot ? RGB(119, 109, 99) : RGB(108, 105, 122));
    }
}

// Strictly inside keeps the press for the link; its border lines and
// anything outside drag.
TEST(About, PressOnALinkKeepsItOnlyStrictlyInside) {
    const platform::TRect link{124, 101, 300, 117};
    const struct {
        int x, y;
        bool inside;
    } cases[] = {
        {125, 102, true},  {299, 116, true},  {200, 110, true},  // inside, corners included
        {124, 110, false}, {200, 101, false},                    // left and top border lines
        {300, 110, false}, {200, 117, false},                    // right and bottom border lines
        {123, 110, false}, {200, 100, false}, {301, 110, false}, // one pixel outside
        {200, 118, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::StrictlyInside(link, {c.x, c.y}), c.inside) << c.x << ", " << c.y;
}

TEST(About, MailLinkIsPercentEncoded) {
    EXPECT_EQ(
        ui::MailLinkText(QStringLiteral("feedback@quellix.example.org"), QStringLiteral(" Quellix v1.3b Pre Release")),
        QStringLiteral("mailto:feedback@quellix.example.org?subject=Feedback:%20Quellix%20v1.3b%20Pre%20Release"));
    // What would end the subject or start another field is encoded too.
    EXPECT_EQ(ui::MailLinkText(QStringLiteral("a?b@x.org"), QStringLiteral(" A&B #1 \u00e9")),
              QStringLiteral("mailto:a%3Fb@x.org?subject=Feedback:%20A%26B%20%231%20%C3%A9"));
}

TEST(About, WebLinkIsHttpOrHttpsOnly) {
    const struct {
        const char* address;
        bool kept;
    } cases[] = {
        {"https://quellix.example.org", true},
        {"http://quellix.example.org/about", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://quellix.example.org", false},
        {"quellix.example.org", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QUrl link = ui::WebLink(QString::fromLatin1(c.address));
        EXPECT_EQ(link.isEmpty(), !c.kept) << c.address;
        if (c.kept) {
            EXPECT_EQ(link.toString(), QString::fromLatin1(c.address));
        }
    }
    // The opener itself refuses what is neither web nor mail.
    std::vector<QUrl> opened;
    platform::SetLinkOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_FALSE(platform::OpenLink(QUrl(QStringLiteral("file:///bin/sh"))));
    EXPECT_FALSE(platform::OpenLink(QUrl(QStringLiteral("smb://host/share"))));
    EXPECT_TRUE(platform::OpenLink(QUrl(QStringLiteral("mailto:a@b.org"))));
    platform::SetLinkOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:a@b.org")));
}

class AboutFormTest : public testing::Test {
protected:
    void SetUp() override {
        platform::SetLinkOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { platform::SetLinkOpener({}); }

    // A left-button event as the window system would deliver it to `widget`.
    static void Send(QWidget& widget, QEvent::Type type, QPoint local, QPoint globalShift = {}) {
        const QPoint global = widget.mapToGlobal(local) + globalShift;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local + globalShift), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    std::vector<QUrl> opened;
};

// What FormCreate leaves: the link rectangles, the mail link, the picture
// with the decoded mascot at the right.
TEST_F(AboutFormTest, CreationTakesTheLinksAndComposesThePicture) {
    ui::TAboutForm form(QStringLiteral(" Quellix v1.3b Pre Release"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.size(), QSize(788, 352));
    EXPECT_EQ(form.MascotError, "");
    const platform::TRect url = form.UrlLinkRect;
    const platform::TRect mail = form.MailLinkRect;
    EXPECT_EQ(QRect(url.Left, url.Top, url.Width(), url.Height()), form.LinkLabel_URL->geometry());
    EXPECT_EQ(QRect(mail.Left, mail.Top, mail.Width(), mail.Height()), form.LinkLabel_Email->geometry());
    EXPECT_EQ(url.Left, 124);
    EXPECT_EQ(url.Top, 101);
    EXPECT_EQ(url.Bottom, 117);
    EXPECT_GE(url.Width(), 176);
    EXPECT_EQ(mail.Top, 117);
    EXPECT_GE(mail.Width(), 184);
    EXPECT_EQ(form.LinkLabel_URL->Link(), QUrl(QStringLiteral("https://quellix.example.org")));
    EXPECT_EQ(form.LinkLabel_Email->Link().toEncoded(),
              "mailto:feedback@quellix.example.org?subject=Feedback:%20Quellix%20v1.3b%20Pre%20Release");

    const TBitmap& picture = form.Image_About->Bitmap();
    const TBitmap& mascot = form.Image_Mascot->Bitmap();
    const TBitmap gradient = platform::LoadPicture(QStringLiteral(":/about/gradient.png"));
    ASSERT_EQ(picture.Width(), 784);
    ASSERT_EQ(mascot.Width(), 333);
    ASSERT_EQ(mascot.Height(), 348);
    ASSERT_EQ(gradient.Height(), 348);
    EXPECT_EQ(gradient.GetPixel(0, 0), RGB(254, 255, 255));
    EXPECT_EQ(gradient.GetPixel(0, 347), RGB(193, 223, 255));
    // Below the text and left of the mascot: the gradient; above the text on
    // the mascot: the mascot.
    EXPECT_EQ(picture.GetPixel(10, 300), gradient.GetPixel(0, 300));
    EXPECT_EQ(picture.GetPixel(450, 20), gradient.GetPixel(0, 20));
    EXPECT_EQ(picture.GetPixel(451, 20), mascot.GetPixel(0, 20));
    EXPECT_EQ(picture.GetPixel(700, 40), mascot.GetPixel(249, 40));
    // The text image's first letter pixel, in the title line.
    const TBitmap& text = form.Image_Font->Bitmap();
    ASSERT_EQ(text.Width(), 708);
    ASSERT_EQ(text.Height(), 224);
    int letters = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            if (text.GetPixel(x, y) == Letter) {
                ++letters;
                const TColor b = gradient.GetPixel(0, y + 54);
                const TColor expected = RGB(static_cast<std::uint8_t>(255 - common::RedOf(b)),
                                            static_cast<std::uint8_t>(std::abs(199 - common::GreenOf(b))),
                                            static_cast<std::uint8_t>(std::abs(95 - common::BlueOf(b))));
                ASSERT_EQ(picture.GetPixel(x + 58, y + 54), expected) << x << ", " << y;
            }
    EXPECT_GT(letters, 100);
    // The text image keeps to its 16 colours: black, the letters and greys
    // from 9 to 145, which the rules above expect.
    for (int y = 0; y < text.Height(); ++y)
        for (int x = 0; x < text.Width(); ++x) {
            const TColor f = text.GetPixel(x, y);
            const int grey = common::RedOf(f);
            if (f != common::clBlack && f != Letter) {
                ASSERT_TRUE(f == RGB(grey, grey, grey) && grey >= 9 && grey <= 145) << x << ", " << y << ": " << f;
            }
        }
}

TEST_F(AboutFormTest, UndecodableMascotLeavesTheGradient) {
    const std::string path = ::testing::TempDir() + "broken-mascot.jpg";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\xFF\xD8\xFF\xE0 this is where the picture would be", f);
        std::fclose(f);
    }
    ui::TAboutForm form(QStringLiteral(" T"), QString::fromStdString(path));
    std::remove(path.c_str());
    EXPECT_NE(form.MascotError, "");
    EXPECT_EQ(form.Image_Mascot->Bitmap().Width(), 0);
    const TBitmap& picture = form.Image_About->Bitmap();
    ASSERT_EQ(picture.Width(), 784);
    const TBitmap gradient = platform::LoadPicture(QStringLiteral(":/about/gradient.png"));
    for (int y : {0, 20, 347})
        EXPECT_EQ(picture.GetPixel(783, y), gradient.GetPixel(0, y)) << y;
    EXPECT_EQ(picture.GetPixel(600, 20), gradient.GetPixel(0, 20));
    // The rest works: the OK button hides the window.
    form.ShowAbout();
    EXPECT_TRUE(form.isVisible());
    form.SpeedButton1->click();
    EXPECT_FALSE(form.isVisible());
}

// A click inside a link opens it; a press on its border line, or beside it
// on the picture, moves the window (by hand here: the bare desktop has no
// window manager) and opens nothing.
TEST_F(AboutFormTest, LinksClickInsideAndDragOnTheirBorder) {
    ui::TAboutForm form(QStringLiteral(" Quellix v1.3b Pre Release"));
    form.ShowAbout();
    ui_test::ProcessEventsFor(100);

    platform::TLinkLabel& url = *form.LinkLabel_URL;
    Send(url, QEvent::MouseButtonPress, {5, 5});
    Send(url, QEvent::MouseButtonRelease, {5, 5});
    platform::TLinkLabel& mail = *form.LinkLabel_Email;
    Send(mail, QEvent::MouseButtonPress, {mail.width() - 1, mail.height() - 1});
    Send(mail, QEvent::MouseButtonRelease, {mail.width() - 1, mail.height() - 1});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], url.Link());
    EXPECT_EQ(opened[1], mail.Link());

    const struct {
        const char* what;
        QWidget* widget;
        QPoint at;
    } presses[] = {
        {"web link's left border", &url, {0, 8}},
        {"mail link's top border", &mail, {20, 0}},
        {"picture just below the mail link", form.Image_About, {130, mail.geometry().bottom() + 1 - 2}},
        {"information icon", form.Image_InformationIcon, {20, 20}},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        const QPoint before = form.pos();
        Send(*p.widget, QEvent::MouseButtonPress, p.at);
        Send(*p.widget, QEvent::MouseMove, p.at, {30, 20});
        Send(*p.widget, QEvent::MouseButtonRelease, p.at, {30, 20});
        EXPECT_EQ(form.pos(), before + QPoint(30, 20));
    }
    EXPECT_EQ(opened.size(), 2u);
    form.SpeedButton1->click();
    EXPECT_FALSE(form.isVisible());
}

// Where a window manager runs (the second test desktop), the move is the
// manager's own: a real press on the picture and a drag move the window.
TEST(AboutOnAWindowManager, PictureDragsTheWindow) {
    if (qgetenv("QUELLIX_WM_DESKTOP") != "1")
        GTEST_SKIP() << "runs on the desktop with a window manager";
    ui::TAboutForm form(QStringLiteral(" T"));
    form.ShowAbout();
    ui_test::ProcessEventsFor(500);
    const QPoint before = form.pos();
    const QPoint press = form.mapToGlobal(QPoint(200, 300));
    const auto xdotool = [](const QStringList& arguments) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
            << arguments.join(QLatin1Char(' ')).toStdString();
        ui_test::ProcessEventsFor(200);
    };
    const auto moveTo = [&](QPoint p) {
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    };
    moveTo(press);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    moveTo(press + QPoint(20, 10));
    moveTo(press + QPoint(50, 30));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QElapsedTimer wait;
    wait.start();
    while (form.pos() != before + QPoint(50, 30) && wait.elapsed() < 3000)
        ui_test::ProcessEventsFor(50);
    EXPECT_EQ(form.pos(), before + QPoint(50, 30));
}

} // namespace
