#pragma once

#include "mqtt/broker_url.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace kelvora {

// An MQTT client on the Qt event loop: libmosquitto's socket watched by
// socket notifiers (writes only while it has something to send), its
// housekeeping (keepalive pings) on a timer, no thread of its own. A broker
// that cannot be reached or goes away is tried again after 1 s, doubling to
// 60 s; nothing is queued for it meanwhile.
class MqttClient final {
public:
    struct Config {
        BrokerUrl Broker;
        std::string ClientId;
        // Used with Broker.User only; wiped once handed to libmosquitto.
        std::optional<std::string> Password;
        // The last will: published retained by the broker when the
        // connection ends without a goodbye.
        std::string WillTopic;
        std::string WillPayload;
        int KeepAliveSeconds = 30;
    };

    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 60'000;
    // How long a connection may take from the first packet to the broker's answer.
    static constexpr int ConnectTimeoutMs = 10'000;
    // The housekeeping period; pings go out within this of being due.
    static constexpr int HousekeepingMs = 5000;

    explicit MqttClient(Config config);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // The first attempt, at once; later ones follow by themselves.
    void Start();
    // Publishes `topic` = `payload` (retained), says goodbye and sends what
    // it can within `flushMs`; then no more attempts.
    void Stop(const std::string& topic, const std::string& payload, int flushMs = 1000);

    // The broker accepted the connection and it has not been lost since.
    bool Connected() const { return m_connected; }
    // False, and nothing kept, when not connected.
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    bool Subscribe(const std::string& topic, int qos);

    // The broker accepted a connection: subscribe and publish the state.
    std::function<void()> OnConnected;
    // A message on a subscribed topic, from the event loop (never from
    // inside libmosquitto, so the handler may wait in a nested loop).
    std::function<void(const std::string& topic, const std::string& payload, bool retained)>
        OnMessage;

private:
    static void ConnectCallback(mosquitto*, void* self, int rc);
    static void DisconnectCallback(mosquitto*, void* self, int rc);
    static void MessageCallback(mosquitto*, void* self, const mosquitto_message* message);
    static void LogCallback(mosquitto*, void* self, int level, const char* text);

    // TLS checked against the system's certificate authorities.
    void UseSystemAuthorities();
    void Attempt();
    void Connect();
    void ConnectionFailed(const std::string& reason);
    void ScheduleRetry();
    void OnReadable();
    void OnWritable();
    void Housekeeping();
    // Watches the socket libmosquitto has now, for writing only while it
    // wants to write.
    void SyncNotifiers();
    void DropNotifiers();

    Config m_config;
    mosquitto* m_mosq = nullptr;
    QObject m_context;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_housekeeping;
    QTimer m_retry;
    QTimer m_connectTimeout;
    // Throttles writes while a TLS handshake waits for the broker.
    QTimer m_writePause;
    int m_retryMs = FirstRetryMs;
    bool m_connected = false;
    bool m_attempting = false;
    bool m_stopped = false;
    bool m_inLibrary = false;
    // Lets a host lookup still running know the client has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::uint64_t m_lookup = 0;
};

} // namespace kelvora
