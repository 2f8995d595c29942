#include "mac/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <QUuid>
#include <QVariantMap>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace mac {
namespace {

// Where the signals travel on the session bus.
const QString path = QStringLiteral("/mac/DistributedNotificationCenter");
const QString interface = QStringLiteral("mac.DistributedNotificationCenter");
const QString member = QStringLiteral("Notification");

QVariantMap toVariants(const dovrane::PlistMap& userInfo) {
    QVariantMap out;
    for (const auto& [key, value] : userInfo) {
        const QString name = QString::fromStdString(key);
        if (const bool* b = value.asBool()) {
            out.insert(name, *b);
        } else if (const std::int64_t* i = value.asInteger()) {
            out.insert(name, static_cast<qlonglong>(*i));
        } else if (const double* r = value.asReal()) {
            out.insert(name, *r);
        } else if (const std::string* s = value.asString()) {
            out.insert(name, QString::fromStdString(*s));
        }
    }
    return out;
}

dovrane::PlistMap fromVariants(const QVariantMap& variants) {
    dovrane::PlistMap out;
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        const QVariant& v = it.value();
        const std::string key = it.key().toStdString();
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            out.insert_or_assign(key, dovrane::PlistValue(v.toBool()));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
            out.insert_or_assign(key,
                                 dovrane::PlistValue(static_cast<std::int64_t>(v.toLongLong())));
            break;
        case QMetaType::Double:
            out.insert_or_assign(key, dovrane::PlistValue(v.toDouble()));
            break;
        case QMetaType::QString:
            out.insert_or_assign(key, dovrane::PlistValue(v.toString().toStdString()));
            break;
        default:
            break; // nothing else is posted; a stranger's odd value is left out
        }
    }
    return out;
}

// Lives on the centre's own thread, where QtDBus hands it the bus's signals.
class Receiver : public QObject {
    Q_OBJECT

public:
    std::function<void(const QDBusMessage&)> onMessage;

public slots:
    void deliver(const QDBusMessage& message) { onMessage(message); }
};

} // namespace

struct DistributedNotificationCenter::Private {
    struct Observer {
        std::optional<std::string> name;
        std::optional<std::string> object;
        Queue* queue = nullptr;
        std::shared_ptr<Handler> handler;
    };

    QDBusConnection bus{QString()};
    Receiver receiver;
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;

    // The handshake of a new centre: a notification without a name, whose
    // object is this token, posted until it comes back.
    std::string token;
    std::condition_variable tokenSeen;
    bool ready = false;

    void deliver(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 4 || args[0].metaType().id() != QMetaType::QString ||
            args[1].metaType().id() != QMetaType::Bool) {
            return;
        }
        Notification notification;
        notification.name = args[0].toString().toStdString();
        if (args[1].toBool()) {
            notification.object = args[2].toString().toStdString();
        }
        if (notification.name.empty()) {
            if (notification.object == token) {
                std::lock_guard lock(mutex);
                ready = true;
                tokenSeen.notify_all();
            }
            return; // a centre's handshake, ours or another process's
        }
        if (args[3].canConvert<QDBusArgument>()) {
            notification.userInfo = fromVariants(qdbus_cast<QVariantMap>(args[3]));
        }
        struct Matched {
            Queue* queue;
            std::weak_ptr<Handler> handler;
        };
        std::vector<Matched> matched;
        {
            std::lock_guard lock(mutex);
            for (const auto& observer : observers) {
                if ((!observer->name || *observer->name == notification.name) &&
                    (!observer->object || observer->object == notification.object)) {
                    matched.push_back({observer->queue, observer->handler});
                }
            }
        }
        for (const auto& [queue, handler] : matched) {
            (queue ? *queue : mainQueue()).async([handler = handler, notification] {
                if (auto h = handler.lock()) {
                    (*h)(notification);
                }
            });
        }
    }
};

// The centre keeps a session-bus connection of its own. The shared
// `QDBusConnection::sessionBus()`, when first made on the main thread, holds
// back every signal until the main event loop turns, then lets newer signals
// overtake the held ones: notifications would arrive out of order.
//
// Signals reach the centre on a thread of its own, so that the handshake
// below can wait for them from any thread, the main one included: the new
// centre posts a notification of its own until it has made the round trip
// through the bus, so that the match rule is in place before anyone posts or
// observes.
DistributedNotificationCenter::DistributedNotificationCenter()
    : d(new Private) {
    assert(QCoreApplication::instance() && "Distributed notifications need the QCoreApplication");
    auto* thread = new QThread; // runs for the whole process
    thread->setObjectName(QStringLiteral("DistributedNotifications"));
    thread->start();
    d->receiver.onMessage = [d = d](const QDBusMessage& message) { d->deliver(message); };
    d->receiver.moveToThread(thread);
    d->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QStringLiteral("mac.DistributedNotificationCenter"));
    if (!d->bus.isConnected()) {
        return;
    }
    d->bus.connect(QString(), path, interface, member, &d->receiver, SLOT(deliver(QDBusMessage)));

    d->token = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::unique_lock lock(d->mutex);
    for (int attempt = 0; attempt < 50 && !d->ready; ++attempt) {
        lock.unlock();
        post("", d->token);
        lock.lock();
        d->tokenSeen.wait_for(lock, std::chrono::milliseconds(100), [&] { return d->ready; });
    }
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // Never destroyed: the bus may deliver until the process ends.
    static auto* const center = new DistributedNotificationCenter;
    return *center;
}

void DistributedNotificationCenter::post(std::string_view name, std::optional<std::string> object,
                                         const dovrane::PlistMap& userInfo) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
           << object.has_value() << QString::fromStdString(object.value_or(std::string()))
           << toVariants(userInfo);
    d->bus.send(signal);
}

Subscription DistributedNotificationCenter::addObserver(std::optional<std::string> name,
                                                        std::optional<std::string> object,
                                                        Queue* queue, Handler handler) {
    auto observer = std::make_shared<Private::Observer>(Private::Observer{
        std::move(name), std::move(object), queue, std::make_shared<Handler>(std::move(handler))});
    {
        std::lock_guard lock(d->mutex);
        d->observers.push_back(observer);
    }
    return Subscription([d = d, weak = std::weak_ptr<Private::Observer>(observer)] {
        std::shared_ptr<Handler> released;
        {
            std::lock_guard lock(d->mutex);
            if (auto o = weak.lock()) {
                released = std::move(o->handler);
                std::erase(d->observers, o);
            }
        }
    });
}

} // namespace mac

#include "DistributedNotificationCenter.moc"
