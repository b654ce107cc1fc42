// The connection both MQTT clients run: the pause between attempts, the
// failure texts, and what a turn says of a broker that is not there.
#include "net/mqtt_connection.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "net/test_exporter.h"

using std::chrono::seconds;

TEST(MqttRetryPause, DoublesAfterFailuresInARowAndStartsAgainAfterAConnection) {
    struct Case {
        seconds longest;
        std::vector<bool> wasUp;  // each end in turn
        std::vector<long> pauses;
    } cases[] = {
        {seconds(30), {false, false, false, false, false, false, false}, {1, 2, 4, 8, 16, 30, 30}},
        {seconds(16), {false, false, false, false, false, false}, {1, 2, 4, 8, 16, 16}},
        {seconds(30), {false, false, false, true, false, false}, {1, 2, 4, 1, 1, 2}},
        {seconds(16), {true, true, false}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        MqttRetryPause pause(seconds(1), c.longest);
        std::vector<long> got;
        for (const bool up : c.wasUp) got.push_back(static_cast<long>(pause.After(up).count()));
        EXPECT_EQ(got, c.pauses) << "longest " << c.longest.count();
    }
}

TEST(MqttConnection, TellsATlsFailureAndSaysHowAnAttemptFailed) {
    struct Case {
        MqttResult end;
        bool tls;
        std::string text;
    } cases[] = {
        {{MOSQ_ERR_ERRNO, ECONNREFUSED}, false, "Connection refused"},
        {{MOSQ_ERR_ERRNO, EPROTO}, true, "Protocol error"},
        {{MOSQ_ERR_TLS, 0}, true, mosquitto_strerror(MOSQ_ERR_TLS)},
        {{MOSQ_ERR_TLS_HANDSHAKE, 0}, true, mosquitto_strerror(MOSQ_ERR_TLS_HANDSHAKE)},
        {{MOSQ_ERR_CONN_LOST, EPROTO}, false, mosquitto_strerror(MOSQ_ERR_CONN_LOST)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MqttIsTlsFailure(c.end), c.tls);
        EXPECT_EQ(MqttFailureText(c.end), c.text);
    }
}

// The exporter's log and the hub's "refused" both come from this end: the
// socket's reason must reach the caller, not a bare "connection lost".
TEST(MqttConnection, ATurnOnAPortWithNothingListeningEndsWithTheSocketsReason) {
    const int port = FreePort();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "mqtts" : "mqtt");
        MqttConnection connection;
        std::string error;
        ASSERT_TRUE(connection.Open(nullptr, error)) << error;
        if (tls) {
            ASSERT_EQ(connection.UseTls(""), "");
        }
        MqttResult end = connection.Connect(true, "127.0.0.1", port, 30);
        for (int turn = 0; turn < 100 && end.rc == MOSQ_ERR_SUCCESS; ++turn) {
            end = connection.RunTurn(tls, 1000);
        }
        ASSERT_NE(end.rc, MOSQ_ERR_SUCCESS) << "the connection went on";
        // Not a failed handshake: the exporter keeps trying such a broker.
        EXPECT_FALSE(MqttIsTlsFailure(end)) << MqttFailureText(end);
        if (!tls) {
            EXPECT_EQ(MqttFailureText(end), "Connection refused");
        }
    }
}

TEST(MqttConnection, AStopEndsThePauseAtOnce) {
    MqttConnection connection;
    std::string error;
    ASSERT_TRUE(connection.Open(nullptr, error)) << error;
    EXPECT_FALSE(connection.Stopping());
    connection.Stop();
    EXPECT_TRUE(connection.Stopping());
    EXPECT_FALSE(connection.Pause(seconds(3600)));
}
