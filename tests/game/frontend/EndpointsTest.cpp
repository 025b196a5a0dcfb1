/*
 * Checks how a list address splits into host and port, and that the list server and address page
 * settings come from the environment. Both settings are empty until their variables are set and
 * read.
 */
#include "Endpoints.h"
#include "Shared.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvane {
namespace {

TEST(EndpointsTest, ListHostSplitsIntoHostAndPort) {
    struct Case {
        std::string text;
        std::string host;
        uint16_t port;
    } cases[] = {
        {"list.example", "list.example", 1359},
        {"127.0.0.1:4000", "127.0.0.1", 4000},
        {"", "", 1359},
        {"host:0", "", 0},
        {"host:70000", "", 0},
        {"host:12x", "", 0},
    };
    for (const Case& c : cases) {
        // 1359 is the port used when the text names none. A port of zero, one above 65535 or one
        // with trailing letters gives an empty host and port 0.
        const HostAndPort split = SplitHostPort(c.text, 1359);
        EXPECT_EQ(split.host, c.host) << c.text;
        EXPECT_EQ(split.port, c.port) << c.text;
    }
}

TEST(EndpointsTest, InternetFeaturesStayOffUntilTheEnvironmentSetsThem) {
    GameSettings() = clsGameSettings();
    unsetenv("TORVANE_LIST_SERVER");
    unsetenv("TORVANE_ADDRESS_PAGE");
    ReadEndpointEnvironment();
    EXPECT_EQ(GameSettings().InetMainServer, "");
    EXPECT_EQ(GameSettings().PublicAddressPage, "");
    setenv("TORVANE_LIST_SERVER", "127.0.0.1:4000", 1);
    setenv("TORVANE_ADDRESS_PAGE", "http://127.0.0.1/ip-address.php", 1);
    ReadEndpointEnvironment();
    EXPECT_EQ(GameSettings().InetMainServer, "127.0.0.1:4000");
    EXPECT_EQ(GameSettings().PublicAddressPage, "http://127.0.0.1/ip-address.php");
    // Environment and settings are shared by the whole process, so later tests need them cleared.
    unsetenv("TORVANE_LIST_SERVER");
    unsetenv("TORVANE_ADDRESS_PAGE");
    GameSettings() = clsGameSettings();
}

} // namespace
} // namespace torvane
