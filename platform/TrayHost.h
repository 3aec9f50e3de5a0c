#pragma once
// The StatusNotifierItem host on the session bus, followed for the whole run.
#include <QObject>

#include <cstdint>

class QDBusServiceWatcher;

namespace platform {

// The environment names a session bus (DBUS_SESSION_BUS_ADDRESS is set and
// not empty). Without one the bus library would start a bus of its own for
// us, which outlives the program: then there is no bus, and no
// StatusNotifierItem host, for the whole run.
bool SessionBusNamed();

// Right after the application object is made, before any widget: without a
// session bus named, settles the toolkit's session-bus connection (which its
// accessibility bridge asks for with the first widget) on one that fails at
// once, instead of one the bus library would start a bus for. The
// environment stays as it was, for the programs we start.
void StayOffAnAbsentSessionBus();

// Asks the session bus now, waiting at most a second: a watcher owns
// org.kde.StatusNotifierWatcher and says a host is registered.
bool StatusNotifierHostThere();

// Whether a StatusNotifierItem host is there now: a watcher owns
// org.kde.StatusNotifierWatcher and says a host is registered. One for the
// program, made on first use on the interface thread and owned by the
// application object. It asks once, waiting at most a second, when made;
// after that it learns of changes from the bus's own signals and asks again
// without waiting, so that the interface thread sleeps while nothing changes.
class TTrayHost final : public QObject {
    Q_OBJECT

public:
    // Interface thread, with the application object.
    static TTrayHost& Instance();

    bool StatusNotifier() const { return m_host; }
    // Which watcher answered: a new number for each new owner of the
    // watcher's name, which knows none of the items of the one before.
    std::uint32_t Watcher() const { return m_watcher; }

    // Test seam: as if the bus had just said that a host with a new watcher
    // is there, or that none is; answers asked for before are dropped. Made
    // here first, the host never listens to the bus.
    static void Pretend(bool statusNotifier);

signals:
    // StatusNotifier() or Watcher() changed.
    void Changed();

private slots:
    void HostsChanged();

private:
    explicit TTrayHost(bool followBus);
    void Ask();
    void Set(bool host);

    QDBusServiceWatcher* m_names = nullptr;
    bool m_host = false;
    std::uint32_t m_watcher = 0;
    std::uint32_t m_announced = 0; // the watcher last reported by Changed
    std::uint32_t m_question = 0; // the newest question asked; older answers are stale
};

} // namespace platform
