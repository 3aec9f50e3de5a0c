// A popup menu as a tray host that draws menus itself reads it: the items by
// id with their captions, separators and pictures, what goes out when one
// changes (and that nothing does otherwise), clicks, and a right click's
// place.
#include "platform/DBusMenu.h"
#include "platform/Menus.h"
#include "platform/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QMetaMethod>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using platform::TDBusMenu;
using platform::TDBusMenuItemKeysList;
using platform::TDBusMenuItems;
using platform::TDBusMenuLayout;
using platform::TMenuItem;

// Every pixel its own colour, some see-through.
QImage Picture(int seed) {
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, (x + y) % 4 == 0 ? 0u : qRgba(seed * 40 + x, y * 9, seed + x * y, 255));
    return image;
}

// The tray's menu: a command, a separator, "Exit", with pictures 0 and 1;
// and a submenu of two radio items.
struct TrayMenu {
    platform::TPopupMenu menu;
    std::vector<QImage> pictures{Picture(1), Picture(2)};
    int shows = 0;
    int exits = 0;
    TMenuItem* show = nullptr;

    TrayMenu() {
        show = &menu.Add(std::make_unique<TMenuItem>(QStringLiteral("ShowTool"), QStringLiteral("Unhide Tool")));
        show->ImageIndex = 0;
        show->SetOnClick([this](TMenuItem&) { ++shows; });
        menu.Add(TMenuItem::Separator());
        TMenuItem& exit = menu.Add(std::make_unique<TMenuItem>(QStringLiteral("Exit1"), QStringLiteral("Exit")));
        exit.ImageIndex = 1;
        exit.SetOnClick([this](TMenuItem&) { ++exits; });
        TMenuItem& sub = menu.Add(std::make_unique<TMenuItem>(QStringLiteral("Sub"), QStringLiteral("A_b")));
        for (const char* name : {"On", "Off"}) {
            TMenuItem& radio =
                sub.Add(std::make_unique<TMenuItem>(QString::fromLatin1(name), QString::fromLatin1(name)));
            radio.RadioItem = true;
        }
        sub.Items()[1]->SetChecked(true);
        std::vector<QIcon> icons;
        for (const QImage& picture : pictures)
            icons.emplace_back(QPixmap::fromImage(picture));
        menu.SetImages(std::move(icons));
    }
};

// What the bus menu sends, counted.
struct Signals {
    int layouts = 0;
    uint revision = 0;
    std::vector<TDBusMenuItems> updated;
    std::vector<TDBusMenuItemKeysList> removed;

    explicit Signals(TDBusMenu& bus) {
        QObject::connect(&bus, &TDBusMenu::LayoutUpdated, &bus, [this](uint r, int parent) {
            ++layouts;
            revision = r;
            EXPECT_EQ(parent, 0);
        });
        QObject::connect(&bus, &TDBusMenu::ItemsPropertiesUpdated, &bus,
                         [this](const TDBusMenuItems& u, const TDBusMenuItemKeysList& r) {
                             updated.push_back(u);
                             removed.push_back(r);
                         });
    }
};

void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TDBusMenuLayout Layout(TDBusMenu& bus, int id = 0, int depth = -1, const QStringList& names = {}) {
    TDBusMenuLayout layout;
    bus.GetLayout(id, depth, names, layout);
    return layout;
}

// The bus leaves out (with a line on standard error) any method or signal
// one of whose types it cannot find by the name it is spelt with.
TEST(DBusMenu, EveryMethodAndSignalHasBusTypes) {
    const TDBusMenu bus;
    const QMetaObject& meta = TDBusMenu::staticMetaObject;
    int methods = 0;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() != QMetaMethod::Public)
            continue;
        ++methods;
        for (QByteArray type : method.parameterTypes()) {
            if (type.endsWith('&'))
                type.chop(1);
            const QMetaType found = QMetaType::fromName(type);
            EXPECT_TRUE(found.isValid() && QDBusMetaType::typeToSignature(found) != nullptr)
                << method.methodSignature().constData() << ": " << type.constData();
        }
    }
    EXPECT_EQ(methods, 10) << "7 methods and 3 signals";
}

TEST(DBusMenu, TheLayoutHasTheItemsInTheirOrderWithTheirPictures) {
    TrayMenu tray;
    TDBusMenu bus;
    bus.SetMenu(&tray.menu);
    const TDBusMenuLayout root = Layout(bus);
    EXPECT_EQ(root.Id, 0);
    EXPECT_EQ(root.Properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.Children.size(), 4);
    std::vector<int> ids{0};
    for (const TDBusMenuLayout& child : root.Children)
        ids.push_back(child.Id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "ids repeat";

    const QVariantMap& show = root.Children[0].Properties;
    EXPECT_EQ(show.value(QStringLiteral("label")).toString(), QStringLiteral("Unhide Tool"));
    EXPECT_FALSE(show.contains(QStringLiteral("type"))) << "a standard item leaves its type out";
    EXPECT_FALSE(show.contains(QStringLiteral("enabled")));
    EXPECT_FALSE(show.contains(QStringLiteral("visible")));
    EXPECT_EQ(root.Children[1].Properties, (QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}));
    const QVariantMap& exit = root.Children[2].Properties;
    EXPECT_EQ(exit.value(QStringLiteral("label")).toString(), QStringLiteral("Exit"));
    for (int i : {0, 1}) {
        const QByteArray png = root.Children[i * 2].Properties.value(QStringLiteral("icon-data")).toByteArray();
        ASSERT_TRUE(png.startsWith("\x89PNG")) << i;
        EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32), tray.pictures[i]) << i;
    }

    // A submenu, its "_" doubled (a mnemonic mark there), its radio items.
    const TDBusMenuLayout& sub = root.Children[3];
    EXPECT_EQ(sub.Properties.value(QStringLiteral("label")).toString(), QStringLiteral("A__b"));
    EXPECT_EQ(sub.Properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(sub.Children.size(), 2);
    EXPECT_EQ(sub.Children[0].Properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("radio"));
    EXPECT_EQ(sub.Children[0].Properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_EQ(sub.Children[1].Properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    // Depth and names limit what comes; a subtree comes by its id.
    EXPECT_TRUE(Layout(bus, 0, 0).Children.isEmpty());
    EXPECT_TRUE(Layout(bus, 0, 1).Children[3].Children.isEmpty());
    const TDBusMenuLayout labels = Layout(bus, 0, -1, {QStringLiteral("label")});
    EXPECT_EQ(labels.Children[0].Properties.keys(), QStringList{QStringLiteral("label")});
    EXPECT_TRUE(labels.Children[1].Properties.isEmpty());
    EXPECT_EQ(Layout(bus, sub.Id).Children.size(), 2);

    const TDBusMenuItems group = bus.GetGroupProperties({root.Children[2].Id, 999}, {QStringLiteral("label")});
    ASSERT_EQ(group.size(), 1) << "an unknown id is left out";
    EXPECT_EQ(group[0].Properties.value(QStringLiteral("label")).toString(), QStringLiteral("Exit"));
    EXPECT_EQ(bus.GetGroupProperties({}, {}).size(), 7) << "no ids: every item and the menu";
    EXPECT_EQ(bus.GetProperty(root.Children[0].Id, QStringLiteral("label")).variant().toString(),
              QStringLiteral("Unhide Tool"));
}

TEST(DBusMenu, OnlyAChangeSendsSignals) {
    TrayMenu tray;
    TDBusMenu bus;
    bus.SetMenu(&tray.menu);
    Signals sent(bus);
    const uint before = bus.Revision();
    const int id = Layout(bus).Children[0].Id;

    tray.show->SetCaption(QStringLiteral("Hide Tool"));
    Settle();
    EXPECT_EQ(sent.layouts, 1);
    EXPECT_EQ(sent.revision, before + 1);
    EXPECT_EQ(bus.Revision(), before + 1);
    ASSERT_EQ(sent.updated.size(), 1u);
    ASSERT_EQ(sent.updated[0].size(), 1);
    EXPECT_EQ(sent.updated[0][0].Id, id);
    EXPECT_EQ(sent.updated[0][0].Properties, (QVariantMap{{QStringLiteral("label"), QStringLiteral("Hide Tool")}}));
    EXPECT_EQ(Layout(bus).Children[0].Id, id) << "the item keeps its id";
    EXPECT_EQ(Layout(bus).Children[0].Properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Hide Tool"));

    // The same caption again, and a menu nobody touches: nothing.
    tray.show->SetCaption(QStringLiteral("Hide Tool"));
    Settle();
    EXPECT_EQ(sent.layouts, 1);
    EXPECT_EQ(sent.updated.size(), 1u);

    // Disabled and enabled again: the property comes and goes.
    tray.show->SetEnabled(false);
    Settle();
    ASSERT_EQ(sent.updated.size(), 2u);
    EXPECT_EQ(sent.updated[1][0].Properties, (QVariantMap{{QStringLiteral("enabled"), false}}));
    tray.show->SetEnabled(true);
    Settle();
    ASSERT_EQ(sent.removed.size(), 3u);
    ASSERT_EQ(sent.removed[2].size(), 1);
    EXPECT_EQ(sent.removed[2][0].Names, QStringList{QStringLiteral("enabled")});

    // A new picture in the list shows in the item's icon-data.
    const QImage other = Picture(7);
    tray.menu.ImageList()->Replace(0, other);
    Settle();
    ASSERT_EQ(sent.updated.size(), 4u);
    EXPECT_EQ(QImage::fromData(sent.updated[3][0].Properties.value(QStringLiteral("icon-data")).toByteArray())
                  .convertToFormat(QImage::Format_ARGB32),
              other);
    EXPECT_FALSE(bus.AboutToShow(0)) << "nothing waits to be sent";
}

TEST(DBusMenu, ClickedRunsTheItemOnce) {
    TrayMenu tray;
    TDBusMenu bus;
    bus.SetMenu(&tray.menu);
    const TDBusMenuLayout root = Layout(bus);
    bus.Event(root.Children[0].Id, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    EXPECT_EQ(tray.shows, 0) << "runs after the answer, as a click in the menu";
    Settle();
    EXPECT_EQ(tray.shows, 1);
    bus.Event(root.Children[0].Id, QStringLiteral("hovered"), QDBusVariant(QVariant(0)), 0);
    bus.Event(root.Children[1].Id, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    bus.Event(root.Children[3].Id, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    tray.show->SetEnabled(false);
    bus.Event(root.Children[0].Id, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    Settle();
    EXPECT_EQ(tray.shows, 1) << "a hover, a separator, a submenu, a disabled item run nothing";

    const QList<int> errors =
        bus.EventGroup({{root.Children[2].Id, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0},
                        {999, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0}});
    EXPECT_EQ(errors, QList<int>{999});
    Settle();
    EXPECT_EQ(tray.exits, 1);
    QList<int> unknown;
    EXPECT_TRUE(bus.AboutToShowGroup({0, root.Children[2].Id, 998}, unknown).isEmpty());
    EXPECT_EQ(unknown, QList<int>{998});
}

TEST(DBusMenu, AFreedMenuLeavesAnEmptyOne) {
    auto tray = std::make_unique<TrayMenu>();
    TDBusMenu bus;
    bus.SetMenu(&tray->menu);
    Signals sent(bus);
    const int exit = Layout(bus).Children[2].Id;
    // As "Exit" does: the handler frees the menu.
    tray->menu.Items()[2]->SetOnClick([&](TMenuItem&) { QTimer::singleShot(0, [&] { tray.reset(); }); });
    bus.Event(exit, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    Settle();
    EXPECT_EQ(tray, nullptr);
    EXPECT_TRUE(Layout(bus).Children.isEmpty());
    EXPECT_EQ(sent.layouts, 1);
    bus.Event(exit, QStringLiteral("clicked"), QDBusVariant(QVariant(0)), 0);
    Settle();
}

// A host's right click: a place on the screen opens the menu there; one
// within the icon's own size (the pointer within the icon, or none) where the
// pointer is.
TEST(StatusNotifierItem, ARightClickWithinTheIconOpensAtThePointer) {
    QImage large(64, 64, QImage::Format_ARGB32);
    large.fill(Qt::black);
    platform::TStatusNotifierItem item(QStringLiteral("Core 0,1"), QString(), QIcon(QPixmap::fromImage(large)));
    QPoint at(-1, -1);
    item.SetOnContextMenu([&](QPoint p) { at = p; });
    QCursor::setPos(640, 400);
    Settle();
    const QPoint pointer = QCursor::pos();
    const struct {
        int x, y;
        QPoint want;
    } cases[] = {
        {0, 0, pointer},        {7, 12, pointer},   {63, 63, pointer}, {64, 12, {64, 12}},
        {300, 200, {300, 200}}, {7, 700, {7, 700}}, {-5, 3, {-5, 3}},
    };
    for (const auto& c : cases) {
        item.ContextMenu(c.x, c.y);
        EXPECT_EQ(at, c.want) << c.x << "," << c.y;
    }
}

} // namespace
