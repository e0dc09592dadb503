/* tembril learning from played notes: cells, durations, the first note, the thresholds and the
   parameters, seen through the written table and through playback. */
#include "tembril_fixture.h"

using namespace hostsim;

namespace {

using TembrilRecording = Tembril;

const Cell EMPTY{0, 0, 0, 0};

/* Every cell of the table is empty except the ones listed. */
void expect_only(const Table &table, const std::map<std::pair<int, int>, Cell> &cells)
{
    for (int i = 0; i < 88; i++)
        for (int j = 0; j < 88; j++) {
            auto it = cells.find({i, j});
            EXPECT_EQ(table.at(i, j), it == cells.end() ? EMPTY : it->second) << "cell " << i << " " << j;
        }
}

TEST_F(TembrilRecording, IgnoresNotesUntilRecordAndPrintsItsState)
{
    note(60, 80);
    send("print");
    send("");
    EXPECT_EQ(transcript(), (std::vector<std::string>{
                                "0 t post: record 0 restart 0 maxdiff 50.000000 resttime 2000.000000",
                                "0 t pd_error: tembril: no sequence"}));
    send("record");
    send("set 300");
    send("maxdiff -2.5");
    send("print");
    send("resttime 1e+06");
    send("stoprec");
    send("print");
    EXPECT_EQ(transcript(), (std::vector<std::string>{
                                "0 t post: record 1 restart 0 maxdiff -2.500000 resttime 300.000000",
                                "0 t post: record 0 restart 0 maxdiff -2.500000 resttime 1000000.000000"}));
}

TEST_F(TembrilRecording, RestartIsTruncatedTowardZero)
{
    const std::pair<const char *, const char *> cases[] = {
        {"0.9", "0"}, {"-0.5", "0"}, {"-1.5", "-1"}, {"1", "1"},
        {"1e+10", "2147483647"}, {"-1e+10", "-2147483648"}, {"#nan", "0"}};
    for (const auto &c : cases) {
        send(std::string("restart ") + c.first);
        send("print");
        EXPECT_EQ(transcript(), std::vector<std::string>{std::string("0 t post: record 0 restart ") + c.second +
                                                         " maxdiff 50.000000 resttime 2000.000000"})
            << c.first;
    }
}

TEST_F(TembrilRecording, LearnsATransitionAndPlaysItBack)
{
    send("record");
    advance(100);
    note(60, 80); /* the first note: no cell */
    advance(300);
    note(60, 0); /* its duration: 300 */
    advance(200);
    note(64, 90); /* 60 -> 64 after 500 ms */
    advance(200);
    note(64, 0); /* held 200 ms */
    expect_only(table(), {{{idx(60), idx(64)}, {500, 200, 90, 90}}});
    send("");
    advance(10000);
    std::vector<Played> notes = played();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].ms, 800);
    EXPECT_EQ(notes[0].note, 60);
    EXPECT_EQ(notes[0].velocity, 80);
    EXPECT_EQ(notes[0].duration, 300);
    EXPECT_EQ(notes[1].ms, 1300);
    EXPECT_EQ(notes[1].note, 64);
    EXPECT_EQ(notes[1].velocity, 90);
    EXPECT_EQ(notes[1].duration, 200);
}

TEST_F(TembrilRecording, ListOfNoteAndVelocityOnTheLeftInlet)
{
    send("record");
    advance(10);
    send("60 80");
    advance(100);
    send("64 90");
    advance(50);
    send("64 0");
    expect_only(table(), {{{idx(60), idx(64)}, {100, 50, 90, 90}}});
    send("");
    advance(1000);
    std::vector<Played> notes = played();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, 60);
    EXPECT_EQ(notes[0].velocity, 80);
    EXPECT_EQ(notes[0].duration, 150); /* closed by the note-off of 64 */
    EXPECT_EQ(notes[1].note, 64);
}

TEST_F(TembrilRecording, ChordThresholdAndRestThreshold)
{
    struct Case {
        double gap;
        Cell cell;
    };
    const Case cases[] = {
        {30, {0, 1000, 100, 100}},       /* below maxdiff: a chord */
        {50, {50, 1000, 100, 100}},      /* maxdiff itself is not below it */
        {1999, {1999, 1000, 100, 100}},  /* just below resttime */
        {1999.5, {1999, 1000, 100, 100}}, /* written truncated */
        {2000, EMPTY},                   /* resttime itself links nothing */
    };
    for (const Case &c : cases) {
        send("clear");
        send("record");
        advance(10);
        note(60, 100);
        advance(c.gap);
        note(64, 100);
        EXPECT_EQ(table().at(idx(60), idx(64)), c.cell) << "gap " << c.gap;
    }
}

TEST_F(TembrilRecording, DurationsAreClippedExceptTheFirstNote)
{
    send("record");
    advance(10);
    note(60, 100); /* first note, held 12000 ms */
    advance(100);
    note(64, 100); /* 60 -> 64, held 12000 ms */
    advance(11900);
    note(60, 0);
    advance(100);
    note(64, 0);
    advance(100);
    note(67, 100); /* after a rest: no cell */
    advance(100);
    note(69, 100); /* 67 -> 69, released at once */
    note(69, 0);
    advance(100);
    note(71, 100); /* 69 -> 71, released after 0.25 ms */
    advance(0.25);
    note(71, 0);
    expect_only(table(), {{{idx(60), idx(64)}, {100, 10000, 100, 100}},
                          {{idx(67), idx(69)}, {100, 1, 100, 100}},
                          {{idx(69), idx(71)}, {100, 1, 100, 100}}});
    send("");
    advance(0);
    std::vector<Played> notes = played();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].duration, 12000);
}

TEST_F(TembrilRecording, TheFirstNoteOffOfAnyNoteClosesTheFirstDuration)
{
    send("record");
    advance(10);
    note(60, 100);
    advance(100);
    note(64, 100);
    advance(150);
    note(64, 0); /* closes the first note at 250 ms */
    advance(740);
    note(60, 0); /* changes nothing */
    expect_only(table(), {{{idx(60), idx(64)}, {100, 150, 100, 100}}});
    send("");
    advance(0);
    std::vector<Played> notes = played();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].duration, 250);
}

TEST_F(TembrilRecording, FirstNoteDurationIsMeasuredFromAnyOnsetTimeIncludingZero)
{
    /* The host starts at logical time 0: a patch that records from [loadbang] plays its
       first note then. The first note is never clipped, so a note-off at its own onset
       gives 0. */
    struct Case {
        double onset, held, duration;
    };
    const Case cases[] = {{0, 300, 300}, {0, 0, 0}, {10, 300, 300}, {0, 12000, 12000}};
    for (const Case &c : cases) {
        SCOPED_TRACE("onset " + std::to_string(c.onset) + " held " + std::to_string(c.held));
        reset();
        set_patch_dir(dir);
        t = create("tembril", "", "t");
        ASSERT_TRUE(t);
        ASSERT_EQ(now_ms(), 0);
        send("record");
        advance(c.onset);
        note(60, 100);
        advance(c.held);
        note(60, 0);
        send("");
        advance(0);
        std::vector<Played> notes = played();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].duration, c.duration);
    }
}

TEST_F(TembrilRecording, CellContents)
{
    send("record");
    advance(10);
    note(60, 100);
    advance(100);
    note(64, -20); /* a negative velocity is a note-on */
    advance(100);
    note(64, 30); /* struck again: the pending cell is now 64 -> 64 */
    advance(90);
    note(64, 0);
    advance(3000);
    note(60, 70); /* after a rest */
    advance(40);
    note(62, 100); /* a chord: 60 -> 62 delay 0 */
    advance(3000);
    note(60, 70);
    advance(60);
    note(62, 10); /* re-recorded: the weight is replaced, not added */
    expect_only(table(), {{{idx(60), idx(64)}, {100, 1000, -20, -20}},
                          {{idx(64), idx(64)}, {100, 90, 30, 30}},
                          {{idx(60), idx(62)}, {60, 1000, 10, 10}}});
}

TEST_F(TembrilRecording, StoprecKeepsPendingCellsAndClearEndsRecording)
{
    send("record");
    advance(10);
    note(60, 100);
    advance(100);
    note(64, 100);
    send("stoprec");
    advance(50);
    note(64, 0); /* ignored */
    note(67, 100); /* ignored */
    EXPECT_EQ(table().at(idx(60), idx(64)), (Cell{100, 1000, 100, 100}));
    send("record");
    advance(50);
    note(64, 0); /* the cell still waits for it */
    EXPECT_EQ(table().at(idx(60), idx(64)), (Cell{100, 100, 100, 100}));

    send("clear");
    note(60, 100);
    advance(100);
    note(64, 100);
    expect_only(table(), {});
    send("");
    EXPECT_EQ(transcript(), std::vector<std::string>{"310 t pd_error: tembril: no sequence"});
}

TEST_F(TembrilRecording, NoteNumbersOutsideTheKeyboardAreIgnored)
{
    send("record");
    advance(10);
    for (const char *n : {"20.9", "109", "-1", "1e+10", "-1e+10", "#nan", "#inf", "#-inf"}) {
        hostsim::send(t, 1, "100");
        hostsim::send(t, 0, n);
    }
    send("");
    EXPECT_EQ(transcript(), std::vector<std::string>{"10 t pd_error: tembril: no sequence"});
    note(108.9, 100); /* index 87 */
    advance(100);
    note(21, 50); /* index 0 */
    expect_only(table(), {{{87, 0}, {100, 1000, 50, 50}}});
    send("");
    advance(100);
    std::vector<Played> notes = played();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, 108);
    EXPECT_EQ(notes[1].note, 21);
}

} // namespace
