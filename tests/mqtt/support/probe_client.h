#pragma once

#include "support/broker.h"

#include <mosquitto.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvora::test {

// A second client that watches the broker as another program would: it
// subscribes to everything and keeps each message, retained or not.
class ProbeClient {
public:
    struct Message {
        std::string Topic;
        std::string Payload;
        bool Retained = false;
    };

    explicit ProbeClient(int port) {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(
            m_mosq, [](mosquitto*, void* self, const mosquitto_message* message) {
                static_cast<ProbeClient*>(self)->Messages.push_back(
                    {message->topic,
                     std::string(static_cast<const char*>(message->payload),
                                 static_cast<std::size_t>(message->payloadlen)),
                     message->retain});
            });
        mosquitto_connect_callback_set(m_mosq, [](mosquitto* mosq, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(mosq, nullptr, "kelvora/#", 1);
                mosquitto_subscribe(mosq, nullptr, "homeassistant/#", 1);
            }
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
            ++static_cast<ProbeClient*>(self)->m_subscribed;
        });
        Connected = mosquitto_connect(m_mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                    WaitUntil([this] { return m_subscribed == 2; }, 5000, Pump());
    }
    ~ProbeClient() {
        mosquitto_disconnect(m_mosq);
        mosquitto_destroy(m_mosq);
    }
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    std::function<void()> Pump() {
        return [this] { mosquitto_loop(m_mosq, 5, 1); };
    }

    void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain);
        mosquitto_loop(m_mosq, 5, 1);
    }

    // The last payload seen on `topic`.
    std::optional<std::string> Last(const std::string& topic) const {
        for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
            if (it->Topic == topic)
                return it->Payload;
        return std::nullopt;
    }
    const Message* LastMessage(const std::string& topic) const {
        for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
            if (it->Topic == topic)
                return &*it;
        return nullptr;
    }
    // Waits (bounded) until `topic` has carried `payload`, from message `from` on.
    bool WaitFor(const std::string& topic, const std::string& payload, std::size_t from = 0,
                 int timeoutMs = 10'000) {
        return WaitUntil(
            [&] {
                for (std::size_t i = from; i < Messages.size(); ++i)
                    if (Messages[i].Topic == topic && Messages[i].Payload == payload)
                        return true;
                return false;
            },
            timeoutMs, Pump());
    }
    // Waits (bounded) until anything arrives on `topic` from message `from` on.
    const Message* WaitForAny(const std::string& topic, std::size_t from = 0,
                              int timeoutMs = 10'000) {
        const Message* found = nullptr;
        WaitUntil(
            [&] {
                for (std::size_t i = from; i < Messages.size(); ++i)
                    if (Messages[i].Topic == topic) {
                        found = &Messages[i];
                        return true;
                    }
                return false;
            },
            timeoutMs, Pump());
        return found;
    }

    bool Connected = false;
    std::vector<Message> Messages;

private:
    mosquitto* m_mosq = nullptr;
    int m_subscribed = 0;
};

} // namespace kelvora::test
