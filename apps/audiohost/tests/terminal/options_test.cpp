#include "terminal/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace AudioHost {

TEST(ReadCommandLine, OfPlayWithOneFileHasTheDefaults) {
    CommandLine const line = ReadCommandLine({"play", "a.wav"});
    ASSERT_TRUE(line.play);
    EXPECT_EQ(line.play->files, std::vector<std::string>{"a.wav"});
    EXPECT_EQ(line.play->leadMilliSec, 200);
    EXPECT_FALSE(line.play->volume);
    EXPECT_FALSE(line.play->balance);
    EXPECT_EQ(line.play->seconds, 0.0);
    EXPECT_EQ(line.play->reportPath + line.play->heardPath + line.play->logPath, "");
    EXPECT_TRUE(line.play->tonesHz.empty());
    EXPECT_FALSE(line.play->hasNoise || line.play->isSequence || line.play->isLoop);
    EXPECT_TRUE(line.play->failOn.sound && line.play->failOn.time);
    EXPECT_FALSE(line.play->failOn.level);
    EXPECT_FALSE(line.telling.isQuiet || line.telling.isVerbose || line.telling.isJson);
}

TEST(ReadCommandLine, OfPlayTakesEveryOptionAndSeveralFiles) {
    CommandLine const line =
        ReadCommandLine({"play", "a.wav", "--lead", "120", "b c.mp3", "--volume", "0.5", "--balance", "1",
                         "--seconds", "2.5", "--report", "r.html", "--heard", "h.raw", "--log", "l.txt"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->files, (std::vector<std::string>{"a.wav", "b c.mp3"}));
    EXPECT_EQ(line.play->leadMilliSec, 120);
    EXPECT_EQ(line.play->volume, 0.5F);
    EXPECT_EQ(line.play->balance, 1.0F);
    EXPECT_EQ(line.play->seconds, 2.5);
    EXPECT_EQ(line.play->reportPath, "r.html");
    EXPECT_EQ(line.play->heardPath, "h.raw");
    EXPECT_EQ(line.play->logPath, "l.txt");
}

TEST(ReadCommandLine, OfPlayTakesTestSignalsInPlaceOfFiles) {
    CommandLine const tone = ReadCommandLine({"play", "--tone", "440,660.5"});
    ASSERT_TRUE(tone.play) << tone.text;
    EXPECT_EQ(tone.play->tonesHz, (std::vector<double>{440.0, 660.5}));
    EXPECT_TRUE(tone.play->files.empty());
    CommandLine const noise = ReadCommandLine({"play", "--tone=20", "--tone=20000", "a.wav", "--noise"});
    ASSERT_TRUE(noise.play) << noise.text;
    EXPECT_TRUE(noise.play->hasNoise);
    EXPECT_EQ(noise.play->tonesHz, std::vector<double>{20000.0});
    EXPECT_EQ(noise.play->files, std::vector<std::string>{"a.wav"});
}

TEST(ReadCommandLine, OfPlayTakesFlagsAndStandardInput) {
    CommandLine const line =
        ReadCommandLine({"play", "--then", "-", "--loop", "a.wav", "-q", "--json", "--json"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->files, (std::vector<std::string>{StandardInput, "a.wav"}));
    EXPECT_TRUE(line.play->isSequence && line.play->isLoop);
    EXPECT_TRUE(line.telling.isQuiet && line.telling.isJson);
    EXPECT_FALSE(line.telling.isVerbose);
    EXPECT_TRUE(ReadCommandLine({"meter", "--verbose"}).telling.isVerbose);
}

TEST(ReadCommandLine, FailOnTakesWhatCounts) {
    FailOn const level = ReadCommandLine({"play", "a.wav", "--fail-on", "level,time"}).play->failOn;
    EXPECT_FALSE(level.sound);
    EXPECT_TRUE(level.time && level.level);
    FailOn const nothing = ReadCommandLine({"play", "a.wav", "--fail-on=nothing"}).play->failOn;
    EXPECT_FALSE(nothing.sound || nothing.time || nothing.level);
    EXPECT_FALSE(ReadCommandLine({"record", "a.wav", "--fail-on=nothing"}).record->failOn.sound);
}

TEST(ReadCommandLine, OfTheVersionIsNoError) {
    CommandLine const line = ReadCommandLine({"--version"});
    EXPECT_EQ(line.code, ExitCode_t::Ok);
    EXPECT_TRUE(std::regex_match(line.text, std::regex("audiohost [0-9]+[.][0-9]+[.][0-9]+"))) << line.text;
}

TEST(ReadCommandLine, OfDevicesHasNoOptionsOfItsOwn) {
    CommandLine const line = ReadCommandLine({"devices", "-v", "--json"});
    EXPECT_TRUE(line.devices && line.telling.isVerbose && line.telling.isJson) << line.text;
}

TEST(ReadCommandLine, OfPlayTakesWhatToShowAndKeepOfTheFigures) {
    CommandLine const plain = ReadCommandLine({"play", "a.wav"});
    ASSERT_TRUE(plain.play) << plain.text;
    EXPECT_FALSE(plain.play->isLive);
    EXPECT_EQ(plain.play->tracePath + plain.play->statisticsPath, "");
    CommandLine const full =
        ReadCommandLine({"play", "--live", "a.wav", "--trace", "t.json", "--statistics", "s.json"});
    ASSERT_TRUE(full.play) << full.text;
    EXPECT_TRUE(full.play->isLive);
    EXPECT_EQ(full.play->tracePath, "t.json");
    EXPECT_EQ(full.play->statisticsPath, "s.json");
}

TEST(ReadCommandLine, OfTheDoctorTakesEveryOption) {
    CommandLine const line = ReadCommandLine({"doctor"});
    ASSERT_TRUE(line.doctor) << line.text;
    EXPECT_EQ(line.doctor->seconds, 60.0);
    CommandLine const full =
        ReadCommandLine({"doctor", "--seconds=4", "--report", "p.txt", "--log", "l.txt"});
    ASSERT_TRUE(full.doctor) << full.text;
    EXPECT_EQ(full.doctor->seconds, 4.0);
    EXPECT_EQ(full.doctor->pagePath, "p.txt");
    EXPECT_EQ(full.doctor->logPath, "l.txt");
    EXPECT_EQ(ReadCommandLine({"doctor", "--seconds", "3.9"}).code, ExitCode_t::Usage);
    EXPECT_EQ(ReadCommandLine({"doctor", "--seconds", "3601"}).code, ExitCode_t::Usage);
}

TEST(ReadCommandLine, OfAnOptionGivenTwiceTakesTheLast) {
    CommandLine const line = ReadCommandLine(
        {"play", "--lead", "120", "--report", "default.html", "a.wav", "--report=own.html", "--lead=140"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->leadMilliSec, 140);
    EXPECT_EQ(line.play->reportPath, "own.html");
}

TEST(ReadCommandLine, OfAPathThatBeginsWithASlashIsNoOption) {
    CommandLine const line = ReadCommandLine({"play", "/lead", "/music/a b.wav", "--report", "/tmp/r.html"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->files, (std::vector<std::string>{"/lead", "/music/a b.wav"}));
    EXPECT_EQ(line.play->reportPath, "/tmp/r.html");
}

TEST(ReadCommandLine, TellsStreamsFromFiles) {
    CommandLine const line = ReadCommandLine({"play", "rtsp://host/a", "b.wav", "c.sdp", "--tcp"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->files, std::vector<std::string>{"b.wav"});
    EXPECT_EQ(line.play->streams, (std::vector<std::string>{"rtsp://host/a", "c.sdp"}));
    EXPECT_TRUE(line.play->isTcp);
    EXPECT_TRUE(ReadCommandLine({"play", "http://host/a"}).play);
    EXPECT_EQ(ReadCommandLine({"play", "http://host/a", "--loop"}).code, ExitCode_t::Usage);
    EXPECT_EQ(ReadCommandLine({"play", "http://host/a", "--then"}).code, ExitCode_t::Usage);
}

TEST(ReadCommandLine, HasALeadThatIsAdaptedUnlessItIsTold) {
    EXPECT_TRUE(ReadCommandLine({"play", "rtsp://host/a"}).play->isLeadAdapted);
    EXPECT_FALSE(ReadCommandLine({"play", "rtsp://host/a", "--lead", "200"}).play->isLeadAdapted);
}

TEST(ReadCommandLine, TellsNoPasswordInAComplaint) {
    for (char const* const address :
         {"rtsp://me:secret@host/a", "rtsp://me:it's secret@host/a", "--seconds=rtsp://me:secret@host/a"}) {
        CommandLine const line = ReadCommandLine({"meter", address});
        EXPECT_EQ(line.code, ExitCode_t::Usage);
        EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
    }
}

TEST(ReadCommandLine, OfAFileNamedLikeACommandIsAFile) {
    CommandLine const line = ReadCommandLine({"play", "meter", "record"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->files, (std::vector<std::string>{"meter", "record"}));
}

TEST(ReadCommandLine, LeadStaysWithinItsBounds) {
    EXPECT_TRUE(ReadCommandLine({"play", "a.wav", "--lead", "40"}).play);
    EXPECT_TRUE(ReadCommandLine({"play", "a.wav", "--lead", "2000"}).play);
    EXPECT_EQ(ReadCommandLine({"play", "a.wav", "--lead", "39"}).code, ExitCode_t::Usage);
    EXPECT_EQ(ReadCommandLine({"play", "a.wav", "--lead", "2001"}).code, ExitCode_t::Usage);
}

TEST(ReadCommandLine, OfRecordHasTheDefaultsAndTakesEveryOption) {
    CommandLine const line = ReadCommandLine({"record", "out.wav"});
    ASSERT_TRUE(line.record) << line.text;
    EXPECT_FALSE(line.play || line.meter);
    EXPECT_EQ(line.record->outPath, "out.wav");
    EXPECT_EQ(line.record->seconds, 0.0);
    EXPECT_EQ(line.record->reportPath + line.record->sentPath + line.record->logPath, "");
    CommandLine const full = ReadCommandLine(
        {"record", "--seconds", "2.5", "--report", "r.html", "--sent", "s.wav", "--log", "l.txt", "out.wav"});
    ASSERT_TRUE(full.record) << full.text;
    EXPECT_EQ(full.record->seconds, 2.5);
    EXPECT_EQ(full.record->reportPath, "r.html");
    EXPECT_EQ(full.record->sentPath, "s.wav");
    EXPECT_EQ(full.record->logPath, "l.txt");
}

TEST(ReadCommandLine, OfRecordEndsAtTwelveHours) {
    EXPECT_TRUE(ReadCommandLine({"record", "out.wav", "--seconds", "43200"}).record);
    EXPECT_EQ(ReadCommandLine({"record", "out.wav", "--seconds", "43201"}).code, ExitCode_t::Usage);
}

TEST(ReadCommandLine, OfMeterHasTheDefaultsAndTakesEveryOption) {
    CommandLine const line = ReadCommandLine({"meter"});
    ASSERT_TRUE(line.meter) << line.text;
    EXPECT_FALSE(line.play || line.record);
    EXPECT_EQ(line.meter->seconds, 0.0);
    EXPECT_EQ(line.meter->logPath, "");
    CommandLine const full = ReadCommandLine({"meter", "--seconds", "0.5", "--log", "l.txt"});
    ASSERT_TRUE(full.meter) << full.text;
    EXPECT_EQ(full.meter->seconds, 0.5);
    EXPECT_EQ(full.meter->logPath, "l.txt");
}

TEST(ReadCommandLine, OfTalkHasTheDefaultsAndTakesEveryOption) {
    CommandLine const line = ReadCommandLine({"talk", "rtp://host:5000"});
    ASSERT_TRUE(line.talk) << line.text;
    EXPECT_EQ(line.talk->target.address, "rtp://host:5000");
    EXPECT_EQ(line.talk->target.codec, TalkCodec_t::Pcmu);
    EXPECT_EQ(line.talk->target.sdpPath, "");
    EXPECT_EQ(line.talk->seconds, 0.0);
    CommandLine const full = ReadCommandLine(
        {"talk", "rtp://host:5000", "--codec", "aac", "--sdp", "a.sdp", "--seconds", "2", "--log", "l.txt"});
    ASSERT_TRUE(full.talk) << full.text;
    EXPECT_EQ(full.talk->target.codec, TalkCodec_t::Aac);
    EXPECT_EQ(full.talk->target.sdpPath, "a.sdp");
    EXPECT_EQ(full.talk->seconds, 2.0);
    EXPECT_EQ(full.talk->logPath, "l.txt");
}

TEST(ReadCommandLine, PlaysAndTalks) {
    CommandLine const line =
        ReadCommandLine({"play", "a.sdp", "--talk", "rtp://host:5000", "--codec", "opus", "--sdp", "b.sdp"});
    ASSERT_TRUE(line.play) << line.text;
    EXPECT_EQ(line.play->talk.address, "rtp://host:5000");
    EXPECT_EQ(line.play->talk.codec, TalkCodec_t::Opus);
    EXPECT_EQ(line.play->talk.sdpPath, "b.sdp");
    EXPECT_EQ(ReadCommandLine({"play", "a.wav"}).play->talk.address, "");
}

class ReadCommandLine_Wrong : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReadCommandLine_Wrong, IsAUsageErrorWithASentenceAndAHint) {
    CommandLine const line = ReadCommandLine(GetParam());
    EXPECT_FALSE(line.play || line.record || line.meter || line.talk || line.devices);
    EXPECT_EQ(line.code, ExitCode_t::Usage);
    EXPECT_NE(line.text.find("--help"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Each, ReadCommandLine_Wrong,
    testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"play"}, std::vector<std::string>{"dance"},
        std::vector<std::string>{"play", "a.wav", "--volume", "1.1"},
        std::vector<std::string>{"play", "a.wav", "--volume", "nan"},
        std::vector<std::string>{"play", "a.wav", "--volume", "loud"},
        std::vector<std::string>{"play", "a.wav", "--balance", "-0.1"},
        std::vector<std::string>{"play", "a.wav", "--seconds", "0"},
        std::vector<std::string>{"play", "a.wav", "--seconds", "nan"},
        std::vector<std::string>{"play", "a.wav", "--colour"}, std::vector<std::string>{"play", "--loop"},
        std::vector<std::string>{"play", "--tone", "19.9"},
        std::vector<std::string>{"play", "--tone", "20000.1"},
        std::vector<std::string>{"play", "--tone", "440,,660"},
        std::vector<std::string>{"play", "--tone", ""}, std::vector<std::string>{"play", "a.wav", "--json=1"},
        std::vector<std::string>{"play", "a.wav", "-q", "-v"},
        std::vector<std::string>{"play", "a.wav", "--fail-on", "weather"},
        std::vector<std::string>{"play", "a.wav", "--fail-on", ""},
        std::vector<std::string>{"play", "a.wav", "--fail-on", "nothing,sound"},
        std::vector<std::string>{"record", "a.wav", "--fail-on", "time"},
        std::vector<std::string>{"meter", "--json"}, std::vector<std::string>{"devices", "a.wav"},
        std::vector<std::string>{"play", "a.wav", "--report"}, std::vector<std::string>{"record"},
        std::vector<std::string>{"record", "a.wav", "b.wav"},
        std::vector<std::string>{"record", "a.wav", "--seconds", "0"},
        std::vector<std::string>{"record", "a.wav", "--volume", "1"}, std::vector<std::string>{"talk"},
        std::vector<std::string>{"talk", "rtp://a:1", "--codec", "g729"},
        std::vector<std::string>{"talk", "rtp://a:1", "--codec", ""},
        std::vector<std::string>{"talk", "rtp://a:1", "rtp://a:2"},
        std::vector<std::string>{"play", "a.wav", "--codec", "pcma"},
        std::vector<std::string>{"play", "a.wav", "--sdp", "a.sdp"},
        std::vector<std::string>{"meter", "a.wav"}, std::vector<std::string>{"meter", "--seconds", "nan"},
        std::vector<std::string>{"meter", "record", "a.wav"}));

TEST(ReadCommandLine, HelpTellsTheExitCodesAndIsNoError) {
    for (std::vector<std::string> const& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"play", "--help"},
          std::vector<std::string>{"record", "--help"}, std::vector<std::string>{"meter", "--help"}}) {
        CommandLine const line = ReadCommandLine(arguments);
        EXPECT_FALSE(line.play || line.record || line.meter);
        EXPECT_EQ(line.code, ExitCode_t::Ok);
        EXPECT_NE(line.text.find("130"), std::string::npos);
    }
}

TEST(ReadCommandLine, HelpOfAllHoldsThatOfEachCommand) {
    std::string const all = ReadCommandLine({"--help"}).text;
    for (std::string const command : {"play", "record", "meter", "talk", "devices", "doctor"}) {
        EXPECT_THAT(all, testing::HasSubstr(ReadCommandLine({command, "--help"}).text));
    }
}

TEST(ReadCommandLine, KnowsEveryOptionThatHelpTells) {
    std::size_t told = 0;
    std::regex const form("  (-[a-z], )?(--[a-z-]+)( [^ ]+)?  .*");
    for (std::string const command : {"play", "record", "meter", "talk", "devices", "doctor"}) {
        std::istringstream help(ReadCommandLine({command, "--help"}).text);
        for (std::string line; std::getline(help, line);) {
            std::smatch option;
            if (std::regex_match(line, option, form)) {
                bool const hasValue = option[3].matched;
                // One wants its value, the other none.
                std::string const wrong = option[2].str() + (hasValue ? "" : "=1");
                EXPECT_THAT(ReadCommandLine({command, wrong}).text,
                            testing::HasSubstr(hasValue ? option[2].str() + ": 1 required" : "flag"))
                    << command << " " << wrong;
                ++told;
            }
        }
    }
    EXPECT_EQ(told, 22U + 8U + 4U + 6U + 3U + 6U);
}

} // namespace AudioHost
