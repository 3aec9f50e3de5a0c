/*
 * Keeps one object that knows whether a StatusNotifierItem host is on the session bus. The first
 * answer comes from a blocking question in the constructor; later ones come from asynchronous
 * questions that bus signals set off. Answers after the first go through Set, which decides
 * whether listeners are told. Two counters keep this in order: m_watcher numbers the owners of the
 * watcher's name, and m_question lets a late answer be recognised and dropped.
 */
#include "platform/TrayHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace platform {

namespace {

const char* const WatcherService = "org.kde.StatusNotifierWatcher";
const char* const WatcherPath = "/StatusNotifierWatcher";
constexpr int BusTimeoutMs = 1000;

// The property is read through the standard Properties interface; its own interface is spelled
// like the service, so the one string serves as destination and as first argument.
QDBusMessage HostQuestion() {
    const QString watcher = QString::fromLatin1(WatcherService);
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QString::fromLatin1(WatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

// A QPointer, because the application object owns the host and deletes it: the pointer then reads
// null instead of dangling.
QPointer<TTrayHost>& TheHost() {
    static QPointer<TTrayHost> host;
    return host;
}

} // namespace

bool SessionBusNamed() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

void StayOffAnAbsentSessionBus() {
    if (SessionBusNamed())
        return;
    const char* const name = "DBUS_SESSION_BUS_ADDRESS";
    // Set but empty and not set at all both count as unnamed, but they are told apart here so that
    // each is put back as it was.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    // An address of no known kind: the connection fails, nothing is started.
    // The toolkit keeps that connection as the session bus for the run.
    qputenv(name, "disabled:");
    (void)QDBusConnection::sessionBus().isConnected();
    if (wasSet)
        qputenv(name, "");
    else
        qunsetenv(name);
}

bool StatusNotifierHostThere() {
    // Tested before sessionBus() is called, since that call already makes the connection.
    if (!SessionBusNamed())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.interface();
    if (!bus.isConnected() || !names || !names->isServiceRegistered(QString::fromLatin1(WatcherService)))
        return false;
    const QDBusReply<QDBusVariant> reply = bus.call(HostQuestion(), QDBus::Block, BusTimeoutMs);
    return reply.isValid() && reply.value().variant().toBool();
}

TTrayHost& TTrayHost::Instance() {
    if (!TheHost())
        TheHost() = new TTrayHost(true);
    return *TheHost();
}

TTrayHost::TTrayHost(bool followBus) : QObject(QCoreApplication::instance()) {
    if (!followBus || !SessionBusNamed())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString watcher = QString::fromLatin1(WatcherService);
    // Subscribing comes before the first question, so a change that happens while the question is
    // under way still arrives as a signal afterwards.
    m_names = new QDBusServiceWatcher(watcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // A watcher that went, or another that took its name: until
                // it says otherwise, no host.
                ++m_watcher;
                Set(false);
                if (!newOwner.isEmpty())
                    Ask();
            });
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcher, QString::fromLatin1(WatcherPath), watcher, QString::fromLatin1(name), this,
                    SLOT(HostsChanged()));
    m_host = StatusNotifierHostThere();
}

void TTrayHost::HostsChanged() {
    Ask();
}

void TTrayHost::Ask() {
    // With questions 4 and 5 both under way, the answer to 4 finds m_question at 5 and is dropped,
    // whichever arrives first.
    const std::uint32_t question = ++m_question;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(HostQuestion(), BusTimeoutMs),
                                                this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (question != m_question)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        Set(!reply.isError() && reply.value().variant().toBool());
    });
}

void TTrayHost::Pretend(bool statusNotifier) {
    if (!TheHost())
        TheHost() = new TTrayHost(false);
    TTrayHost& host = *TheHost();
    ++host.m_watcher;
    // Makes the answer to any question still under way stale, so it cannot overwrite the pretended
    // state.
    ++host.m_question;
    host.Set(statusNotifier);
}

void TTrayHost::Set(bool host) {
    // A new watcher counts as a change even with the same answer.
    if (host == m_host && m_announced == m_watcher)
        return;
    // Both members are stored before the signal, so a slot that reads StatusNotifier() sees the
    // new state.
    m_host = host;
    m_announced = m_watcher;
    emit Changed();
}

} // namespace platform
