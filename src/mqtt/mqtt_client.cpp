/*
 * Drives a libmosquitto connection from Qt's event loop: socket notifiers trigger the library's
 * read and write steps, and a timer its periodic work. An attempt looks up a host name on a worker
 * thread if needed, then connects; a failure or loss schedules the next attempt after a growing
 * delay. The m_attempting and m_connected flags decide whether the socket is watched, and
 * SyncNotifiers applies that after a step. m_inLibrary marks a library call on the stack, so that
 * steps do not nest. Incoming messages are queued and handled once the library has returned.
 */
#include "mqtt/mqtt_client.h"

#include "mqtt/mqtt_log.h"
#include "mqtt/mqtt_password.h"
#include "mqtt/system_authorities.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <poll.h>

namespace kelvora {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// For MOSQ_ERR_ERRNO the reason is in errno, so this must be called before another call can
// overwrite it.
std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// Tells whether a host needs no name lookup. The in6_addr is large enough for either address
// family, and its contents are not used.
bool NumericAddress(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Marks the span of a libmosquitto call, so that nothing re-enters it.
struct InLibrary {
    // Not for nesting: the destructor clears the flag instead of restoring its former value.
    // Publish, which can run inside a callback, saves and restores it by hand.
    explicit InLibrary(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InLibrary() { m_flag = false; }
    bool& m_flag;
};

} // namespace

MqttClient::MqttClient(Config config) : m_config(std::move(config)) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });

    // The `true` asks for a clean session: the broker forgets subscriptions when the connection
    // ends, so they must be made again from OnConnected. `this` comes back as `self` in the
    // callbacks, so the object must stay at its address.
    m_mosq = mosquitto_new(m_config.ClientId.c_str(), true, this);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!m_config.Broker.User.empty()) {
        mosquitto_username_pw_set(m_mosq, m_config.Broker.User.c_str(),
                                  m_config.Password ? m_config.Password->c_str() : nullptr);
    }
    // libmosquitto keeps its own copy for every reconnect.
    if (m_config.Password)
        WipeSecret(*m_config.Password);
    m_config.Password.reset();
    // The will is part of the connect request, so it has to be set before the first attempt. It
    // goes out with QoS 1 and retained, as the goodbye in Stop does.
    mosquitto_will_set(m_mosq, m_config.WillTopic.c_str(),
                       static_cast<int>(m_config.WillPayload.size()), m_config.WillPayload.data(),
                       1, true);
    if (m_config.Broker.Tls)
        UseSystemAuthorities();
    mosquitto_connect_callback_set(m_mosq, &MqttClient::ConnectCallback);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::DisconnectCallback);
    mosquitto_message_callback_set(m_mosq, &MqttClient::MessageCallback);
    mosquitto_log_callback_set(m_mosq, &MqttClient::LogCallback);

    m_housekeeping.setInterval(HousekeepingMs);
    QObject::connect(&m_housekeeping, &QTimer::timeout, &m_context, [this] { Housekeeping(); });
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, &m_context, [this] { Attempt(); });
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(ConnectTimeoutMs);
    // Runs from Connect until ConnectCallback reports success, so it covers the TCP connection,
    // the TLS handshake and the broker's answer together.
    QObject::connect(&m_connectTimeout, &QTimer::timeout, &m_context, [this] {
        ConnectionFailed("no answer within " + std::to_string(ConnectTimeoutMs / 1000) + " s");
    });
    m_writePause.setSingleShot(true);
    m_writePause.setInterval(20);
    QObject::connect(&m_writePause, &QTimer::timeout, &m_context, [this] { SyncNotifiers(); });
}

void MqttClient::UseSystemAuthorities() {
    // Named, not left to MOSQ_OPT_TLS_USE_OS_CERTS: libmosquitto sets TLS up
    // again for every connection after the first and then insists on a CA
    // file or folder, so with that option alone every reconnect failed with
    // "Invalid function arguments provided".
    const SystemAuthorities authorities = FindSystemAuthorities();
    // Either one is enough for libmosquitto. The last three null arguments mean no client
    // certificate, no key and no password callback.
    if (authorities.File || authorities.Folder) {
        const int rc = mosquitto_tls_set(
            m_mosq, authorities.File ? authorities.File->c_str() : nullptr,
            authorities.Folder ? authorities.Folder->c_str() : nullptr, nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            return;
        qCWarning(MqttLog).noquote()
            << "the system's certificate authorities cannot be used:" << Text(ErrorText(rc));
    } else {
        qCWarning(MqttLog) << "no certificate authorities found where OpenSSL keeps them";
    }
    // Good for the first connection at least.
    mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
}

// Clearing *m_alive makes a lookup result still queued return before it touches this object. The
// notifiers go before mosquitto_destroy, which closes the socket they watch.
MqttClient::~MqttClient() {
    *m_alive = false;
    m_stopped = true;
    DropNotifiers();
    mosquitto_destroy(m_mosq);
}

void MqttClient::Start() {
    m_stopped = false;
    m_housekeeping.start();
    Attempt();
}

void MqttClient::Attempt() {
    if (m_stopped)
        return;
    m_attempting = true;
    const std::string& host = m_config.Broker.Host;
    if (NumericAddress(host)) {
        Connect();
        return;
    }
    // libmosquitto looks the name up on the calling thread; a name server
    // that does not answer would hold the event loop (and the run) for
    // seconds. Look it up on a worker first; an answer there is fresh in
    // the resolver's cache when libmosquitto asks again.
    const std::uint64_t lookup = ++m_lookup;
    // The flag is shared, so it can still be read after the client is gone. Setting it in the
    // destructor and testing it below both belong on the application's thread; the client must
    // therefore be destroyed there.
    std::shared_ptr<bool> alive = m_alive;
    // The worker uses its copy of the host and does not dereference `this`; it merely hands the
    // pointer on.
    QThreadPool::globalInstance()->start([this, host, lookup, alive] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (found != nullptr)
            freeaddrinfo(found);
        const std::string error = rc == 0 ? std::string() : gai_strerror(rc);
        // Posted to the application object, not to m_context, because the client and its m_context
        // may be destroyed while the worker is still looking up.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, lookup, alive, error] {
                // *alive must be tested first, as the other two are members of an object that may
                // be gone. A number differing from m_lookup means that Stop or a newer attempt has
                // overtaken this lookup.
                if (!*alive || lookup != m_lookup || m_stopped)
                    return;
                if (!error.empty())
                    ConnectionFailed("cannot look up the host: " + error);
                else
                    Connect();
            },
            Qt::QueuedConnection);
    });
}

void MqttClient::Connect() {
    // The notifiers belong to the previous socket, which the new connection replaces.
    DropNotifiers();
    int rc = MOSQ_ERR_SUCCESS;
    {
        // The block ends the guard before a failure is handled. Success means just that connecting
        // has begun; the outcome comes through ConnectCallback, DisconnectCallback or the timeout.
        InLibrary guard(m_inLibrary);
        rc = mosquitto_connect_async(m_mosq, m_config.Broker.Host.c_str(), m_config.Broker.Port,
                                     m_config.KeepAliveSeconds);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        ConnectionFailed(ErrorText(rc));
        return;
    }
    m_connectTimeout.start();
    SyncNotifiers();
}

void MqttClient::ConnectionFailed(const std::string& reason) {
    if (m_stopped)
        return;
    m_connectTimeout.stop();
    // Logged before ScheduleRetry, which doubles m_retryMs; afterwards the line would name the
    // wrong delay.
    qCInfo(MqttLog).noquote() << "cannot connect to" << Text(BrokerUrlText(m_config.Broker)) << "-"
                              << Text(reason) << "- next attempt in" << m_retryMs / 1000 << "s";
    ScheduleRetry();
}

// Clearing both flags keeps SyncNotifiers from watching the abandoned socket again. If a retry is
// already pending, it stays as it is, so one failure reported twice does not double the delay
// twice.
void MqttClient::ScheduleRetry() {
    DropNotifiers();
    m_connected = false;
    m_attempting = false;
    if (m_stopped || m_retry.isActive())
        return;
    m_retry.start(m_retryMs);
    // The delay just used is doubled up to LastRetryMs; a successful connection sets it back to
    // FirstRetryMs.
    m_retryMs = std::min(m_retryMs * 2, LastRetryMs);
}

// Sends a last retained message, then disconnects, blocking for about flushMs at most because the
// event loop may not run again. Setting m_stopped first makes DisconnectCallback return without
// scheduling a retry, and raising m_lookup discards a lookup under way.
void MqttClient::Stop(const std::string& topic, const std::string& payload, int flushMs) {
    if (m_stopped)
        return;
    m_stopped = true;
    ++m_lookup;
    m_retry.stop();
    m_connectTimeout.stop();
    m_housekeeping.stop();
    m_writePause.stop();
    if (!m_connected) {
        DropNotifiers();
        return;
    }
    InLibrary guard(m_inLibrary);
    // Must come before the disconnect: after an orderly one the broker discards the will, so this
    // message is what tells subscribers.
    mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, true);
    mosquitto_disconnect(m_mosq);
    m_connected = false;
    // A goodbye that does not get out is no loss: the broker publishes the
    // will, which says the same.
    QElapsedTimer elapsed;
    elapsed.start();
    while (mosquitto_want_write(m_mosq) && elapsed.elapsed() < flushMs) {
        // Waits for no more than the time left: with flushMs at 500 and 200 ms gone, poll gets
        // 300. A negative socket means that the connection is already closed.
        pollfd watch{mosquitto_socket(m_mosq), POLLOUT, 0};
        if (watch.fd < 0 || ::poll(&watch, 1, static_cast<int>(flushMs - elapsed.elapsed())) <= 0)
            break;
        if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
    DropNotifiers();
}

// Does not queue while disconnected: the message is dropped and false returned. True means that
// the library accepted it, not that the broker has it.
bool MqttClient::Publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) {
    if (!m_connected)
        return false;
    int rc = MOSQ_ERR_SUCCESS;
    {
        // OnConnected publishes from inside a library callback, where the flag is already set.
        // Clearing it on return would let another step start within the running one.
        const bool outer = m_inLibrary;
        m_inLibrary = true;
        rc = mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                               payload.data(), qos, retain);
        m_inLibrary = outer;
    }
    // Inside a callback this is left to the step that called the library, which syncs when it is
    // done.
    if (!m_inLibrary)
        SyncNotifiers();
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::Subscribe(const std::string& topic, int qos) {
    if (!m_connected)
        return false;
    return mosquitto_subscribe(m_mosq, nullptr, topic.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttClient::ConnectCallback(mosquitto*, void* self, int rc) {
    auto& client = *static_cast<MqttClient*>(self);
    if (rc != 0) {
        // libmosquitto drops the connection after this; the retry follows.
        qCInfo(MqttLog).noquote() << "the broker at" << Text(BrokerUrlText(client.m_config.Broker))
                                  << "refused the connection:" << mosquitto_connack_string(rc);
        return;
    }
    client.m_connectTimeout.stop();
    // Set before OnConnected is called, because Publish and Subscribe refuse to work while it is
    // false.
    client.m_connected = true;
    client.m_attempting = false;
    client.m_retryMs = FirstRetryMs;
    qCInfo(MqttLog).noquote() << "connected to" << Text(BrokerUrlText(client.m_config.Broker));
    if (client.OnConnected)
        client.OnConnected();
}

// Runs inside a library call, so it does not reconnect on the spot; ScheduleRetry starts a timer
// and the next attempt begins from the event loop.
void MqttClient::DisconnectCallback(mosquitto*, void* self, int rc) {
    auto& client = *static_cast<MqttClient*>(self);
    if (client.m_stopped)
        return;
    // Kept before the flag is cleared, to tell a lost connection from an attempt that did not
    // succeed.
    const bool wasConnected = client.m_connected;
    client.m_connected = false;
    if (wasConnected)
        qCInfo(MqttLog).noquote() << "connection to" << Text(BrokerUrlText(client.m_config.Broker))
                                  << "lost:" << Text(ErrorText(rc)) << "- next attempt in"
                                  << client.m_retryMs / 1000 << "s";
    else
        qCInfo(MqttLog).noquote() << "cannot connect to"
                                  << Text(BrokerUrlText(client.m_config.Broker)) << "-"
                                  << Text(ErrorText(rc)) << "- next attempt in"
                                  << client.m_retryMs / 1000 << "s";
    client.m_connectTimeout.stop();
    client.ScheduleRetry();
}

void MqttClient::MessageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    auto& client = *static_cast<MqttClient*>(self);
    // The message belongs to the library and is valid only during this callback, so topic and
    // payload are copied before being queued.
    std::string topic = message->topic != nullptr ? message->topic : "";
    std::string payload(static_cast<const char*>(message->payload),
                        static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    const bool retained = message->retain;
    // Queued on m_context so that OnMessage runs outside the library and may publish freely. Qt
    // discards the call if m_context is destroyed first, so the captured reference does not
    // outlive the client.
    QMetaObject::invokeMethod(
        &client.m_context,
        [&client, topic = std::move(topic), payload = std::move(payload), retained] {
            // Checked on delivery, since Stop may have run after the message was queued.
            if (client.OnMessage && !client.m_stopped)
                client.OnMessage(topic, payload, retained);
        },
        Qt::QueuedConnection);
}

void MqttClient::LogCallback(mosquitto*, void*, int level, const char* text) {
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        qCDebug(MqttLog).noquote() << "libmosquitto:" << text;
}

// The result of the read is not examined: a lost connection is handled in DisconnectCallback, and
// SyncNotifiers then finds the flags already changed.
void MqttClient::OnReadable() {
    if (m_inLibrary)
        return;
    {
        InLibrary guard(m_inLibrary);
        mosquitto_loop_read(m_mosq, 1);
    }
    SyncNotifiers();
}

void MqttClient::OnWritable() {
    if (m_inLibrary)
        return;
    {
        InLibrary guard(m_inLibrary);
        const int rc = mosquitto_loop_write(m_mosq, 1);
        // A TLS handshake moves on in the read step, whatever the socket is
        // ready for.
        if (rc == MOSQ_ERR_SUCCESS && !m_connected && mosquitto_socket(m_mosq) >= 0)
            mosquitto_loop_read(m_mosq, 1);
    }
    // m_write is tested because a callback during the step may have dropped the notifiers. When
    // the 20 ms pause ends, m_writePause calls SyncNotifiers, which enables writing again if it is
    // still wanted.
    if (!m_connected && mosquitto_want_write(m_mosq) && m_write) {
        // Still waiting for the broker during the handshake: look again
        // shortly instead of spinning on a socket that is always writable.
        m_write->setEnabled(false);
        m_writePause.start();
        return;
    }
    SyncNotifiers();
}

// Keep-alive pings and their timeouts are handled in mosquitto_loop_misc; on a quiet connection,
// socket events alone would not trigger them.
void MqttClient::Housekeeping() {
    if (m_inLibrary || mosquitto_socket(m_mosq) < 0 || !(m_connected || m_attempting))
        return;
    {
        InLibrary guard(m_inLibrary);
        mosquitto_loop_misc(m_mosq);
    }
    SyncNotifiers();
}

// Brings the notifiers in line with the connection's present state; calling it repeatedly does no
// harm. m_read and m_write are created and dropped together, so testing m_read covers both.
void MqttClient::SyncNotifiers() {
    if (m_stopped || (!m_connected && !m_attempting)) {
        DropNotifiers();
        return;
    }
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0) {
        DropNotifiers();
        return;
    }
    // A notifier is bound to one descriptor, so a new socket needs a new pair.
    if (!m_read || m_read->socket() != fd) {
        DropNotifiers();
        m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_read.get(), &QSocketNotifier::activated, &m_context,
                         [this] { OnReadable(); });
        m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // A new notifier starts enabled, and a socket is writable nearly all the time, so it would
        // fire without pause.
        m_write->setEnabled(false);
        QObject::connect(m_write.get(), &QSocketNotifier::activated, &m_context,
                         [this] { OnWritable(); });
    }
    // During the pause the write notifier stays off, or the handshake would spin again.
    if (!m_writePause.isActive())
        m_write->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::DropNotifiers() {
    // A notifier may be the one whose signal is being handled: disable it
    // now, delete it once the event loop is back.
    for (std::unique_ptr<QSocketNotifier>* notifier : {&m_read, &m_write}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            // release() takes the notifier from the unique_ptr, leaving it null for the next sync,
            // and deleteLater() takes over the deletion.
            notifier->release()->deleteLater();
        }
    }
}

} // namespace kelvora
