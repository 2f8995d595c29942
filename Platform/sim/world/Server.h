#pragma once

// Private to the simulation: the world served on the session bus, for
// `simmacd`, and for tests that start other processes against a world of
// their own. One object, "/World", with one method, Call(verb, JSON
// arguments) → JSON answer, and one signal, Notice(JSON), which carries
// workspace and Accessibility notices to the programs. Taps connect to a
// Unix socket of the server's (see TapSocket.h).
//
// A program's threads other than its main one may call the world's verbs
// over a connection of their own to that socket, as a Mac app's thread sends
// an Accessibility message straight to the app it asks: the call and its
// answer pass no bus daemon and no other thread of either process. The
// server's own verbs (`busOnly`) are answered on the bus alone.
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
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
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
    /// The verbs the server answers itself, in order with its other bus
    /// calls; never sent over a thread's own connection.
    static bool busOnly(std::string_view verb);

public Q_SLOTS:
    QString Call(const QString& verb, const QString& arguments);

private:
    void acceptTaps();
    /// Answers the verbs a program's thread sends over its connection, one
    /// at a time, until it closes.
    void serveVerbs(int fd, Caller caller);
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
    /// The open verb connections, each served by a thread of its own that
    /// closes it and leaves this when its program goes.
    std::mutex linesMutex_;
    std::condition_variable linesGone_;
    std::set<int> lines_;
    bool holdingHotKeysOff_ = false;
    std::vector<HeldCall> heldHotKeys_;
};

} // namespace sim
