/*
 * Turns a popup menu into a tree of numbered nodes with property maps that a host reads over
 * D-Bus, and turns the host's clicks back into triggered actions. Update builds a new tree through
 * Take and PropertiesOf, compares it with m_nodes, swaps it in and emits signals when the two
 * differ. A changed action or a destroyed menu window leads there through UpdateLater. Queries
 * from the bus are answered from m_nodes, not from the menu, so they see the state of the last
 * Update. The stream operators set the wire form of the structs.
 */
#include "platform/DBusMenu.h"

#include "platform/Menus.h"

#include <QAction>
#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

// Writing and reading must name the fields in the same order: D-Bus structures carry no field
// names, only positions and types.
QDBusArgument& operator<<(QDBusArgument& out, const platform::TDBusMenuItem& item) {
    out.beginStructure();
    out << item.Id << item.Properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TDBusMenuItem& item) {
    in.beginStructure();
    in >> item.Id >> item.Properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const platform::TDBusMenuItemKeys& keys) {
    out.beginStructure();
    out << keys.Id << keys.Names;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TDBusMenuItemKeys& keys) {
    in.beginStructure();
    in >> keys.Id >> keys.Names;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const platform::TDBusMenuLayout& layout) {
    out.beginStructure();
    out << layout.Id << layout.Properties;
    // The children go out as variants because a D-Bus signature cannot refer to itself; the
    // variant hides the nested structure's type, so a tree of any depth has the same signature.
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const platform::TDBusMenuLayout& child : layout.Children)
        out << QDBusVariant(QVariant::fromValue(child));
    out.endArray();
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TDBusMenuLayout& layout) {
    in.beginStructure();
    in >> layout.Id >> layout.Properties;
    // The target may hold children from earlier use, and the loop below only appends.
    layout.Children.clear();
    in.beginArray();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        const QVariant value = child.variant();
        platform::TDBusMenuLayout node;
        // A nested structure arrives still marshalled, as a QDBusArgument inside the variant;
        // streaming it into node calls this operator again for the next level. A child of another
        // kind stays a default node with id 0.
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> node;
        layout.Children.push_back(std::move(node));
    }
    in.endArray();
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const platform::TDBusMenuEvent& event) {
    out.beginStructure();
    out << event.Id << event.EventId << event.Data << event.Timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TDBusMenuEvent& event) {
    in.beginStructure();
    in >> event.Id >> event.EventId >> event.Data >> event.Timestamp;
    in.endStructure();
    return in;
}

namespace platform {

namespace {

constexpr int RootId = 0;
constexpr int PictureSide = 16; // pixels: the menu's pictures

void RegisterTypes() {
    // The initialiser of a static local runs once, so constructing further menus registers nothing
    // again.
    static const bool registered = [] {
        qDBusRegisterMetaType<TDBusMenuItem>();
        qDBusRegisterMetaType<TDBusMenuItems>();
        qDBusRegisterMetaType<TDBusMenuItemKeys>();
        qDBusRegisterMetaType<TDBusMenuItemKeysList>();
        qDBusRegisterMetaType<TDBusMenuLayout>();
        qDBusRegisterMetaType<TDBusMenuEvent>();
        qDBusRegisterMetaType<TDBusMenuEvents>();
        qDBusRegisterMetaType<QList<int>>();
        // The bus finds a signal's or slot's types by the names they are
        // spelt with there.
        qRegisterMetaType<TDBusMenuItems>("platform::TDBusMenuItems");
        qRegisterMetaType<TDBusMenuItemKeysList>("platform::TDBusMenuItemKeysList");
        qRegisterMetaType<TDBusMenuEvents>("platform::TDBusMenuEvents");
        return true;
    }();
    (void)registered;
}

// A caption as a host reads it: "_" marks a mnemonic there, so one of the
// caption's own is doubled.
QString LabelOf(const QString& caption) {
    // Works on a copy because replace changes the string in place: "a_b" becomes "a__b", which the
    // host shows as "a_b".
    QString label = caption;
    return label.replace(QLatin1Char('_'), QStringLiteral("__"));
}

// An empty result stands for "no picture", and PropertiesOf then leaves the icon out.
QByteArray PngOf(const QIcon& icon) {
    if (icon.isNull())
        return {};
    const QImage image = icon.pixmap(QSize(PictureSide, PictureSide)).toImage();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // ARGB32 has an alpha channel, so see-through parts of the icon survive into the PNG. The
    // buffer writes straight into png.
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

// An item's properties; those at their defaults are left out, as hosts
// expect.
QVariantMap PropertiesOf(const TMenuItem& item) {
    QVariantMap properties;
    if (!item.Visible())
        properties.insert(QStringLiteral("visible"), false);
    // Visibility is handled before this return, so a hidden separator still carries "visible";
    // label, marks and picture do not apply to it.
    if (item.IsSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), LabelOf(item.Caption()));
    if (!item.Enabled())
        properties.insert(QStringLiteral("enabled"), false);
    // A radio item always carries both keys, with state 0 when it is not checked. A plain item has
    // them only while checked, so unchecking it makes Update report both names as removed.
    if (item.RadioItem || item.Checked()) {
        properties.insert(QStringLiteral("toggle-type"),
                          item.RadioItem ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), item.Checked() ? 1 : 0);
    }
    if (const TMenuImageList* images = item.ImageList()) {
        const QByteArray png = PngOf(images->Icon(item.ImageIndex));
        if (!png.isEmpty())
            properties.insert(QStringLiteral("icon-data"), png);
    }
    if (!item.Items().empty())
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return properties;
}

// An empty list of names asks for all properties; names the item does not have are skipped without
// an error.
QVariantMap Only(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    QVariantMap chosen;
    for (const QString& name : names) {
        const auto found = properties.find(name);
        if (found != properties.end())
            chosen.insert(name, found.value());
    }
    return chosen;
}

} // namespace

TDBusMenu::TDBusMenu() {
    RegisterTypes();
    // The root has no TMenuItem to take properties from, so they are set once here and Update
    // carries them from tree to tree.
    m_nodes[RootId].Properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
}

TDBusMenu::~TDBusMenu() = default;

void TDBusMenu::SetMenu(TPopupMenu* menu) {
    m_menu = menu;
    m_window = menu ? menu->Menu() : nullptr;
    // UniqueConnection keeps a second call with the same menu from connecting twice. When the
    // window goes, the pending Update finds m_window null and publishes an empty menu.
    if (m_window)
        connect(m_window, &QObject::destroyed, this, &TDBusMenu::UpdateLater, Qt::UniqueConnection);
    Update();
}

void TDBusMenu::UpdateLater() {
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Once for all the changes of one handler, and never inside a menu that
    // is being taken apart.
    QTimer::singleShot(0, this, [this] {
        // Cleared before Update, so a change that arrives while it runs can schedule another pass.
        m_updatePending = false;
        Update();
    });
}

// Adds the items and, by recursion, their submenus to nodes, depth first. An item known from the
// last pass keeps its id, a new one takes the next number. The caller must already have put the
// parent into nodes.
void TDBusMenu::Take(const std::vector<std::unique_ptr<TMenuItem>>& items, int parent, Nodes& nodes,
                     std::unordered_map<const TMenuItem*, int>& ids) {
    for (const std::unique_ptr<TMenuItem>& item : items) {
        const auto known = m_ids.find(item.get());
        const int id = known != m_ids.end() ? known->second : m_nextId++;
        ids[item.get()] = id;
        connect(item->Action(), &QAction::changed, this, &TDBusMenu::UpdateLater, Qt::UniqueConnection);
        // The reference stays good while the recursion adds nodes, because inserting into a
        // std::map moves no element.
        Node& node = nodes[id];
        node.Parent = parent;
        node.Properties = PropertiesOf(*item);
        node.Action = item->Action();
        // Separators and items that open a submenu have nothing to run, so Run ignores clicks on
        // them.
        node.Runs = !item->IsSeparator() && item->Items().empty();
        nodes[parent].Children.push_back(id);
        Take(item->Items(), id, nodes, ids);
    }
}

bool TDBusMenu::Update() {
    Nodes nodes;
    std::unordered_map<const TMenuItem*, int> ids;
    // Without this copy the comparison below would report the root's "children-display" as
    // removed.
    nodes[RootId].Properties = m_nodes[RootId].Properties;
    // The test is on m_window, not m_menu: m_menu is a plain pointer that does not notice when the
    // menu is freed, while the QPointer turns null.
    if (m_window)
        Take(m_menu->Items(), RootId, nodes, ids);
    // Replacing the map also drops the ids of items that have left the menu.
    m_ids = std::move(ids);

    bool layoutChanged = false;
    TDBusMenuItems updated;
    TDBusMenuItemKeysList removed;
    for (const auto& [id, node] : nodes) {
        const auto before = m_nodes.find(id);
        if (before == m_nodes.end()) {
            // A new item is not listed among the property updates; the host gets its properties
            // when it reads the layout again.
            layoutChanged = true;
            continue;
        }
        // Children are compared in order, so moving an item within its submenu counts as a layout
        // change.
        if (before->second.Children != node.Children || before->second.Parent != node.Parent)
            layoutChanged = true;
        QVariantMap changed;
        for (auto p = node.Properties.begin(); p != node.Properties.end(); ++p) {
            const auto old = before->second.Properties.find(p.key());
            if (old == before->second.Properties.end() || old.value() != p.value())
                changed.insert(p.key(), p.value());
        }
        QStringList gone;
        for (auto p = before->second.Properties.begin(); p != before->second.Properties.end(); ++p) {
            if (!node.Properties.contains(p.key()))
                gone.push_back(p.key());
        }
        if (!changed.isEmpty())
            updated.push_back({id, changed});
        if (!gone.isEmpty())
            removed.push_back({id, gone});
    }
    // The loop visits only the new nodes, so it misses items that merely disappeared. If one went
    // and another came, the sizes match, but the new id has already set the flag.
    if (nodes.size() != m_nodes.size())
        layoutChanged = true;
    // The new tree and revision are in place before the signals, so a receiver that reads back at
    // once gets the state being announced.
    m_nodes = std::move(nodes);
    if (!layoutChanged && updated.isEmpty() && removed.isEmpty())
        return false;
    ++m_revision;
    if (!updated.isEmpty() || !removed.isEmpty())
        emit ItemsPropertiesUpdated(updated, removed);
    // Goes out for a change of properties alone as well, always naming the root, so the host may
    // reread the whole tree under the new revision.
    emit LayoutUpdated(m_revision, RootId);
    return true;
}

// A negative depth takes the whole subtree, 0 only the item itself. With depth 1 on the root, its
// children are called with 0 and come back without their own. The id must exist, since at throws
// otherwise; GetLayout checks that first.
TDBusMenuLayout TDBusMenu::LayoutOf(int id, int depth, const QStringList& names) const {
    const Node& node = m_nodes.at(id);
    TDBusMenuLayout layout{id, Only(node.Properties, names), {}};
    if (depth != 0) {
        for (const int child : node.Children)
            layout.Children.push_back(LayoutOf(child, depth < 0 ? -1 : depth - 1, names));
    }
    return layout;
}

// Sends an error reply in place of the slot's normal answer, so what a caller returns afterwards
// does not reach the host. In a direct C++ call it does nothing and the returned value counts.
void TDBusMenu::Refuse(const QString& message) {
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, message);
}

uint TDBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, TDBusMenuLayout& layout) {
    if (!m_nodes.contains(parentId)) {
        Refuse(QStringLiteral("no menu item %1").arg(parentId));
        layout = {};
        return m_revision;
    }
    layout = LayoutOf(parentId, recursionDepth, propertyNames);
    return m_revision;
}

TDBusMenuItems TDBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    TDBusMenuItems items;
    // No ids means every node, the root included.
    if (ids.isEmpty()) {
        for (const auto& [id, node] : m_nodes)
            items.push_back({id, Only(node.Properties, propertyNames)});
        return items;
    }
    for (const int id : ids) {
        const auto found = m_nodes.find(id);
        // Unknown ids are left out of the answer rather than refused.
        if (found != m_nodes.end())
            items.push_back({id, Only(found->second.Properties, propertyNames)});
    }
    return items;
}

QDBusVariant TDBusMenu::GetProperty(int id, const QString& name) {
    const auto found = m_nodes.find(id);
    if (found == m_nodes.end()) {
        Refuse(QStringLiteral("no menu item %1").arg(id));
        return QDBusVariant(QVariant(0));
    }
    const auto value = found->second.Properties.find(name);
    if (value == found->second.Properties.end()) {
        Refuse(QStringLiteral("menu item %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(value.value());
}

// The result tells whether the item exists, not whether anything ran: other events, and clicks on
// disabled or hidden items, give true as well. Enabled and visible are asked of the action itself
// because the stored tree may lag until the pending Update.
bool TDBusMenu::Run(int id, const QString& eventId) {
    const auto found = m_nodes.find(id);
    if (found == m_nodes.end())
        return false;
    const Node& node = found->second;
    // A queued click, as in the menu: the handler may free the menu, which
    // it does only after this call has been answered.
    if (eventId == QLatin1String("clicked") && node.Runs && node.Action && node.Action->isEnabled() &&
        node.Action->isVisible())
        node.Action->trigger();
    return true;
}

void TDBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!Run(id, eventId))
        Refuse(QStringLiteral("no menu item %1").arg(id));
}

QList<int> TDBusMenu::EventGroup(const TDBusMenuEvents& events) {
    QList<int> errors;
    for (const TDBusMenuEvent& event : events) {
        if (!Run(event.Id, event.EventId))
            errors.push_back(event.Id);
    }
    // Only a complete miss is an error. Of three events with two unknown ids, the two ids are
    // returned; with all three unknown the call is refused. An empty list is answered with an
    // empty list.
    if (!events.isEmpty() && errors.size() == events.size())
        Refuse(QStringLiteral("none of the menu items is there"));
    return errors;
}

bool TDBusMenu::AboutToShow(int id) {
    if (!m_nodes.contains(id)) {
        Refuse(QStringLiteral("no menu item %1").arg(id));
        return false;
    }
    // Signals went out for every change already; a host that opens the menu
    // reads it as it is.
    return false;
}

QList<int> TDBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    // Unknown ids are reported through idErrors; the empty return value says that no item needs
    // its layout read again.
    idErrors.clear();
    for (const int id : ids) {
        if (!m_nodes.contains(id))
            idErrors.push_back(id);
    }
    return {};
}

} // namespace platform
