#pragma once
// A popup menu on the session bus for a tray host that draws the menu itself
// (com.canonical.dbusmenu): the only code that knows that protocol's names
// and types.
#include <QByteArray>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;

namespace platform {

class TPopupMenu;
class TMenuItem;

// (ia{sv}): an item's id and properties.
struct TDBusMenuItem {
    int Id = 0;
    QVariantMap Properties;
};
using TDBusMenuItems = QList<TDBusMenuItem>;
// (ias): an item's id and the names of properties it no longer has.
struct TDBusMenuItemKeys {
    int Id = 0;
    QStringList Names;
};
using TDBusMenuItemKeysList = QList<TDBusMenuItemKeys>;
// (ia{sv}av): an item and its children, each a variant of the same.
struct TDBusMenuLayout {
    int Id = 0;
    QVariantMap Properties;
    QList<TDBusMenuLayout> Children;
};
// (isvu): one event of EventGroup.
struct TDBusMenuEvent {
    int Id = 0;
    QString EventId;
    QDBusVariant Data;
    uint Timestamp = 0;
};
using TDBusMenuEvents = QList<TDBusMenuEvent>;

// The menu's items by id, 0 being the menu itself; an item keeps its id
// while it is in the menu. What the host reads is a picture of the menu
// taken when one of its items changed (caption, enabled, shown, marks,
// image): LayoutUpdated and ItemsPropertiesUpdated go out only when that
// picture differs from the one before, so a menu nobody changes or opens
// costs nothing. A "clicked" event runs the item as a click in the menu
// does, once the answer has gone. Interface thread only.
class TDBusMenu final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    TDBusMenu();
    ~TDBusMenu() override;
    TDBusMenu(const TDBusMenu&) = delete;
    TDBusMenu& operator=(const TDBusMenu&) = delete;

    // The menu shown from now on, not owned; nullptr (or a menu that is
    // freed) shows none.
    void SetMenu(TPopupMenu* menu);
    uint Revision() const { return m_revision; }

    uint Version() const { return 3; }
    QString TextDirection() const { return QStringLiteral("ltr"); }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   platform::TDBusMenuLayout& layout);
    platform::TDBusMenuItems GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const platform::TDBusMenuEvents& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const platform::TDBusMenuItems& updatedProps,
                                const platform::TDBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    struct Node {
        int Parent = -1;
        QVariantMap Properties;
        QList<int> Children;
        QPointer<QAction> Action; // null for the menu itself
        bool Runs = false;        // a click on it runs its item
    };
    using Nodes = std::map<int, Node>;

    // Takes the picture of the menu now; when it differs from the last one,
    // tells the host. True when it did.
    bool Update();
    void UpdateLater();
    void Take(const std::vector<std::unique_ptr<TMenuItem>>& items, int parent, Nodes& nodes,
              std::unordered_map<const TMenuItem*, int>& ids);
    TDBusMenuLayout LayoutOf(int id, int depth, const QStringList& names) const;
    // Runs a "clicked" on item id; false when there is no such item.
    bool Run(int id, const QString& eventId);
    void Refuse(const QString& message);

    TPopupMenu* m_menu = nullptr;
    QPointer<QMenu> m_window; // the menu's window: gone with the menu
    Nodes m_nodes;
    std::unordered_map<const TMenuItem*, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_updatePending = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::TDBusMenuItem)
Q_DECLARE_METATYPE(platform::TDBusMenuItemKeys)
Q_DECLARE_METATYPE(platform::TDBusMenuLayout)
Q_DECLARE_METATYPE(platform::TDBusMenuEvent)
