#pragma once
// Popup menus, their items and the image lists they show. Items that share one
// click handler carry their argument in the item: Tag, Hint or ImageIndex.
#include "common/Colors.h"
#include "platform/Bitmap.h"
#include "platform/Forms.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TPopupMenu;
class TMenuItem;
class MenuWindow;
class MenuStyle;

// Images for menu items, shared by any number of menus and submenus. Every
// item that shows image k of a list shows a replaced image k at once.
class TMenuImageList : public QObject {
    Q_OBJECT

public:
    TMenuImageList() = default;
    explicit TMenuImageList(const std::vector<QImage>& images);
    // The items that used the list show no image any more.
    ~TMenuImageList() override;

    // Adds an image (its own alpha; 16 x 16 in the program). Returns its index.
    int Add(const QImage& image);
    // Throws std::out_of_range for an index outside 0 .. Count() - 1.
    void Replace(int index, const QImage& image);
    // A bitmap as it is, without a mask.
    void Replace(int index, const TBitmap& bitmap) { Replace(index, bitmap.Image()); }
    // Replaces every image; indices past the new count show no image.
    void Assign(std::vector<QIcon> icons);
    void Clear() { Assign({}); }

    int Count() const { return static_cast<int>(m_icons.size()); }
    // A null icon for an index out of range.
    QIcon Icon(int index) const;
    const std::vector<QIcon>& Icons() const { return m_icons; }

signals:
    // index: the image replaced, or -1 when all of them may have changed.
    void Changed(int index);

private:
    std::vector<QIcon> m_icons;
};

// An item's image index, which reads and assigns like an int; an assignment
// shows the new icon at once. -1 and indices past the list show no image.
class TImageIndex {
public:
    explicit TImageIndex(TMenuItem& item) : m_item(item) {}
    TImageIndex(const TImageIndex&) = delete;
    TImageIndex& operator=(const TImageIndex& other) { return *this = static_cast<int>(other); }
    TImageIndex& operator=(int index);
    operator int() const { return m_index; }

private:
    TMenuItem& m_item;
    int m_index = -1;
};

class TMenuItem {
public:
    TMenuItem(QString name, QString caption);
    ~TMenuItem();
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    const QString& Name() const { return m_name; }
    // Captions are plain text, as typed: an "&" shows as itself, no mnemonic.
    QString Caption() const;
    void SetCaption(const QString& caption);
    int Tag = 0;
    QString Hint;
    TImageIndex ImageIndex{*this};
    int GroupIndex = 0;
    bool RadioItem = false;

    // The menu never changes the mark by itself: a click only runs the handler.
    bool Checked() const { return m_checked; }
    // Checking a radio item unchecks the radio items of its group beside it
    // (same parent); items of other submenus keep their marks.
    void SetChecked(bool checked);
    // The default item is drawn bold; making one item the default takes that
    // role from the item beside it that had it.
    bool Default() const { return m_default; }
    void SetDefault(bool isDefault);
    bool Enabled() const { return m_action->isEnabled(); }
    void SetEnabled(bool enabled) { m_action->setEnabled(enabled); }
    bool Visible() const { return m_action->isVisible(); }
    void SetVisible(bool visible) { m_action->setVisible(visible); }
    bool IsSeparator() const { return m_action->isSeparator(); }

    // The handler receives the item that was clicked. It runs once the menu
    // has closed, so it may free the menu.
    void SetOnClick(std::function<void(TMenuItem&)> onClick) { m_onClick = std::move(onClick); }
    void Click();

    // Children make this item a submenu.
    TMenuItem& Add(std::unique_ptr<TMenuItem> item);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return m_items; }
    TMenuItem* Parent() const { return m_parent; }
    // The images of this item's submenu and of the submenus below it that
    // have no list of their own; nullptr uses the list from above.
    void SetSubMenuImages(TMenuImageList* images);
    // The list this item's ImageIndex refers to: the nearest submenu list
    // above it, else its menu's list; nullptr when there is none.
    TMenuImageList* ImageList() const;

    QAction* Action() const { return m_action; }
    // The submenu's window; nullptr while the item has no children.
    QMenu* SubMenu() const;
    static std::unique_ptr<TMenuItem> Separator();

private:
    friend class TPopupMenu;
    friend class TImageIndex;
    friend class MenuWindow;

    const std::vector<std::unique_ptr<TMenuItem>>* Siblings() const;
    const TPopupMenu* Menu() const;
    // Shows the icon of ImageIndex in the list in use: here; here and below;
    // in the items (and below) that use index, or all for index -1.
    void ApplyIcon();
    void ApplyIcons();
    static void RefreshIcons(const std::vector<std::unique_ptr<TMenuItem>>& items, int index);
    void Attach(TMenuItem* parent, TPopupMenu* menu);
    void ApplyStyle(MenuStyle* style);

    QString m_name;
    QAction* m_action;
    TMenuItem* m_parent = nullptr;
    TPopupMenu* m_menu = nullptr; // set on top-level items only
    bool m_checked = false;
    bool m_default = false;
    QPointer<TMenuImageList> m_subMenuImages;
    QMetaObject::Connection m_subMenuImagesChanged;
    std::unique_ptr<MenuWindow> m_subMenu;
    std::vector<std::unique_ptr<TMenuItem>> m_items;
    std::function<void(TMenuItem&)> m_onClick;
};

// The colours of a menu we draw ourselves, as $00BBGGRR. An empty optional
// draws nothing of its own. The defaults are the pale blue look.
struct TMenuColors {
    TColor SeparatorBackground = 0x00D59453;
    TColor SeparatorLine = 0x00D59453;
    TColor ItemBackground = 0x00FFCB96;
    // The frame of the highlighted item; also its fill when there is no gradient.
    TColor SelectedItem = 0x00E8C49F;
    // The highlighted item's fill, top to bottom.
    std::optional<TColor> GradientStart = 0x00E1B486;
    std::optional<TColor> GradientEnd = 0x00E1B486;
    // The column behind the images and check marks.
    std::optional<TColor> Gutter;
    TColor FontColor = common::clBlack;
    TColor DisabledFontColor = common::clGray;
};

class TPopupMenu {
public:
    TPopupMenu();
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    TMenuItem& Add(std::unique_ptr<TMenuItem> item);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return m_items; }
    // Depth-first search by name; nullptr when absent.
    TMenuItem* Find(const QString& name) const;

    // The list the items show their images from, shared, not owned;
    // switching lists keeps the items' image indices.
    void SetImages(TMenuImageList* images);
    TMenuImageList* ImageList() const { return m_imageList; }
    // A list of the menu's own, made from the icons.
    void SetImages(std::vector<QIcon> images);
    // The icons of the list in use; empty when there is none.
    const std::vector<QIcon>& Images() const;

    void SetColors(const TMenuColors& colors);
    const TMenuColors& Colors() const;

    // Shows the menu at a point of the screen.
    void Popup(QPoint at);
    QMenu* Menu() const;

private:
    friend class TMenuItem;

    // Declared first: the menu windows use it until they are gone.
    std::unique_ptr<MenuStyle> m_style;
    std::unique_ptr<MenuWindow> m_menu;
    std::vector<std::unique_ptr<TMenuItem>> m_items;
    std::unique_ptr<TMenuImageList> m_ownImages;
    QPointer<TMenuImageList> m_imageList;
    QMetaObject::Connection m_imagesChanged;
};

} // namespace platform
