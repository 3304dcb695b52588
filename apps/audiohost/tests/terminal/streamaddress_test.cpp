#include "terminal/streamaddress.h"

#include <gtest/gtest.h>

namespace AudioHost {

TEST(IsStream, HoldsForAddressesAndDescriptionsAndForNoFile) {
    for (char const* const name : {"rtsp://host/a", "http://host:8000/a.mp3", "udp://@:5000", "svn+x-1.0://h",
                                   "talk.sdp", "a/b.SDP"}) {
        EXPECT_TRUE(IsStream(name)) << name;
    }
    for (char const* const name : {"voice.wav", "a:b.wav", "C:\\a.wav", "c://a.wav", "a b://c", "sdp", ".sdp",
                                   "a.sdp.wav", "-", "", "://a"}) {
        EXPECT_FALSE(IsStream(name)) << name;
    }
}

TEST(WithoutCredentials, LeavesOutNameAndPassword) {
    EXPECT_EQ(WithoutCredentials("rtsp://me:secret@host:554/a"), "rtsp://host:554/a");
    EXPECT_EQ(WithoutCredentials("rtsp://me@host"), "rtsp://host");
    EXPECT_EQ(WithoutCredentials("--talk=rtsp://me:secret@host"), "--talk=rtsp://host");
    for (char const* const password :
         {"p@ss", "p/ss", "12/3?4#5", "p@s/s", "it's", "\"it\"", "two words", "a\tb", "a\nb", "a://b"}) {
        EXPECT_EQ(WithoutCredentials("rtsp://me:" + std::string(password) + "@host/a"), "rtsp://host/a");
    }
    EXPECT_EQ(WithoutCredentials("rtsp://it's me@host/a"), "rtsp://host/a");
}

TEST(TextWithoutCredentials, LeavesOutThoseOfEveryAddress) {
    EXPECT_EQ(TextWithoutCredentials("rtsp://me:p@s/s@host/a b@c"), "rtsp://host/a b@c");
    EXPECT_EQ(TextWithoutCredentials("--x 'http://a:b@c/d' http://e:f@g"), "--x 'http://c/d' http://g");
    EXPECT_EQ(TextWithoutCredentials("http://h x@y"), "http://h x@y");
}

TEST(WithoutCredentials, LeavesEverythingElseAsItIs) {
    for (char const* const text :
         {"", "://", "@", "rtsp://host/me@there", "http://host?a@b", "udp://@:5000", "a@b.wav", "http://"}) {
        EXPECT_EQ(WithoutCredentials(text), text);
        EXPECT_EQ(TextWithoutCredentials(text), text);
    }
}

} // namespace AudioHost
