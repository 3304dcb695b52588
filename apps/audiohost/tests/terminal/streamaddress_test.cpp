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

TEST(WithoutCredentials, LeavesOutNamesAndPasswordsOfEveryAddress) {
    EXPECT_EQ(WithoutCredentials("rtsp://me:secret@host:554/a"), "rtsp://host:554/a");
    EXPECT_EQ(WithoutCredentials("rtsp://me@host"), "rtsp://host");
    EXPECT_EQ(WithoutCredentials("rtsp://me:p@ss@host/a"), "rtsp://host/a");
    EXPECT_EQ(WithoutCredentials("rtsp://me:p/ss@host/a"), "rtsp://host/a");
    EXPECT_EQ(WithoutCredentials("rtsp://me:12/3?4#5@host/a"), "rtsp://host/a");
    EXPECT_EQ(WithoutCredentials("rtsp://me:p@s/s@host/a b@c"), "rtsp://host/a b@c");
    EXPECT_EQ(WithoutCredentials("--x 'http://a:b@c/d' http://e:f@g"), "--x 'http://c/d' http://g");
}

TEST(WithoutCredentials, LeavesEverythingElseAsItIs) {
    for (char const* const text : {"", "://", "@", "rtsp://host/me@there", "http://host?a@b", "udp://@:5000",
                                   "a@b.wav", "http://", "http://h x@y"}) {
        EXPECT_EQ(WithoutCredentials(text), text);
    }
}

} // namespace AudioHost
