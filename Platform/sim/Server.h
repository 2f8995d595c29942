#pragma once

// Private to the simulation: the world served on the session bus, for
// `simmacd`, and for tests that start other processes against a world of
// their own. One object, "/World", with one method, Call(verb, JSON
// arguments) → JSON answer, and one signal, Notice(JSON), which carries
// workspace and Accessibility notices to the programs. Taps connect to a
// Unix socket of the server's (see TapSocket.h).
//
// Callers are known by what the bus and the kernel say of them (the
// connection's process id, its executable's name), never by what they claim.
// Owned by the main thread; its D-Bus calls arrive there.

#include "sim/World.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <thread>

class QDBusServiceWatcher;

namespace sim {

class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "uk.co.kestovan.simmac.World")

public:
    explicit Server(World& world, QObject* parent = nullptr);
    ~Server() override;

    /// Claims the service name and opens the tap socket; an error text when
    /// either fails.
    std::optional<std::string> start();

    /// The bus name: $SIMMAC_SERVICE, else "uk.co.kestovan.simmac".
    static QString serviceName();
    static QString objectPath() { return QStringLiteral("/World"); }
    static QString interfaceName() { return QStringLiteral("uk.co.kestovan.simmac.World"); }

public Q_SLOTS:
    QString Call(const QString& verb, const QString& arguments);

private:
    void acceptTaps();
    Caller callerOf(pid_t pid);

    World& world_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::map<QString, pid_t> peers_; // bus name → pid
    std::string socketPath_;
    int listener_ = -1;
    std::thread acceptThread_;
};

} // namespace sim
