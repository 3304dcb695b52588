#include "talk/rtpsender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/audiocodecproxy.h"
#include "files/pcmdecoder.h"
#include "listening/soundlevel.h"
#include "listening/tests/testsounds.h"
#include "support/testerror.h"
#include "support/testmicrophone.h"
#include "support/udplistener.h"

namespace AudioHost {

using testing::HasSubstr;

namespace {

constexpr std::size_t HeaderBytes = 12;
constexpr std::size_t MicrophoneFrame = 960;

/// RFC 3550, section 5.1.
struct Rtp {
    explicit Rtp(UdpListener::Packet const& packet)
        : type(packet.at(1) & 0x7F),
          number(static_cast<std::uint16_t>(packet.at(2) << 8 | packet.at(3))),
          stamp(static_cast<std::uint32_t>(packet.at(4)) << 24 |
                static_cast<std::uint32_t>(packet.at(5) << 16 | packet.at(6) << 8 | packet.at(7))),
          payload(packet.begin() + HeaderBytes, packet.end()) {
        EXPECT_EQ(packet[0], 0x80);
    }

    int type;
    std::uint16_t number;
    std::uint32_t stamp;
    UdpListener::Packet payload;
};

/// A code of G.711's mu-law by its definition: eight segments of sixteen steps, each twice as wide as the one
/// before, bits turned.
struct MuLawCode {
    explicit MuLawCode(std::uint8_t code)
        : segment(~code >> 4 & 7),
          magnitude((((~code & 0xF) * 2 + 33) << segment) * 4 - 132),
          value((code & 0x80) != 0 ? magnitude : -magnitude) {}

    int segment;
    int magnitude;
    int value;
};

/// The sound at 8000 Hz, as the codec library has it.
Listening::Samples AtTelephoneRate(Listening::Samples const& sound) {
    Media::AudioCodecProxy codec;
    Listening::Samples result;
    for (auto const& frame : codec.Transcode({MakeMicrophoneFrame(sound, 0, 0)}, Media::MediaCoding_t::RawPcm,
                                             1, 8'000, Kovra::SysTime(0), false)) {
        Kovra::BufferInfo const& data = *frame->GetConstBufferBegin();
        result.resize(data.GetLength() / sizeof(std::int16_t));
        std::memcpy(result.data(), data.GetData(), data.GetLength());
    }
    return result;
}

struct SenderFixture {
    UdpListener listener;
    RtpSender sender;

    explicit SenderFixture(TalkCodec_t codec) : sender(listener.GetAddress(), codec) {}

    /// As the microphone gives it.
    void Send(Listening::Samples const& sound) {
        Listening::SampleView const view(sound);
        for (std::size_t at = 0; at < sound.size(); at += MicrophoneFrame) {
            sender.Send(view.Cut(static_cast<std::int64_t>(at), MicrophoneFrame));
        }
    }

    std::vector<Rtp> Take() const {
        std::vector<Rtp> packets;
        for (UdpListener::Packet const& packet : listener.Take()) {
            packets.emplace_back(packet);
        }
        return packets;
    }
};

void ExpectInOrder(std::vector<Rtp> const& packets, std::uint32_t step) {
    for (std::size_t i = 1; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].number, static_cast<std::uint16_t>(packets[i - 1].number + 1));
        EXPECT_EQ(packets[i].stamp, packets[i - 1].stamp + step) << i;
        EXPECT_EQ(packets[i].type, packets[0].type);
    }
}

ExitCode_t CodeOfAddress(std::string const& address, std::string* sentence = nullptr) {
    return CodeOf([&] { RtpSender const sender(address, TalkCodec_t::Pcmu); }, sentence);
}

} // namespace

TEST(RtpSender_Send, OfEachFrameOfTheMicrophoneMakesAPacketOfItsSamplesByTheLaw) {
    SenderFixture fixture(TalkCodec_t::Pcmu);
    Listening::Samples const sound = Listening::MakeVoice(50 * MicrophoneFrame);
    fixture.Send(sound);
    std::vector<Rtp> const packets = fixture.Take();
    ASSERT_EQ(packets.size(), 50U);
    EXPECT_EQ(packets[0].type, 0);
    ExpectInOrder(packets, 160);
    Listening::Samples const expected = AtTelephoneRate(sound);
    ASSERT_EQ(expected.size(), 8000U);
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 1000);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        MuLawCode const code(packets[i / 160].payload.at(i % 160));
        // Half a step, at a segment's end of the mean of two; and what the coder rounds before, as it takes
        // fourteen bits.
        EXPECT_NEAR(code.value, expected[i], (6 << code.segment) + 4) << i;
    }
    EXPECT_EQ(fixture.sender.CountPackets(), 50U);
    EXPECT_EQ(fixture.sender.CountFailed(), 0U);
}

TEST(RtpSender_Send, KeepsWhatIsShortOfAPacketForTheNextOne) {
    SenderFixture fixture(TalkCodec_t::Pcma);
    fixture.sender.Send(Listening::Samples(MicrophoneFrame - 6));
    EXPECT_TRUE(fixture.Take().empty());
    fixture.sender.Send(Listening::Samples(6));
    std::vector<Rtp> const packets = fixture.Take();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(packets[0].type, 8);
    // Silence by A-law.
    EXPECT_EQ(packets[0].payload, UdpListener::Packet(160, 0xD5));
}

TEST(RtpSender_End, SendsWhatTheFilterHolds) {
    // The filter's delay is 2 ms: the last one is heard behind its frame.
    Listening::Samples sound(MicrophoneFrame);
    std::fill(sound.end() - 48, sound.end(), std::int16_t{16'000});
    for (TalkCodec_t const codec : {TalkCodec_t::Pcmu, TalkCodec_t::Pcma}) {
        SenderFixture fixture(codec);
        fixture.Send(sound);
        fixture.sender.End();
        std::vector<Rtp> const packets = fixture.Take();
        ASSERT_EQ(packets.size(), 2U);
        ExpectInOrder(packets, 160);
        // A-law turns every other bit.
        int const turned = codec == TalkCodec_t::Pcma ? 0x55 : 0xFF;
        auto const isLoud = [turned](std::uint8_t code) { return ((code ^ turned) & 0x70) >= 0x60; };
        EXPECT_EQ(std::count_if(packets[0].payload.begin(), packets[0].payload.end(), isLoud), 0);
        EXPECT_GE(std::count_if(packets[1].payload.begin(), packets[1].payload.end(), isLoud), 6);
    }
}

TEST(RtpSender_End, SendsWhatTheCoderForOpusHoldsAsLoudAsItWas) {
    SenderFixture fixture(TalkCodec_t::Opus);
    // Half a packet at the end, a tenth of the tone.
    Listening::Samples sound(45 * MicrophoneFrame);
    Listening::Samples const tone = Listening::MakeSine(9 * MicrophoneFrame / 2, 1000.0, 8000.0);
    sound.insert(sound.end(), tone.begin(), tone.end());
    fixture.Send(sound);
    EXPECT_EQ(fixture.sender.CountPackets(), 49U);
    fixture.sender.End();
    EXPECT_EQ(fixture.sender.CountPackets(), 50U);
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_OPUS;
    parameters->sample_rate = static_cast<int>(Listening::SoundRateHz);
    av_channel_layout_default(&parameters->ch_layout, 1);
    PcmDecoder decoder(*parameters, {1, static_cast<int>(Listening::SoundRateHz)});
    avcodec_parameters_free(&parameters);
    Listening::Samples heard;
    PacketPointer const packet(av_packet_alloc());
    for (Rtp const& one : fixture.Take()) {
        ASSERT_GE(av_new_packet(packet.get(), static_cast<int>(one.payload.size())), 0);
        std::memcpy(packet->data, one.payload.data(), one.payload.size());
        decoder.Decode(packet.get(), heard);
        av_packet_unref(packet.get());
    }
    EXPECT_NEAR(Listening::SumOfSquares(heard) / Listening::SumOfSquares(sound), 1.0, 0.05);
}

TEST(RtpSender_Send, CutsSoundForAacIntoItsOwnFrames) {
    SenderFixture fixture(TalkCodec_t::Aac);
    fixture.Send(Listening::MakeVoice(64 * MicrophoneFrame));
    // 60 frames of 1024; one is in the coder, and one waits to fill a packet.
    std::vector<Rtp> packets = fixture.Take();
    EXPECT_EQ(packets.size(), 58U);
    fixture.sender.End();
    std::vector<Rtp> const rest = fixture.Take();
    EXPECT_EQ(rest.size(), 3U);
    EXPECT_EQ(fixture.sender.CountPackets(), 61U);
    packets.insert(packets.end(), rest.begin(), rest.end());
    ExpectInOrder(packets, 1024);
    // One access unit in each: two bytes tell the bits of headers.
    for (Rtp const& packet : packets) {
        EXPECT_EQ(packet.payload.at(0) << 8 | packet.payload.at(1), 16);
    }
}

TEST(RtpSender_Send, SendsOpusIn20MilliSeconds) {
    SenderFixture fixture(TalkCodec_t::Opus);
    fixture.Send(Listening::MakeVoice(50 * MicrophoneFrame));
    fixture.sender.End();
    std::vector<Rtp> const packets = fixture.Take();
    EXPECT_GE(packets.size(), 50U);
    EXPECT_EQ(fixture.sender.CountPackets(), packets.size());
    ExpectInOrder(packets, 960);
}

TEST(RtpSender_GetDescription, TellsAddressAndCoding) {
    struct Case {
        TalkCodec_t codec;
        char const* coding;
        char const* words;
    };
    for (Case const& one : {Case{TalkCodec_t::Pcmu, "RTP/AVP 0", "G.711 mu-law, 8000 Hz"},
                            Case{TalkCodec_t::Pcma, "RTP/AVP 8", "G.711 A-law, 8000 Hz"},
                            Case{TalkCodec_t::Aac, "MPEG4-GENERIC/48000/1", "AAC, 48000 Hz"},
                            Case{TalkCodec_t::Opus, "opus/48000/2", "Opus, 48000 Hz"}}) {
        SenderFixture const fixture(one.codec);
        std::string const& description = fixture.sender.GetDescription();
        EXPECT_THAT(description, HasSubstr("c=IN IP4 127.0.0.1\r\n"));
        EXPECT_THAT(description, HasSubstr("m=audio " + std::to_string(fixture.listener.GetPort()) + " "));
        EXPECT_THAT(description, HasSubstr(one.coding));
        EXPECT_EQ(fixture.sender.GetCoding(), one.words);
    }
}

TEST(RtpSender, RefusesWhatIsNoAddress) {
    for (char const* address :
         {"", "rtp", "rtp://", "rtp://host", "rtp://:5000", "rtp://host:0", "rtp://host:65535",
          "rtp://host:x", "rtp://host:5000x", "rtp://host:5000/path", "rtp://host:5000?ttl=1",
          "udp://host:5000", "rtps://host:5000", "song.wav"}) {
        std::string sentence;
        EXPECT_EQ(CodeOfAddress(address, &sentence), ExitCode_t::Usage) << address;
        EXPECT_THAT(sentence, HasSubstr("rtp://HOST:PORT"));
    }
    EXPECT_EQ(CodeOfAddress("rtp://127.0.0.1:65534"), ExitCode_t::Ok);
    EXPECT_EQ(CodeOfAddress("rtp://[::1]:1"), ExitCode_t::Ok);
}

TEST(RtpSender, NeverTellsCredentials) {
    std::string sentence;
    EXPECT_EQ(CodeOfAddress("rtp://user:secret@host:5000", &sentence), ExitCode_t::Usage);
    EXPECT_THAT(sentence, testing::Not(HasSubstr("secret")));
}

TEST(RtpSender, TellsThatThereIsNoSuchHost) {
    std::string sentence;
    EXPECT_EQ(CodeOfAddress("rtp://nowhere.invalid:5000", &sentence), ExitCode_t::NoStream);
    EXPECT_THAT(sentence, HasSubstr("no such host"));
}

} // namespace AudioHost
