/*
 * Builds popup menus as trees of items, each backed by a Qt action, and paints them in the colours
 * of their popup. The popup and each item with children own a menu window that reads the owner's
 * item list, and one style object serves all the windows of a popup. Add takes an item over and
 * Attach links it upward, which is how style and images reach a subtree built beforehand. Image
 * lists announce changes by index, and the items then fetch their icons again. A click goes from
 * the action through the event loop to the item's handler.
 */
#include "platform/Menus.h"

#include "platform/Dialogs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <stdexcept>

namespace platform {

// Draws every part of the menus of one TPopupMenu in that menu's colours.
// Text is drawn without antialiasing, so a glyph pixel has exactly the font colour.
class MenuStyle final : public QProxyStyle {
public:
    // Fusion underneath, so that sizes do not depend on the desktop's style.
    MenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Read at each paint, so new colours need only a repaint and no new style object.
    TMenuColors Colors;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelMenu) {
            painter->fillRect(option->rect, ToQColor(Colors.ItemBackground));
        } else if (element == PE_FrameMenu) {
            painter->setPen(ToQColor(Colors.SeparatorLine));
            painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws one pixel past the width and height of the rectangle. Without
            // the -1 the right and bottom edges would fall outside the menu.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        } else {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuEmptyArea) {
            painter->fillRect(option->rect, ToQColor(Colors.ItemBackground));
            return;
        }
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // DrawItem changes the pen, brush and font and leaves them changed.
        painter->save();
        DrawItem(*item, *painter);
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return {IconColumn + 8, SeparatorHeight};
        const QFontMetrics metrics(item->font);
        // Without a tab this is -1, and left(-1) gives the whole text. With 30 pixels of caption
        // and 40 of shortcut the width is 24 + 6 + 30 + 20 = 80, then 6 + 40 more: 126.
        const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
        int width = IconColumn + TextGap + metrics.horizontalAdvance(item->text.left(tab)) + ArrowColumn;
        if (tab >= 0)
            width += TextGap + metrics.horizontalAdvance(item->text.mid(tab + 1));
        // A font 15 pixels high would give 21 and is raised to 22; one 20 pixels high gives 26.
        return {width, std::max(metrics.height() + 6, ItemHeight)};
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_MenuPanelWidth: return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin: return 1;
        case PM_SmallIconSize: return 16;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    // Pixels: the column of images and check marks, the gap before the
    // text, the column of the submenu arrow.
    static constexpr int IconColumn = 24;
    static constexpr int TextGap = 6;
    static constexpr int ArrowColumn = 20;
    static constexpr int ItemHeight = 22;
    static constexpr int SeparatorHeight = 5;

    void DrawItem(const QStyleOptionMenuItem& item, QPainter& painter) const {
        const QRect r = item.rect;
        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            painter.fillRect(r, ToQColor(Colors.SeparatorBackground));
            painter.setPen(ToQColor(Colors.SeparatorLine));
            // With a height of 5 this is top + 2, the middle row.
            const int y = r.top() + r.height() / 2;
            painter.drawLine(r.left() + (Colors.Gutter ? IconColumn : 0), y, r.right(), y);
            return;
        }
        painter.fillRect(r, ToQColor(Colors.ItemBackground));
        if (Colors.Gutter)
            painter.fillRect(QRect(r.left(), r.top(), IconColumn, r.height()), ToQColor(*Colors.Gutter));
        const bool enabled = item.state & State_Enabled;
        if (item.state & State_Selected) {
            const QRect inside = r.adjusted(1, 1, -1, -1);
            // The gradient needs both of its colours; with one missing the selection is filled
            // flat. The border takes the selection colour in either case.
            if (Colors.GradientStart && Colors.GradientEnd) {
                QLinearGradient gradient(inside.topLeft(), inside.bottomLeft());
                gradient.setColorAt(0, ToQColor(*Colors.GradientStart));
                gradient.setColorAt(1, ToQColor(*Colors.GradientEnd));
                painter.fillRect(inside, gradient);
            } else {
                painter.fillRect(inside, ToQColor(Colors.SelectedItem));
            }
            painter.setPen(ToQColor(Colors.SelectedItem));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QColor ink = ToQColor(enabled ? Colors.FontColor : Colors.DisabledFontColor);
        const QRect column(r.left(), r.top(), IconColumn, r.height());
        const bool checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
        if (!item.icon.isNull()) {
            const QPixmap pixmap = item.icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled);
            // In a column 24 wide the centre is at 11, so the image covers 4 to 19 and leaves 4
            // pixels on each side.
            const QRect place(column.center().x() - 7, column.center().y() - 7, 16, 16);
            painter.drawPixmap(place, pixmap);
            if (checked) {
                painter.setPen(ink);
                // An image leaves no room for a mark, so a frame shows the check instead. It runs
                // from 2 to 21 around an image at 4 to 19, which leaves a gap of one pixel.
                painter.drawRect(place.adjusted(-2, -2, 1, 1));
            }
        } else if (checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            const QPoint c = column.center();
            if (item.checkType == QStyleOptionMenuItem::Exclusive) {
                painter.drawEllipse(QRect(c.x() - 3, c.y() - 3, 7, 7));
            } else {
                // The first three points are the upper edge of the tick from left to right; the
                // last three come back along the lower edge, two pixels further down.
                const QPoint tick[] = {{c.x() - 4, c.y() - 1}, {c.x() - 1, c.y() + 2}, {c.x() + 4, c.y() - 3},
                                       {c.x() + 4, c.y() - 1}, {c.x() - 1, c.y() + 4}, {c.x() - 4, c.y() + 1}};
                painter.drawPolygon(tick, 6);
            }
        }
        QFont font = item.font;
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        // Set again because the mark may have left no pen at all, and the selection border its own
        // colour.
        painter.setPen(ink);
        const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
        // Caption and shortcut share this rectangle, one from each side. sizeFromContents reserves
        // the same columns and gap; change both together, or the two texts can overlap.
        const QRect text = r.adjusted(IconColumn + TextGap, 0, -ArrowColumn, 0);
        const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
        painter.drawText(text, flags | Qt::AlignLeft, item.text.left(tab));
        if (tab >= 0)
            painter.drawText(text, flags | Qt::AlignRight, item.text.mid(tab + 1));
        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            // The triangle spans right - 12 to right - 8, the middle of the 20 pixel arrow column.
            const int x = r.right() - ArrowColumn / 2 - 2;
            const int y = r.center().y();
            const QPoint arrow[] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawPolygon(arrow, 3);
        }
    }
};

// The window of a menu or submenu. Check marks and the default item come
// from the items, not from the actions, so Qt never changes a mark itself.
class MenuWindow final : public QMenu {
public:
    // The window keeps a reference to its owner's list, not a copy. Items added later are found
    // without further notice, but the list must stay at its address for as long as the window is
    // used.
    explicit MenuWindow(const std::vector<std::unique_ptr<TMenuItem>>& items) : m_items(items) {
        // Adjacent separators are all shown.
        setSeparatorsCollapsible(false);
    }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        option->menuHasCheckableItems = true;
        // The item is looked up by its action each time Qt asks for the option, so a changed mark
        // needs only a repaint.
        for (const auto& item : m_items) {
            if (item->m_action != action)
                continue;
            option->checkType = QStyleOptionMenuItem::NotCheckable;
            if (item->Checked()) {
                option->checkType =
                    item->RadioItem ? QStyleOptionMenuItem::Exclusive : QStyleOptionMenuItem::NonExclusive;
                option->checked = true;
            }
            if (item->Default())
                option->font.setBold(true);
            break;
        }
    }

private:
    const std::vector<std::unique_ptr<TMenuItem>>& m_items;
};

namespace {

// Depth first: the items below an entry are searched before its next sibling, and the first match
// wins when names repeat.
TMenuItem* FindIn(const std::vector<std::unique_ptr<TMenuItem>>& items, const QString& name) {
    for (const auto& item : items) {
        if (item->Name() == name)
            return item.get();
        if (TMenuItem* found = FindIn(item->Items(), name))
            return found;
    }
    return nullptr;
}

} // namespace

TMenuImageList::TMenuImageList(const std::vector<QImage>& images) {
    for (const QImage& image : images)
        m_icons.emplace_back(QPixmap::fromImage(image));
}

TMenuImageList::~TMenuImageList() {
    // The icons go first, so the refresh set off by the signal finds no image at any index and
    // clears the icons still shown.
    m_icons.clear();
    emit Changed(-1);
}

int TMenuImageList::Add(const QImage& image) {
    m_icons.emplace_back(QPixmap::fromImage(image));
    emit Changed(Count() - 1); // items that wait for this index show it now
    return Count() - 1;
}

// A bad index throws here, while Icon answers one with an empty icon, so an item may hold an index
// that has no image yet.
void TMenuImageList::Replace(int index, const QImage& image) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("Invalid image list index");
    m_icons[static_cast<std::size_t>(index)] = QIcon(QPixmap::fromImage(image));
    emit Changed(index);
}

void TMenuImageList::Assign(std::vector<QIcon> icons) {
    m_icons = std::move(icons);
    // -1 stands for all indexes, as any of the images may differ now.
    emit Changed(-1);
}

QIcon TMenuImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return m_icons[static_cast<std::size_t>(index)];
}

TImageIndex& TImageIndex::operator=(int index) {
    m_index = index;
    // An item that is not yet in a menu finds no list and gets an empty icon; Attach applies the
    // index again later.
    m_item.ApplyIcon();
    return *this;
}

namespace {

// The action's text marks a mnemonic with "&" and shows "&&" as one "&".
QString ActionText(QString caption) {
    // Captions are literal text and never define a mnemonic: "A & B" is stored as "A && B", and
    // Caption turns it back.
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TMenuItem::TMenuItem(QString name, QString caption)
    : m_name(std::move(name)), m_action(new QAction(ActionText(std::move(caption)))) {
    // m_action is the context of both the connection and the timer, and it is deleted with the
    // item. A click still queued at that moment is dropped instead of running on a freed item.
    QObject::connect(m_action, &QAction::triggered, m_action, [this] {
        // Queued: the menu has finished with the click before the handler runs.
        QTimer::singleShot(0, m_action, [this] { Click(); });
    });
}

TMenuItem::~TMenuItem() {
    delete m_action;
}

QString TMenuItem::Caption() const {
    return m_action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void TMenuItem::SetCaption(const QString& caption) {
    m_action->setText(ActionText(caption));
}

std::unique_ptr<TMenuItem> TMenuItem::Separator() {
    auto item = std::make_unique<TMenuItem>(QString(), QString());
    item->m_action->setSeparator(true);
    return item;
}

// Null until the item has been added somewhere. Attach sets either the parent or the popup, so the
// order of the two checks does not matter.
const std::vector<std::unique_ptr<TMenuItem>>* TMenuItem::Siblings() const {
    if (m_parent)
        return &m_parent->m_items;
    if (m_menu)
        return &m_menu->m_items;
    return nullptr;
}

// Only a top-level item knows its popup, hence the climb. The result is null while the tree has
// not been added to one.
const TPopupMenu* TMenuItem::Menu() const {
    const TMenuItem* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top->m_menu;
}

void TMenuItem::SetChecked(bool checked) {
    m_checked = checked;
    // Unchecking leaves the others alone, so a group may have no mark at all. The flags of the
    // others are cleared directly: they are in the same window, which the one update below
    // repaints.
    if (checked && RadioItem && Siblings()) {
        for (const auto& other : *Siblings()) {
            if (other.get() != this && other->RadioItem && other->GroupIndex == GroupIndex)
                other->m_checked = false;
        }
    }
    // The marks are drawn from the items; an open menu shows the change now.
    if (m_parent && m_parent->m_subMenu)
        m_parent->m_subMenu->update();
    else if (m_menu)
        m_menu->m_menu->update();
}

void TMenuItem::SetDefault(bool isDefault) {
    if (isDefault && Siblings()) {
        for (const auto& other : *Siblings()) {
            // The call with false skips this loop, so the recursion ends after one step.
            if (other.get() != this && other->m_default)
                other->SetDefault(false);
        }
    }
    // Set before the font: a changed font makes Qt measure the item again, and initStyleOption
    // reads this flag for it.
    m_default = isDefault;
    QFont font = m_action->font();
    font.setBold(isDefault);
    m_action->setFont(font);
}

// No member may be used once the handler has returned, as the item may no longer exist.
void TMenuItem::Click() {
    // A copy: the handler may free the menu, and this item with it.
    if (auto handler = m_onClick)
        Guarded([&] { handler(*this); });
}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
    // The window is made with the first child, so an item without children stays a plain entry. If
    // the tree has no popup yet, the style is left out here and comes with Attach.
    if (!m_subMenu) {
        m_subMenu = std::make_unique<MenuWindow>(m_items);
        if (const TPopupMenu* menu = Menu())
            m_subMenu->setStyle(menu->m_style.get());
        m_action->setMenu(m_subMenu.get());
    }
    // The action has to be taken before the move, which leaves item null. The returned reference
    // stays good when the vector grows, because only the pointers move.
    m_subMenu->addAction(item->m_action);
    m_items.push_back(std::move(item));
    TMenuItem& added = *m_items.back();
    added.Attach(this, nullptr);
    return added;
}

QMenu* TMenuItem::SubMenu() const {
    return m_subMenu.get();
}

void TMenuItem::Attach(TMenuItem* parent, TPopupMenu* menu) {
    m_parent = parent;
    m_menu = menu;
    // For a subtree built on its own there is no root yet. Adding its top item to a popup later
    // runs this again and reaches all levels below.
    if (const TPopupMenu* root = Menu())
        ApplyStyle(root->m_style.get());
    ApplyIcons();
}

// Menu windows are created without a parent widget and so inherit no style; each one has to be
// given it. setStyle does not take ownership.
void TMenuItem::ApplyStyle(MenuStyle* style) {
    if (m_subMenu)
        m_subMenu->setStyle(style);
    for (const auto& item : m_items)
        item->ApplyStyle(style);
}

void TMenuItem::SetSubMenuImages(TMenuImageList* images) {
    // Without this the old list would go on refreshing the items. Disconnecting an empty
    // connection does nothing.
    QObject::disconnect(m_subMenuImagesChanged);
    m_subMenuImages = images;
    if (images)
        m_subMenuImagesChanged = QObject::connect(images, &TMenuImageList::Changed, m_action,
                                                  [this](int index) { RefreshIcons(m_items, index); });
    RefreshIcons(m_items, -1);
}

TMenuImageList* TMenuItem::ImageList() const {
    // The search starts at the parent: an item's own submenu list serves its children, not the
    // item itself. The nearest list wins, and the popup's list comes last.
    for (const TMenuItem* above = m_parent; above; above = above->m_parent) {
        if (above->m_subMenuImages)
            return above->m_subMenuImages;
    }
    const TPopupMenu* menu = Menu();
    return menu ? menu->ImageList() : nullptr;
}

void TMenuItem::ApplyIcon() {
    TMenuImageList* list = ImageList();
    m_action->setIcon(list ? list->Icon(ImageIndex) : QIcon());
}

// After Add has appended a third image, index is 2 and only items with that index reload. The walk
// also enters submenus that have their own list; that does no harm, since ApplyIcon looks up the
// right list for each item.
void TMenuItem::RefreshIcons(const std::vector<std::unique_ptr<TMenuItem>>& items, int index) {
    for (const auto& item : items) {
        if (index < 0 || item->ImageIndex == index)
            item->ApplyIcon();
        RefreshIcons(item->m_items, index);
    }
}

void TMenuItem::ApplyIcons() {
    // RefreshIcons covers only the items below, not this one.
    ApplyIcon();
    RefreshIcons(m_items, -1);
}

TPopupMenu::TPopupMenu() : m_style(std::make_unique<MenuStyle>()), m_menu(std::make_unique<MenuWindow>(m_items)) {
    m_menu->setStyle(m_style.get());
}

TPopupMenu::~TPopupMenu() {
    // The popup's own image list emits Changed when it is destroyed, which could otherwise refresh
    // items that are already gone.
    QObject::disconnect(m_imagesChanged);
    // Items own their actions; take them out of the menu before it goes.
    m_menu->clear();
}

TMenuItem& TPopupMenu::Add(std::unique_ptr<TMenuItem> item) {
    m_menu->addAction(item->m_action);
    m_items.push_back(std::move(item));
    TMenuItem& added = *m_items.back();
    added.Attach(nullptr, this);
    return added;
}

TMenuItem* TPopupMenu::Find(const QString& name) const {
    return FindIn(m_items, name);
}

void TPopupMenu::SetImages(TMenuImageList* images) {
    QObject::disconnect(m_imagesChanged);
    m_imageList = images;
    if (images)
        m_imagesChanged = QObject::connect(images, &TMenuImageList::Changed, m_menu.get(),
                                           [this](int index) { TMenuItem::RefreshIcons(m_items, index); });
    TMenuItem::RefreshIcons(m_items, -1);
}

void TPopupMenu::SetImages(std::vector<QIcon> images) {
    if (!m_ownImages)
        m_ownImages = std::make_unique<TMenuImageList>();
    // On the first call nothing listens to this list yet, so the refresh comes from SetImages
    // below. Later calls reuse the list.
    m_ownImages->Assign(std::move(images));
    SetImages(m_ownImages.get());
}

const std::vector<QIcon>& TPopupMenu::Images() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<QIcon> none;
    return m_imageList ? m_imageList->Icons() : none;
}

void TPopupMenu::SetColors(const TMenuColors& colors) {
    // Submenus share this style and take the new colours the next time they are painted.
    m_style->Colors = colors;
    m_menu->update();
}

const TMenuColors& TPopupMenu::Colors() const {
    return m_style->Colors;
}

void TPopupMenu::Popup(QPoint at) {
    // popup returns while the menu is still open, so this object has to live on until the menu
    // closes; choices arrive through the items' handlers.
    m_menu->popup(at);
}

QMenu* TPopupMenu::Menu() const {
    return m_menu.get();
}

} // namespace platform
