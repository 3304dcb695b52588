#include "commands/playsources.h"

#include <gtest/gtest.h>

#include <sstream>

#include "listening/tests/testsounds.h"
#include "support/testerror.h"
#include "support/testfiles.h"

namespace AudioHost {

namespace {

struct PlaySourcesFixture {
    TestFolder folder;
    std::istringstream in;
    PlayOptions options;

    std::string Write(std::string const& name, std::int64_t samples) {
        return folder.Write(name, MakeWav({}, BytesOf(Listening::MakeVoice(samples))));
    }

    std::vector<std::unique_ptr<SoundSource>> Open() { return OpenSources(options, &in); }
    ExitCode_t OpenToError() {
        return CodeOf([this] { Open(); });
    }
};

std::size_t CountFrames(SoundSource& source, std::size_t most = 1000) {
    MediaFrame frame;
    std::size_t count = 0;
    while (count < most && source.ReadFrame(frame)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(OpenSources, OfASignalLastsFiveSecondsUnlessTold) {
    PlaySourcesFixture fixture;
    fixture.options.hasNoise = true;
    EXPECT_EQ(CountFrames(*fixture.Open().at(0)), 250U);
    fixture.options.seconds = 7.0;
    EXPECT_EQ(CountFrames(*fixture.Open().at(0)), 350U);
    fixture.options.seconds = 0.0;
    fixture.options.isLoop = true;
    EXPECT_EQ(fixture.Open().at(0)->GetDurationNanoSec(), 0);
    EXPECT_EQ(CountFrames(*fixture.Open().at(0)), 1000U);
}

TEST(OpenSources, OfALoopHasASessionForEachFileUnlessTheyAreASequence) {
    PlaySourcesFixture fixture;
    fixture.options.files = {fixture.Write("a.wav", 960), fixture.Write("b.wav", 960)};
    fixture.options.isLoop = true;
    EXPECT_EQ(fixture.Open().size(), 2U);
    fixture.options.isSequence = true;
    EXPECT_EQ(fixture.Open().size(), 1U);
}

TEST(OpenSources, OfStandardInputNamedTwiceReadsItOnce) {
    PlaySourcesFixture fixture;
    fixture.in.str(MakeWav({}, BytesOf(Listening::MakeVoice(1920))));
    fixture.options.files = {StandardInput, StandardInput};
    auto const sources = fixture.Open();
    ASSERT_EQ(sources.size(), 2U);
    EXPECT_EQ(CountFrames(*sources[0]), 2U);
    EXPECT_EQ(CountFrames(*sources[1]), 2U);
}

TEST(OpenSources, OfWhatCannotBePlayedIsAnErrorInASequenceToo) {
    PlaySourcesFixture fixture;
    fixture.options.files = {fixture.Write("a.wav", 960), fixture.folder.PathOf("none.wav")};
    fixture.options.isSequence = true;
    fixture.options.isLoop = true;
    EXPECT_EQ(fixture.OpenToError(), ExitCode_t::FileMissing);
    fixture.options.files = {StandardInput};
    EXPECT_EQ(fixture.OpenToError(), ExitCode_t::NotAudio);
    fixture.in.clear();
    fixture.in.str("no sound at all");
    EXPECT_EQ(fixture.OpenToError(), ExitCode_t::NotAudio);
    fixture.in.clear();
    fixture.in.str(MakeWav({}, BytesOf(Listening::Samples(4800, 0))));
    EXPECT_EQ(fixture.OpenToError(), ExitCode_t::NoSound);
}

TEST(OpenStreams, NamesADescriptionByItsFileAndAnAddressWhole) {
    PlayOptions options;
    // No address that can be played, so that nobody is asked.
    options.streams = {"a/none.sdp", "gopher://me:it's@host/live.sdp", "gopher://me:secret@host?x.sdp"};
    auto const streams = OpenStreams(options);
    ASSERT_EQ(streams.size(), 3U);
    EXPECT_EQ(streams[0]->GetName(), "none.sdp");
    EXPECT_EQ(streams[1]->GetName(), "gopher://host/live.sdp");
    EXPECT_EQ(streams[2]->GetName(), "gopher://host?x.sdp");
}

} // namespace AudioHost
