// Address texts of the transports: partial IPv4 addresses completed from the host's own,
// server names from host names, and IPX address forms.
#include "net/net.h"
#include "net/net_ipx.h"
#include "net/net_udp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the address functions of both transports with tables of texts and expected results, and
// by comparing addresses that differ in one part. A name is resolved into a zeroed NetAddress and
// turned back into text, so one comparison covers both directions. The lookups fill parts left out
// of a name from globals, which the tests set before the first lookup.
std::string Text(NetAddress& address)
{
    return WINS_AddressText(&address);
}

TEST(WinsAddress, PartialAddressesAreCompletedFromTheHostsOwn)
{
    // The first number sits in the high byte: 0xc0, 0xa8, 0x01, 0x07. A partial name replaces
    // numbers from the right, so "10" changes the 7 alone and ".1.10" the last two.
    wins_own_address = 0xc0a80107;  // 192.168.1.7
    net_hostport = 26000;
    const struct {
        const char* text;
        const char* result;  // null: refused
    } cases[] = {
        {"10", "192.168.1.10:26000"},
        {".1.10:27000", "192.168.1.10:27000"},
        {"10.0.0.1", "10.0.0.1:26000"},
        {"127.0.0.1:5", "127.0.0.1:5"},
        {"300", nullptr},
        {"1234", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2", nullptr},
        {"10.", nullptr},
        {"10:", nullptr},
        {"10:70000", nullptr},
        {"10x", nullptr},
        {"10:80a", nullptr},
    };
    for (const auto& c : cases) {
        NetAddress address{};
        const int result = WINS_AddressOfName(c.text, &address);
        if (!c.result) {
            EXPECT_EQ(result, -1) << c.text;
            continue;
        }
        // An assertion ends the test here, since an address that was not resolved has no text
        // worth comparing.
        ASSERT_EQ(result, 0) << c.text;
        EXPECT_EQ(Text(address), c.result) << c.text;
    }
}

TEST(WinsAddress, TextFormsRoundTripAndCompareByHostThenPort)
{
    NetAddress a{}, b{}, c{};
    ASSERT_EQ(WINS_ParseAddress("10.1.2.3:26001", &a), 0);
    EXPECT_EQ(Text(a), "10.1.2.3:26001");
    EXPECT_EQ(WINS_GetPort(&a), 26001);
    // Copying a first makes the port the sole difference, which compares as 1; another host gives
    // -1 even with the same port.
    b = a;
    WINS_SetPort(&b, 26002);
    ASSERT_EQ(WINS_ParseAddress("10.1.2.4:26001", &c), 0);
    EXPECT_EQ(WINS_CompareAddress(&a, &a), 0);
    EXPECT_EQ(WINS_CompareAddress(&a, &b), 1);
    EXPECT_EQ(WINS_CompareAddress(&a, &c), -1);
    EXPECT_EQ(WINS_ParseAddress("10.1.2.300:1", &c), -1);
}

TEST(WinsAddress, ServerNameOfHostName)
{
    const struct {
        const char* host;
        const char* name;
    } cases[] = {
        {"gamebox.example.org", "gamebox"},
        {"192.168.1.7", "192.168.1.7"},
        {"averyveryverylonghostname", "averyveryverylo"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Room for 15 characters and the terminator, which is where the long name is cut. A dotted
        // address stays whole, though a host name ends at its first dot.
        char name[16];
        WINS_ServerNameOfHost(c.host, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.host;
    }
}

TEST(WipxAddress, NamesOfEachLengthResolve)
{
    // Used when the text has no port, as in the first two cases.
    net_hostport = 26000;
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"00a0c9123456", "00000000:00a0c9123456:26000"},
        {"0000beef:00a0c9123456", "0000beef:00a0c9123456:26000"},
        {"0000beef:00a0c9123456:1234", "0000beef:00a0c9123456:1234"},
        {"00a0c912345g", nullptr},
        {"00a0c91234", nullptr},
    };
    for (const auto& c : cases) {
        NetAddress address{};
        const int result = WIPX_AddressOfName(c.text, &address);
        if (!c.result) {
            EXPECT_EQ(result, -1) << c.text;
            continue;
        }
        ASSERT_EQ(result, 0) << c.text;
        EXPECT_STREQ(WIPX_AddressText(&address), c.result) << c.text;
    }
    NetAddress a{}, b{};
    WIPX_AddressOfName("0000beef:00a0c9123456:1", &a);
    WIPX_AddressOfName("00a0c9123456", &b);  // network 0 matches any network
    // The lookup gave b port 26000, so it needs a's port before the two can compare equal.
    WIPX_SetPort(&b, 1);
    EXPECT_EQ(WIPX_CompareAddress(&a, &b), 0);
    WIPX_SetPort(&b, 2);
    EXPECT_EQ(WIPX_CompareAddress(&a, &b), 1);
}

}  // namespace
