#pragma once
// The About window: one composed picture, the web and feedback mail links,
// an OK button. Created hidden with the main window; the picture is composed
// once, then.
#include "platform/Bitmap.h"
#include "platform/Form.h"
#include "platform/Forms.h"
#include "platform/LinkLabel.h"

#include <QString>
#include <QUrl>

#include <string>

namespace ui {

// The text image's letters: red 0, green 56, blue 160.
inline constexpr common::TColor AboutLetterColor = 0x00A03800;
// Where the text image's pixel (0, 0) lands on the picture.
inline constexpr int AboutTextLeft = 58;
inline constexpr int AboutTextTop = 54;
// The picture, in pixels.
inline constexpr int AboutPictureWidth = 784;
inline constexpr int AboutPictureHeight = 348;

// Lays the text image over the picture, its pixel (x, y) over the picture's
// (x + left, y + top), B being the picture's pixel there: black leaves B,
// the letter colour F gives |(255 - F) - B|, any other colour F (the grey
// shading) |max(F - 16, 0) - B|, channel by channel. Pixels falling outside
// the picture are skipped.
void LayText(platform::TBitmap& picture, const platform::TBitmap& text, int left, int top);

// The About picture from its parts: `gradient` (its column 0, 348 high)
// copied across all 784 columns, the mascot (none when empty) with its
// top-right corner at the picture's, the text laid at (58, 54).
platform::TBitmap ComposeAboutPicture(const platform::TBitmap& gradient, const platform::TBitmap& mascot,
                                      const platform::TBitmap& text);

// Whether a press at `point` lies strictly inside `rect` (not on its left or
// top column or row, nor on Right or Bottom), where a link keeps it.
bool StrictlyInside(const platform::TRect& rect, QPoint point);

// The web link: the address when it is an http or https URL with a host;
// otherwise none (empty), and the label opens nothing.
QUrl WebLink(const QString& address);
// "mailto:", the address, "?subject=Feedback:" and the title, the address
// and the title percent-encoded ("@" and ":" kept).
QString MailLinkText(const QString& address, const QString& title);

class TAboutForm : public platform::TForm {
public:
    // The mascot's JPEG, built in.
    static inline const QString DesignedMascot = QStringLiteral(":/about/mascot.jpg");

    // Creates the window hidden and runs FormCreate. `title` is the caption
    // of the main window's Title label, the feedback mail's subject.
    explicit TAboutForm(const QString& title, const QString& mascotPath = DesignedMascot);

    void FormCreate();
    void SpeedButton_CloseClick();
    // Shows the window, not modal: in the middle of the screen the first
    // time, later where it was left.
    void ShowAbout();

    platform::TImage* Image_About = nullptr;
    platform::TImage* Image_Mascot = nullptr;
    platform::TImage* Image_Font = nullptr;
    platform::TImage* Image_InformationIcon = nullptr;
    platform::TLinkLabel* LinkLabel_URL = nullptr;
    platform::TLinkLabel* LinkLabel_Email = nullptr;
    platform::TPanel* Panel_BtnGrnd = nullptr;
    platform::TImage* Image_Btn = nullptr;
    platform::TSpeedButton* SpeedButton1 = nullptr;
    // The links' bounds in client pixels, taken by FormCreate.
    platform::TRect UrlLinkRect;
    platform::TRect MailLinkRect;
    // Why the mascot could not be decoded; empty when it was.
    std::string MascotError;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press anywhere but strictly inside a link moves the window; true
    // when it did.
    bool PressMoves(QPoint client, QPoint global);

    QString m_title;
    QString m_mascotPath;
    bool m_shownBefore = false;
};

} // namespace ui
