/*
 * Connects a module run to an MQTT broker in both directions. Outwards, a new connection publishes
 * the state from the run's snapshot, and after that the observer callbacks publish each change as
 * it comes. Inwards, a message on the set point topic is checked, handed to the run as a request,
 * and its outcome comes back through SetPointEnded. Discovery depends on facts that may arrive
 * late, so it is tried on connection and again when limits come in.
 */
#include "mqtt/mqtt_bridge.h"

#include "controller/text_conversion.h"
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
    // The same topic and payload as in the destructor, so availability turns to "offline" whether
    // the connection breaks or is closed in order.
    config.WillTopic = topics.Availability;
    config.WillPayload = "offline";
    return config;
}

} // namespace

MqttBridge::MqttBridge(ModuleRun& run, MqttSettings settings)
    : m_run(run), m_settings(std::move(settings)), m_topics(m_settings.Name),
      m_client(ClientConfig(m_settings, m_topics)) {
    // Must come after m_client is built, because ClientConfig copies the password out of
    // m_settings. The client then holds its own copy.
    if (m_settings.Password)
        WipeSecret(*m_settings.Password);
    m_settings.Password.reset();
    m_client.OnConnected = [this] { PublishState(); };
    m_client.OnMessage = [this](const std::string& topic, const std::string& payload,
                                bool retained) { HandleMessage(topic, payload, retained); };
    // Last, so that the run's callbacks find the client and its handlers set up.
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));
}

MqttBridge::~MqttBridge() {
    // Stops the run's callbacks first, so that none of them publishes after the "offline" message.
    m_following.reset();
    m_client.Stop(m_topics.Availability, "offline");
}

void MqttBridge::Start() {
    qCInfo(MqttLog).noquote() << "publishing as" << QString::fromStdString(m_topics.Base) << "to"
                              << QString::fromStdString(BrokerUrlText(m_settings.Broker));
    m_client.Start();
}

void MqttBridge::PublishState() {
    m_client.Subscribe(m_topics.SetPointSet, RequestQos);
    // Makes discovery go out again on this connection even if the model has not changed since the
    // last one.
    m_discoveryPublished = false;
    PublishDiscoveryIfKnown();
    const RunSnapshot& now = m_run.Snapshot();
    // Limits and set point may still be unknown; their topics are then left as they are.
    if (now.Limits)
        Retain(m_topics.Limits, LimitsPayload(now.Limits->Minimum(), now.Limits->Maximum()));
    if (const std::optional<double> setPoint = now.SetPointCelsius())
        Retain(m_topics.SetPoint, DegreesPayload(*setPoint));
    Retain(m_topics.State, LinkStateToken(now.Link));
    Retain(m_topics.Alarm, AlarmsPayload(now.Alarms));
    for (const auto& [topic, payload] : m_kept)
        Retain(topic, payload);
    // Last, so that whoever waits for "online" finds the state already published.
    Retain(m_topics.Availability, "online");
}

void MqttBridge::Keep(const std::string& topic, const std::string& payload) {
    // Stored even while disconnected; PublishState sends it at the next connection.
    m_kept[topic] = payload;
    if (m_client.Connected())
        Retain(topic, payload);
}

void MqttBridge::PublishDiscoveryIfKnown() {
    const RunSnapshot& now = m_run.Snapshot();
    // The messages need both the channel count and the limits. With either missing nothing is
    // sent, and a later call tries again.
    if (now.Channels == 0 || !now.Limits)
        return;
    DiscoveryModel model;
    model.Name = m_settings.Name;
    model.Version = m_settings.Version;
    model.Channels = now.Channels;
    model.HeatCool = now.HeatCool;
    model.Minimum = now.Limits->Minimum();
    model.Maximum = now.Limits->Maximum();
    std::vector<RetainedMessage> messages = DiscoveryMessages(model);
    // Skipping needs both: the flag says discovery went out on this connection, and m_discovery
    // what it said. One differing payload sends the whole set again.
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
    // Without a connection the messages above were dropped, so the flag stays false and the next
    // call does not skip them.
    m_discoveryPublished = m_client.Connected();
}

void MqttBridge::Retain(const std::string& topic, const std::string& payload) {
    // The result is ignored: while disconnected the message is simply dropped.
    m_client.Publish(topic, payload, StateQos, true);
}

void MqttBridge::OnLinkState(LinkState state) {
    Retain(m_topics.State, LinkStateToken(state));
}

void MqttBridge::OnLinkLost(std::int64_t utcMs) {
    // No second time yet: the outage is still open. OnLinkBack replaces this with a payload that
    // holds both times.
    Retain(m_topics.Link, LinkPayload(utcMs, std::nullopt));
}

void MqttBridge::OnLinkBack(std::int64_t utcMs) {
    // Relies on the snapshot still holding the time of the loss when this is called; without it
    // nothing is published.
    if (const std::optional<std::int64_t> lost = m_run.Snapshot().LostSinceUtcMs)
        Retain(m_topics.Link, LinkPayload(*lost, utcMs));
}

void MqttBridge::OnRunEvent(const RunEvent& event) {
    // The engine has settled its alarms before it announces a change.
    if (event.Source == RunEventSource::Alarm)
        Retain(m_topics.Alarm, AlarmsPayload(m_run.Snapshot().Alarms));
}

void MqttBridge::OnReading(const Reading& reading) {
    // Each channel as soon as the exchange has shown it: channel 1 does not
    // wait for channel 2's reply. Not queued while the broker is away: an
    // old reading is no news.
    if (!m_client.Connected() || (reading.Channel != 1 && reading.Channel != 2))
        return;
    // Not retained, so a later subscriber waits for a fresh reading instead of getting an old one.
    if (const std::optional<std::string> payload = TemperaturePayload(reading))
        m_client.Publish(m_topics.Temperature(reading.Channel), *payload, ReadingQos, false);
}

void MqttBridge::OnLimits(const SetPointLimits& limits) {
    Retain(m_topics.Limits, LimitsPayload(limits.Minimum(), limits.Maximum()));
    // The limits are part of the discovery model, so new ones can change its payloads.
    PublishDiscoveryIfKnown();
}

void MqttBridge::OnSetPointSent(const SetPoint& point) {
    Retain(m_topics.SetPoint, DegreesPayload(point.Celsius()));
}

void MqttBridge::SetPointEnded(const std::string& payload, const RequestOutcome& outcome) {
    switch (outcome.Result) {
    case RequestResult::Sent:
        // Success needs no answer here; OnSetPointSent publishes the new value.
        break;
    case RequestResult::Refused:
        PublishError(outcome.Text + ".");
        break;
    case RequestResult::Dropped:
        // Dropped for a later one is what a stream of set points comes to:
        // told on the broker, kept out of the log but for debugging.
        if (outcome.Point)
            PublishError(NotDeliveredSentence(payload));
        else
            PublishError(DroppedSentence(payload, outcome.Text), QtDebugMsg);
        break;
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
    // The stripped line, not the raw payload, is what gets checked, read and quoted in the
    // answers.
    const std::string line(WithoutLineEnd(payload));
    if (const std::optional<std::string> problem = SetPointPayloadProblem(line)) {
        PublishError(*problem);
        return;
    }
    const SetPointInput input = ReadSetPoint(line, ".");
    if (!input.Tenths) {
        PublishError(input.Refusal("'" + line + "'") + ".");
        return;
    }
    // The Set action as from the window.
    m_run.RequestSetPoint(*input.Tenths, m_life.Guard([this, line](const RequestOutcome& outcome) {
        // The line is captured by copy, since the outcome may arrive after HandleMessage has
        // returned.
        SetPointEnded(line, outcome);
    }));
}

void MqttBridge::PublishError(const std::string& sentence, QtMsgType level) {
    if (level == QtDebugMsg)
        qCDebug(MqttLog).noquote()
            << "set point request dropped:" << QString::fromStdString(sentence);
    else
        qCInfo(MqttLog).noquote() << "set point request refused:"
                                  << QString::fromStdString(sentence);
    // Not retained: an error answers one request and should not greet later subscribers.
    m_client.Publish(m_topics.Error, sentence, StateQos, false);
}

} // namespace kelvora
