#include "mqtt/mqtt_bridge.h"

#include "mqtt/mqtt_log.h"
#include "mqtt/mqtt_password.h"
#include "mqtt/set_point_payload.h"
#include "run/run_log.h"

namespace kelvora {

namespace {

// At most once, state included: the whole state goes out again on every
// connection, and a message still unacknowledged when a connection broke
// would be sent again after it, putting old state over new.
constexpr int StateQos = 0;
constexpr int ReadingQos = 0;
// At most once: a set point is never carried out twice.
constexpr int RequestQos = 0;

std::string DroppedSentence(const std::string& payload, const std::string& reason) {
    return "The set point '" + payload + "' was not sent: " + reason + ".";
}

std::string NotDeliveredSentence(const std::string& payload) {
    return "The set point '" + payload +
           "' was not delivered: the module went away while it was being sent; it goes out "
           "when the module is back.";
}

MqttClient::Config ClientConfig(const MqttSettings& settings, const MqttTopics& topics) {
    MqttClient::Config config;
    config.Broker = settings.Broker;
    config.ClientId = "kelvora-" + settings.Name;
    config.Password = settings.Password;
    config.WillTopic = topics.Availability;
    config.WillPayload = "offline";
    return config;
}

} // namespace

MqttBridge::MqttBridge(ModuleRun& run, MqttSettings settings)
    : m_run(run), m_settings(std::move(settings)), m_topics(m_settings.Name),
      m_client(ClientConfig(m_settings, m_topics)), m_link(run.Link()),
      m_lastSent(run.LastSetPoint()) {
    if (m_settings.Password)
        WipeSecret(*m_settings.Password);
    m_settings.Password.reset();
    // Joining a run already under way: what it has told so far.
    if (m_link == LinkState::Running) {
        const ControllerState& state = run.ModuleState();
        m_channels = state.DualChannel ? 2 : 1;
        m_minimum = state.SetPointMin;
        m_maximum = state.SetPointMax;
    }
    m_client.OnConnected = [this] { PublishState(); };
    m_client.OnMessage = [this](const std::string& topic, const std::string& payload,
                                bool retained) { HandleMessage(topic, payload, retained); };
    m_run.Subscribe(*this);
}

MqttBridge::~MqttBridge() {
    m_run.Unsubscribe(*this);
    m_client.Stop(m_topics.Availability, "offline");
}

void MqttBridge::Start() {
    qCInfo(MqttLog).noquote() << "publishing as" << QString::fromStdString(m_topics.Base) << "to"
                              << QString::fromStdString(BrokerUrlText(m_settings.Broker));
    m_client.Start();
}

void MqttBridge::PublishState() {
    m_client.Subscribe(m_topics.SetPointSet, RequestQos);
    m_discoveryPublished = false;
    PublishDiscoveryIfKnown();
    if (m_minimum && m_maximum)
        Retain(m_topics.Limits, LimitsPayload(*m_minimum, *m_maximum));
    if (m_lastSent)
        Retain(m_topics.SetPoint, DegreesPayload(*m_lastSent));
    Retain(m_topics.State, LinkStateToken(m_link));
    Retain(m_topics.Alarm, AlarmsPayload(ActiveAlarms()));
    Retain(m_topics.Availability, "online");
}

void MqttBridge::PublishDiscoveryIfKnown() {
    if (!m_channels || !m_minimum || !m_maximum)
        return;
    DiscoveryModel model;
    model.Name = m_settings.Name;
    model.Version = m_settings.Version;
    model.Channels = *m_channels;
    model.HeatCool = m_run.ModuleState().HeatCool != 0;
    model.Minimum = *m_minimum;
    model.Maximum = *m_maximum;
    std::vector<RetainedMessage> messages = DiscoveryMessages(model);
    if (m_discoveryPublished && m_discovery) {
        bool same = m_discovery->size() == messages.size();
        for (std::size_t i = 0; same && i < messages.size(); ++i)
            same = (*m_discovery)[i].Payload == messages[i].Payload;
        if (same)
            return;
    }
    // The mode first: Home Assistant reads it as soon as the climate exists.
    Retain(m_topics.Mode, ModePayload(model.HeatCool));
    for (const RetainedMessage& message : messages)
        Retain(message.Topic, message.Payload);
    m_discovery = std::move(messages);
    m_discoveryPublished = m_client.Connected();
}

void MqttBridge::Retain(const std::string& topic, const std::string& payload) {
    m_client.Publish(topic, payload, StateQos, true);
}

void MqttBridge::OnLinkState(LinkState state) {
    m_link = state;
    Retain(m_topics.State, LinkStateToken(state));
}

void MqttBridge::OnRunEvent(const RunEvent& event) {
    // The engine has settled its alarms before it announces a change.
    if (event.Source == RunEventSource::Alarm)
        Retain(m_topics.Alarm, AlarmsPayload(ActiveAlarms()));
}

void MqttBridge::OnChannels(int count) {
    m_channels = count;
}

void MqttBridge::OnReading(const Reading& reading) {
    // Each channel as soon as the exchange has shown it: channel 1 does not
    // wait for channel 2's reply. Not queued while the broker is away: an
    // old reading is no news.
    if (!m_client.Connected() || (reading.Channel != 1 && reading.Channel != 2))
        return;
    if (const std::optional<std::string> payload = TemperaturePayload(reading))
        m_client.Publish(m_topics.Temperature(reading.Channel), *payload, ReadingQos, false);
}

void MqttBridge::OnLimits(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    Retain(m_topics.Limits, LimitsPayload(minimum, maximum));
    PublishDiscoveryIfKnown();
}

void MqttBridge::OnSetPointDone(const SetPoint& point, bool delivered) {
    if (delivered) {
        m_lastSent = point.Value;
        Retain(m_topics.SetPoint, DegreesPayload(point.Value));
    }
    if (point.Ticket == 0)
        return;
    if (const auto request = m_requests.find(point.Ticket); request != m_requests.end()) {
        if (!delivered)
            PublishError(NotDeliveredSentence(request->second));
        m_requests.erase(request);
    } else if (m_requestDepth > 0) {
        m_early[point.Ticket] = {false, delivered, {}};
    }
}

void MqttBridge::OnSetPointDropped(std::uint64_t ticket, const std::string& reason) {
    if (const auto request = m_requests.find(ticket); request != m_requests.end()) {
        // Dropped for a later one is what a stream of set points comes to:
        // told on the broker, kept out of the log but for debugging.
        PublishError(DroppedSentence(request->second, reason), QtDebugMsg);
        m_requests.erase(request);
    } else if (m_requestDepth > 0) {
        m_early[ticket] = {true, false, reason};
    }
}

void MqttBridge::HandleMessage(const std::string& topic, const std::string& payload,
                               bool retained) {
    if (topic != m_topics.SetPointSet)
        return;
    if (retained) {
        PublishError("A retained set point was ignored: publish set points without the retain "
                     "flag, so that none is carried out again on a later connection.");
        return;
    }
    const std::string_view line = WithoutLineEnd(payload);
    if (const std::optional<std::string> problem = SetPointPayloadProblem(line)) {
        PublishError(*problem);
        return;
    }
    RequestSetPoint(std::string(line));
}

void MqttBridge::RequestSetPoint(const std::string& payload) {
    // The Set action may run to its end (and so tell how it ended) before
    // the ticket comes back, and its pause lets later requests in meanwhile.
    ++m_requestDepth;
    const ModuleRun::Answer answer = m_run.RequestSetPoint(payload, ".");
    --m_requestDepth;
    if (!answer.Accepted) {
        PublishError(answer.Error + ".");
    } else if (const auto early = m_early.find(answer.Ticket); early != m_early.end()) {
        if (early->second.Dropped)
            PublishError(DroppedSentence(payload, early->second.Reason), QtDebugMsg);
        else if (!early->second.Delivered)
            PublishError(NotDeliveredSentence(payload));
        m_early.erase(early);
    } else {
        m_requests[answer.Ticket] = payload;
    }
    // Outcomes of requests made by others.
    if (m_requestDepth == 0)
        m_early.clear();
}

void MqttBridge::PublishError(const std::string& sentence, QtMsgType level) {
    if (level == QtDebugMsg)
        qCDebug(MqttLog).noquote()
            << "set point request dropped:" << QString::fromStdString(sentence);
    else
        qCInfo(MqttLog).noquote() << "set point request refused:"
                                  << QString::fromStdString(sentence);
    m_client.Publish(m_topics.Error, sentence, StateQos, false);
}

} // namespace kelvora
