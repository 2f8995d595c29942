#pragma once

// Private to the simulation: the world served on the session bus, for
// `simmacd`, and for tests that start other processes against a world of
// their own. One object, "/World", with one method, Call(verb, JSON
// arguments) → JSON answer, and one signal, Notice(JSON), which carries
// workspace and Accessibility notices to the programs. Taps connect to a
// Unix socket of the server's (see TapSocket.h).
//
// Besides the world's verbs the server has two of its own for tests that
// watch a program between its steps: "hotkey.hold" {"on": true} keeps every
// later call that switches a symbolic hot key off waiting, unanswered and not
// yet done, until "hotkey.hold" {"on": false}; "hotkey.held" lists the
// arguments of the calls waiting.
//
// Callers are known by what the bus and the kernel say of them (the
// connection's process id, its executable's name), never by what they claim.
// Owned by the main thread; its D-Bus calls arrive there.

#include "sim/World.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <thread>
#include <vector>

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
    void releaseHeldHotKeys();

    struct HeldCall {
        QDBusMessage message;
        Json args;
        Caller caller;
    };

    World& world_;
    QDBusServiceWatcher* watcher_ = nullptr;
    /// Each connection's caller, asked of the bus and the kernel at its
    /// first call: a unique bus name is never given to another connection,
    /// so every later call is answered without a round trip to the bus.
    std::map<QString, Caller> peers_;
    std::string socketPath_;
    int listener_ = -1;
    std::thread acceptThread_;
    bool holdingHotKeysOff_ = false;
    std::vector<HeldCall> heldHotKeys_;
};

} // namespace sim
