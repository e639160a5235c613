// The browse and the form through the test display, on a people file in a temporary folder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "platform/classes/settings_manager.h"
#include "platform/display/keys.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/program.h"
#include "platform/runtime/testing/log_capture.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/store/sqlite_driver.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/people_record.h"
#include "roster/roster_windows.h"
#include "roster/testing/people_test_support.h"
#include "roster/testing/rostera_on_test_display.h"

namespace {

using roster::testing::kBrowse;
using roster::testing::kForm;

struct Person {
    int id;
    std::string first, last, gender;
};

// A second station: its own connection to the same file.
class OtherStation {
public:
    OtherStation() : m_file(roster::PeopleLayout()) {
        m_file.SetName("people");
        if (m_file.Open(store::Access::ReadWrite) != store::Result::Ok) {
            m_file.Create();
        }
    }
    void Add(const Person& p) {
        roster::PeopleRecord r = record(p);
        ASSERT_EQ(m_file.Add(&r), store::Result::Ok);
    }
    void Change(const Person& p) {
        roster::PeopleRecord r;
        ASSERT_EQ(m_file.Get(p.id, &r), store::Result::Ok);
        r = record(p);
        ASSERT_EQ(m_file.Update(&r), store::Result::Ok);
    }
    void Remove(int id) {
        roster::PeopleRecord r;
        ASSERT_EQ(m_file.Get(id, &r), store::Result::Ok);
        ASSERT_EQ(m_file.Delete(&r), store::Result::Ok);
    }
    std::optional<Person> Find(int id) {
        roster::PeopleRecord r;
        if (m_file.Get(id, &r) != store::Result::Ok) {
            return std::nullopt;
        }
        return Person{r.ID, roster::FirstName(r), roster::LastName(r), roster::Gender(r)};
    }
    int Count() {
        std::vector<store::Row> rows;
        m_file.ReadPage(roster::KeyId, store::PageFrom::First, {}, 1000, rows);
        return static_cast<int>(rows.size());
    }

private:
    static roster::PeopleRecord record(const Person& p) {
        roster::PeopleRecord r;
        roster::Clear(r);
        r.ID = p.id;
        roster::SetFirstName(r, p.first);
        roster::SetLastName(r, p.last);
        roster::SetGender(r, p.gender);
        return r;
    }
    store::SqliteDriver m_file;
};

class RosterWindows : public ::testing::Test {
protected:
    void SetUp() override {
        classes::GlobalSettings().Init(".\\Rostera.INI", classes::SettingsKind::SettingsFile);
    }
    void TearDown() override {
        if (m_driver.IsOpen(kBrowse)) {
            m_driver.Close(kBrowse);
        }
    }

    void startMain() {
        roster::testing::StartMain(m_driver, m_env);
        ASSERT_TRUE(m_driver.IsOpen(kBrowse));
    }
    std::vector<std::string> column(int c) { return roster::testing::BrowseColumn(m_driver, c); }
    std::string highlighted(int c) {
        const int row = m_driver.ListSelection(kBrowse);
        const auto rows = m_driver.ListRows(kBrowse);
        return row < 0 ? std::string()
                       : rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(c));
    }
    // Types "Mine" as the highlighted person's last name while another station does `meanwhile`,
    // and saves: the caption of the one box that says what came of it.
    std::string saveMineAfter(const std::function<void()>& meanwhile) {
        m_driver.Press(kBrowse, "?CHANGE:4");
        m_driver.Type(kForm, "?PEO:LASTNAME", "Mine");
        meanwhile();
        m_driver.Press(kForm, "?OK");
        const auto pending = m_driver.PendingMessages();
        return pending.size() == 1 ? pending[0].caption
                                   : std::to_string(pending.size()) + " boxes waiting";
    }
    void seed(const std::vector<Person>& people) {
        OtherStation other;
        for (const Person& p : people) {
            other.Add(p);
        }
    }

    roster::testing::TempCurrentDir m_folder;  // made first, removed after the driver has ended
    disp::TestDisplay m_display;
    // The people windows show no date or time; the locator times the keys typed in the list.
    rt::FixedClock m_clock{76818, 0};
    const disp::Environment m_env{m_display, m_clock};
    disp::TestDriver m_driver{m_display};
};

TEST_F(RosterWindows, EmptyFileInsertThenCancelLeavesNothing) {
    startMain();
    EXPECT_TRUE(std::filesystem::exists("people.db"));
    EXPECT_TRUE(m_driver.ListRows(kBrowse).empty());
    EXPECT_FALSE(m_driver.Enabled(kBrowse, "?CHANGE:4"));
    EXPECT_FALSE(m_driver.Enabled(kBrowse, "?DELETE:4"));
    EXPECT_FALSE(m_driver.Enabled(kBrowse, "?VIEW:3"));
    EXPECT_TRUE(m_driver.Enabled(kBrowse, "?INSERT:4"));
    EXPECT_FALSE(m_driver.Visible(kBrowse, "?SELECT:2"));

    m_driver.Press(kBrowse, "?INSERT:4");
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Caption(kForm), "Record Will Be Added");
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "1") << "the identifier shows from the start";
    m_driver.Press(kForm, "?CANCEL");
    EXPECT_TRUE(m_driver.PendingMessages().empty()) << "nothing typed, nothing asked";
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Count(), 0) << "the reserved record is removed";
    EXPECT_TRUE(m_driver.ListRows(kBrowse).empty());
}

TEST_F(RosterWindows, InsertChangeViewDelete) {
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Ann");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Smith");
    m_driver.Type(kForm, "?PEO:GENDER", "F");
    m_driver.Press(kForm, "?OK");
    ASSERT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(column(2), std::vector<std::string>{"Smith"});
    EXPECT_TRUE(m_driver.Enabled(kBrowse, "?CHANGE:4"));

    // Change with nothing changed writes nothing and completes.
    m_driver.Press(kBrowse, "?CHANGE:4");
    EXPECT_EQ(m_driver.Caption(kForm), "Record Will Be Changed");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));

    m_driver.Press(kBrowse, "?CHANGE:4");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Smythe");
    m_driver.Press(kForm, "?OK");
    EXPECT_EQ(OtherStation().Find(1)->last, "Smythe");
    EXPECT_EQ(column(2), std::vector<std::string>{"Smythe"});

    // View: read-only, and both OK and Cancel just close.
    m_driver.Key(kBrowse, disp::kShiftEnter);
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Caption(kForm), "View Record");
    EXPECT_TRUE(m_driver.ReadOnly(kForm, "?PEO:FIRSTNAME"));
    EXPECT_TRUE(m_driver.ReadOnly(kForm, "?PEO:GENDER"));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "1");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));

    // Delete: No keeps the person, Yes removes it, and the buttons follow the empty list.
    m_driver.Press(kBrowse, "?DELETE:4");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Confirm Delete");
    m_driver.Answer(rt::ButtonNo);
    EXPECT_FALSE(m_driver.IsOpen(kForm)) << "a delete never shows the form";
    EXPECT_TRUE(OtherStation().Find(1).has_value());
    m_driver.Key(kBrowse, disp::kKeyDelete);
    m_driver.Answer(rt::ButtonYes);
    EXPECT_FALSE(OtherStation().Find(1).has_value());
    EXPECT_TRUE(m_driver.ListRows(kBrowse).empty());
    EXPECT_FALSE(m_driver.Enabled(kBrowse, "?CHANGE:4"));
}

TEST_F(RosterWindows, CancelAsksOnceSomethingWasTyped) {
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Bo");
    m_driver.Press(kForm, "?CANCEL");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Changes will be lost!");
    EXPECT_EQ(m_driver.PendingMessages()[0].text, "Are you sure you want to cancel?");
    m_driver.Answer(rt::ButtonNo);
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Focus(kForm), "?PEO:FIRSTNAME") << "back on the first field";
    m_driver.Close(kForm);
    m_driver.Answer(rt::ButtonYes);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Count(), 0);
}

// What is in a field counts before a close request or OK is handled, left or not; a field takes
// only what its bytes hold.
TEST_F(RosterWindows, TypingNotYetLeftCountsAndFieldsTakeOnlyTheirBytes) {
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Ada");
    m_driver.Close(kForm);  // the title bar's button: the field is never left
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].text, "Are you sure you want to cancel?");
    m_driver.Answer(rt::ButtonNo);
    ASSERT_TRUE(m_driver.IsOpen(kForm));

    m_driver.Type(kForm, "?PEO:LASTNAME", "Lovelace");
    m_driver.Type(kForm, "?PEO:GENDER", "\xC3\xA9");  // two bytes in a field of one
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:GENDER"), "");
    m_driver.Type(kForm, "?PEO:GENDER", "FM");
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:GENDER"), "F");
    m_driver.Invoke(kForm, "?OK");  // straight after typing, as an assistive tool presses it
    ASSERT_FALSE(m_driver.IsOpen(kForm));
    const std::optional<Person> saved = OtherStation().Find(1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->first, "Ada");
    EXPECT_EQ(saved->last, "Lovelace");
    EXPECT_EQ(saved->gender, "F");

    // A change typed and closed at once asks too.
    m_driver.Press(kBrowse, "?CHANGE:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Augusta");
    m_driver.Close(kForm);
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    m_driver.Answer(rt::ButtonYes);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Find(1)->first, "Ada");
}

TEST_F(RosterWindows, CtrlHRecallsThePreviousLastName) {
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Okafor");
    m_driver.Press(kForm, "?OK");
    m_driver.Press(kBrowse, "?INSERT:4");
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "2");
    m_driver.Type(kForm, "?PEO:LASTNAME", "");
    m_driver.Key(kForm, disp::kCtrlH);
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Okafor");
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:FIRSTNAME"), "") << "other fields are not touched";
    m_driver.Press(kForm, "?OK");
    EXPECT_EQ(OtherStation().Find(2)->last, "Okafor");
}

TEST_F(RosterWindows, TabsKeepTheHighlightedPersonAndLocatorsFollowTheOrder) {
    seed({{1, "Zoe", "Young", "F"},
          {2, "Sam", "smith", "M"},
          {3, "Al", "Adams", "M"},
          {4, "Sue", "Stone", "F"},
          {5, "Ed", "Brown", "M"}});
    startMain();
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    m_driver.SelectRow(kBrowse, 3);
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    EXPECT_EQ(column(2), (std::vector<std::string>{"Adams", "Brown", "smith", "Stone", "Young"}))
        << "last names in alphabetical order, case ignored";
    EXPECT_EQ(highlighted(2), "Stone");

    // Under the last-name order: s goes to the first name at or after S, then steps on.
    m_driver.SelectRow(kBrowse, 0);
    m_driver.TypeInList(kBrowse, "s");
    EXPECT_EQ(highlighted(2), "smith");
    m_driver.TypeInList(kBrowse, "S");
    EXPECT_EQ(highlighted(2), "Stone");
    m_driver.TypeInList(kBrowse, "s");
    EXPECT_EQ(highlighted(2), "smith") << "past the last S the locator starts over at S";

    m_driver.SetTab(kBrowse, "?CURRENTTAB", 0);
    m_driver.SelectRow(kBrowse, 0);
    m_driver.TypeInList(kBrowse, "4");
    EXPECT_EQ(highlighted(0), "4");
}

// Names of six alphabets' letters, and two beyond the Latin one, each with a leading letter of
// its own under the file's (root) collation, put in by identifier in no order.
TEST_F(RosterWindows, EveryAlphabetSortsLocatesAndScrollsInTheReadersOrder) {
    struct Name {
        const char* last;
        const char* typed;  // its first letter as a user types it
    };
    const Name alphabetical[] = {
        {"Álvarez", "á"}, {"Bäcker", "b"},    {"Çelik", "ç"},  {"Dąbrowski", "d"},
        {"Éluard", "é"},  {"Fernández", "F"}, {"Gökçe", "g"},  {"Hägg", "h"},
        {"İnce", "i"},    {"Jönsson", "j"},   {"Kılıç", "k"},  {"Łukasiewicz", "ł"},
        {"Müller", "m"},  {"Núñez", "ñ"},     {"Öberg", "ö"},  {"Pérez", "p"},
        {"Quéré", "q"},   {"Régnier", "r"},   {"Straße", "s"}, {"Thiébaut", "t"},
        {"Ünal", "ü"},    {"Vázquez", "v"},   {"Wójcik", "w"}, {"Yıldız", "y"},
        {"Żak", "ż"},     {"Παπαδάκης", "π"}, {"Иванов", "и"},
    };
    const int n = static_cast<int>(std::size(alphabetical));
    std::vector<Person> people;
    for (int i = 0; i < n; ++i) {
        const int id = (i * 7) % n + 1;  // identifiers in another order than the names
        people.push_back({id, "P", alphabetical[i].last, "X"});
    }
    seed(people);
    startMain();
    m_driver.SetListPageRows(kBrowse, n + 5);
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);

    std::vector<std::string> expected;
    for (const Name& name : alphabetical) {
        expected.push_back(name.last);
    }
    ASSERT_EQ(column(2), expected) << "each name among its letters";

    // The locator: each typed first letter lands on its name, from the top of the list.
    for (const Name& name : alphabetical) {
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
        m_driver.TypeInList(kBrowse, name.typed);
        EXPECT_EQ(highlighted(2), name.last) << "typed " << name.typed;
    }
    struct Typed {
        const char* typed;
        const char* lands;
    };
    const Typed more[] = {
        {"o", "Öberg"},     {"l", "Łukasiewicz"}, {"I", "İnce"},    {"ı", "Jönsson"},
        {"stra", "Straße"}, {"strass", "Straße"}, {"mü", "Müller"}, {"α", "Παπαδάκης"},
        {"ω", "Иванов"},    {"Ж", "Иванов"},      {"z", "Żak"},
    };
    for (const Typed& t : more) {
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
        m_driver.TypeInList(kBrowse, t.typed);
        EXPECT_EQ(highlighted(2), t.lands) << "typed " << t.typed;
    }

    // The thumb grows with the order, from the top to the bottom; dragging it to a row's
    // position goes to that row.
    std::vector<int> thumbs;
    for (int row = 0; row < n; ++row) {
        m_driver.SelectRow(kBrowse, row);
        thumbs.push_back(m_driver.ScrollThumb(kBrowse));
    }
    EXPECT_EQ(thumbs.front(), 0);
    EXPECT_EQ(thumbs.back(), 100);
    for (int row = 1; row < n; ++row) {
        EXPECT_GT(thumbs[static_cast<std::size_t>(row)], thumbs[static_cast<std::size_t>(row - 1)])
            << expected[static_cast<std::size_t>(row)];
    }
    for (int row = 0; row < n; ++row) {
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollDrag,
                        thumbs[static_cast<std::size_t>(row)]);
        EXPECT_EQ(highlighted(2), expected[static_cast<std::size_t>(row)])
            << "dragged to " << thumbs[static_cast<std::size_t>(row)];
    }
}

// The last-name thumb goes by rank: a drag to x % lands near x % of the list whatever the
// scripts, where the key bytes of the scripts would crowd most of the track onto one of them.
TEST_F(RosterWindows, TheThumbGoesByRankInEveryScript) {
    const char* stems[] = {"Gallo", "Wagner", "Παππάς", "Иванов", "כהן", "حداد", "佐藤", "中村"};
    const int perStem[] = {50, 50, 300, 300, 300, 300, 600, 1100};
    std::vector<Person> people;
    std::vector<std::string> names;
    for (std::size_t s = 0; s < std::size(stems); ++s) {
        for (int i = 0; i < perStem[s]; ++i) {
            names.push_back(stems[s] + std::to_string(10000 + i));
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Identifiers in another order than the names.
        const int id = static_cast<int>((i * 7919) % names.size()) + 1;
        people.push_back({id, "P", names[i], "X"});
    }
    seed(people);
    // The rank of each name in the file's own order.
    std::map<std::string, int> rank;
    {
        store::SqliteDriver file(roster::PeopleLayout());
        file.SetName("people");
        ASSERT_EQ(file.Open(store::Access::ReadOnly), store::Result::Ok);
        std::vector<store::Row> rows;
        ASSERT_EQ(file.ReadPage(roster::KeyLastName, store::PageFrom::First, {}, 100000, rows),
                  store::Result::Ok);
        for (const store::Row& row : rows) {
            roster::PeopleRecord r;
            std::memcpy(&r, row.record.data(), sizeof r);
            rank[roster::LastName(r)] = static_cast<int>(rank.size());
        }
    }
    const int n = static_cast<int>(names.size());
    ASSERT_EQ(static_cast<int>(rank.size()), n);
    startMain();
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    for (int x : {3, 10, 25, 40, 50, 60, 75, 90, 97}) {
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollDrag, x);
        const int at = rank.at(highlighted(2));
        EXPECT_NEAR(at * 100.0 / n, x, 6.0)
            << "dragged to " << x << " % landed on " << highlighted(2);
        EXPECT_EQ(m_driver.ScrollThumb(kBrowse), x) << "the thumb stays where it was let go";
    }
}

// Typing the same letter steps through every name that begins with it, whatever its accents.
TEST_F(RosterWindows, LocatorStepsThroughALetterWhateverItsAccents) {
    seed({{1, "A", "Ørsted", "X"},
          {2, "B", "Nilsson", "X"},
          {3, "C", "oberg", "X"},
          {4, "D", "Öberg", "X"},
          {5, "E", "Olsen", "X"},
          {6, "F", "Pérez", "X"}});
    startMain();
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    ASSERT_EQ(column(2),
              (std::vector<std::string>{"Nilsson", "oberg", "Öberg", "Olsen", "Ørsted", "Pérez"}));
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        m_driver.TypeInList(kBrowse, "ö");
        seen.push_back(highlighted(2));
    }
    // The accented letter finds its own name first, then steps on through every O.
    EXPECT_EQ(seen, (std::vector<std::string>{"Öberg", "Olsen", "Ørsted", "oberg", "Öberg"}));
}

// Escape in the form does what Cancel does: asks once something was typed, then closes.
TEST_F(RosterWindows, EscapeInTheFormIsCancel) {
    seed({{1, "Ada", "Lovelace", "F"}});
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Key(kForm, disp::kKeyEscape);
    EXPECT_FALSE(m_driver.IsOpen(kForm)) << "nothing typed: no question";
    EXPECT_EQ(OtherStation().Count(), 1) << "the reserved record is gone";

    m_driver.Press(kBrowse, "?CHANGE:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Augusta");
    m_driver.Key(kForm, disp::kKeyEscape);
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].text, "Are you sure you want to cancel?");
    m_driver.Answer(rt::ButtonNo);
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    m_driver.Key(kForm, disp::kKeyEscape);
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    m_driver.Answer(rt::ButtonYes);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Find(1)->first, "Ada");

    m_driver.Press(kBrowse, "?VIEW:3");
    m_driver.Key(kForm, disp::kKeyEscape);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
}

// A name field keeps 30 bytes of whole letters and says so; what is pasted becomes one line.
TEST_F(RosterWindows, NameFieldsKeepWholeLettersAndSayHowMuchRoomIsLeft) {
    struct Case {
        const char* what;
        std::string typed;
        std::string kept;  // what the field holds, and the file after OK
        bool refused;      // the field showed that it took less than was typed
        const char* room;  // the tool tip's last line
    };
    const std::string a28(28, 'a');
    const std::string a25(25, 'a');
    const Case cases[] = {
        {"Greek keeps 15 of 19", "Παπαδημητρακόπουλος", "Παπαδημητρακόπο", true,
         "Room left: 0 of 30 bytes"},
        {"Cyrillic", "Ивановский", "Ивановский", false, "Room left: 10 of 30 bytes"},
        {"CJK keeps 10 of 14", "中村山田佐藤鈴木高橋田中伊藤", "中村山田佐藤鈴木高橋", true,
         "Room left: 0 of 30 bytes"},
        {"a mark past the limit takes its letter along", a28 + "u\xCC\x88", a28, true,
         "Room left: 2 of 30 bytes"},
        {"a ZWJ emoji whole or not at all", a25 + "👩‍💻", a25, true,
         "Room left: 5 of 30 bytes"},
        {"a pasted line break and tab are blanks", "Mary\nAnn\tLee", "Mary Ann Lee", false,
         "Room left: 18 of 30 bytes"},
        {"blanks at the ends are no part of a name", "  Smith \t", "Smith", false,
         "Room left: 25 of 30 bytes"},
    };
    startMain();
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_driver.Press(kBrowse, "?INSERT:4");
        m_driver.Type(kForm, "?PEO:LASTNAME", c.typed);
        EXPECT_EQ(m_driver.Refused(kForm, "?PEO:LASTNAME"), c.refused);
        m_driver.Leave(kForm);
        EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), c.kept);
        const std::string tip = m_driver.ToolTip(kForm, "?PEO:LASTNAME");
        EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), c.room) << tip;
        m_driver.Invoke(kForm, "?OK");
        ASSERT_FALSE(m_driver.IsOpen(kForm));
        const std::optional<Person> saved = OtherStation().Find(++id);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->last, c.kept);
    }
    // The trimmed name sorts and is found as typed: "s" finds Smith.
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
    m_driver.TypeInList(kBrowse, "s");
    EXPECT_EQ(highlighted(2), "Smith");
}

// The environment's language settings: only a collation, put back as they were.
struct LanguageSettings {
    explicit LanguageSettings(const char* name) : collate("LC_COLLATE", name) {}
    rt::testing::EnvRollback all{"LC_ALL", nullptr};
    rt::testing::EnvRollback lang{"LANG", nullptr};
    rt::testing::EnvRollback collate;
};

// A new file sorts as the language of the user who makes it, and keeps that order for all.
TEST_F(RosterWindows, ANewFileSortsInItsMakersLanguage) {
    struct Case {
        const char* collate;
        const char* recorded;
        std::vector<std::string> order;  // of the same names
    };
    const std::vector<std::string> names = {"Zimmer", "Lewandowski", "Łukasz", "Mazur",
                                            "Öberg",  "Olsen",       "Ärlig",  "Adams"};
    const Case cases[] = {
        {"pl_PL.UTF-8",
         "pl",
         {"Adams", "Ärlig", "Lewandowski", "Łukasz", "Mazur", "Öberg", "Olsen", "Zimmer"}},
        {"sv_SE.UTF-8",
         "sv",
         {"Adams", "Lewandowski", "Łukasz", "Mazur", "Olsen", "Zimmer", "Ärlig", "Öberg"}},
        {"de_DE.UTF-8",
         "root",
         {"Adams", "Ärlig", "Lewandowski", "Łukasz", "Mazur", "Öberg", "Olsen", "Zimmer"}},
        {"en_GB.UTF-8",
         "root",
         {"Adams", "Ärlig", "Lewandowski", "Łukasz", "Mazur", "Öberg", "Olsen", "Zimmer"}},
        {"C",
         "root",
         {"Adams", "Ärlig", "Lewandowski", "Łukasz", "Mazur", "Öberg", "Olsen", "Zimmer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collate);
        std::filesystem::remove("people.db");
        {
            const LanguageSettings language(c.collate);
            startMain();  // the browse makes the file
        }
        for (const std::string& n : names) {
            m_driver.Press(kBrowse, "?INSERT:4");
            m_driver.Type(kForm, "?PEO:LASTNAME", n);
            m_driver.Invoke(kForm, "?OK");
        }
        m_driver.SetListPageRows(kBrowse, 10);
        m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
        EXPECT_EQ(column(2), c.order);
        // The Polish L-stroke is a letter of its own there, and found as such.
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
        m_driver.TypeInList(kBrowse, "ł");
        EXPECT_EQ(highlighted(2), "Łukasz");
        m_driver.Close(kBrowse);
        {
            // Another station of another language sorts the file as it was made.
            const LanguageSettings other("sv_SE.UTF-8");
            store::SqliteDriver file(roster::PeopleLayout());
            file.SetName("people");
            ASSERT_EQ(file.Open(store::Access::ReadOnly), store::Result::Ok);
            EXPECT_EQ(file.CollationName(), c.recorded);
        }
    }
}

// Keys typed within a second make one search; Backspace takes one off; a pause starts anew.
TEST_F(RosterWindows, TypeAheadReadsWhatIsTyped) {
    std::vector<Person> people;
    const char* names[] = {"Ebert", "Élan",  "Emerson", "Mann",  "Muller", "Murphy",
                           "Nash",  "Ubach", "Ulm",     "Eagle", "Öberg",  "Olsen"};
    int id = 1;
    for (const char* n : names) {
        people.push_back({id++, "P", n, "X"});
    }
    for (; id <= 25; ++id) {
        people.push_back({id, "P", "Zed" + std::to_string(id), "X"});
    }
    seed(people);
    startMain();
    m_driver.SetListPageRows(kBrowse, 5);
    const rt::StandardTime second = 100;
    struct Key {
        const char* typed;
        rt::StandardTime after;  // hundredths since the key before
        const char* lands;
    };
    struct Case {
        int tab;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {1, {{"m", 0, "Mann"}, {"u", 50, "Muller"}}},
        {1,
         {{"m", 0, "Mann"},
          {"u", 50, "Muller"},
          {"r", 50, "Murphy"},
          {"\b", 50, "Murphy"},
          {"l", 50, "Muller"}}},
        {1, {{"m", 0, "Mann"}, {"u", second + 1, "Ubach"}}},
        {1, {{"u", 0, "Ubach"}, {"u", 20, "Ulm"}, {"u", 20, "Ubach"}}},
        {1, {{"é", 0, "Élan"}, {"m", 30, "Emerson"}}},
        {1, {{"e", 0, "Ebert"}, {"l", 30, "Élan"}}},
        {1, {{"ö", 0, "Öberg"}}},
        {1, {{"o", 0, "Öberg"}, {"l", 30, "Olsen"}}},
        {0, {{"1", 0, "1"}, {"2", 40, "12"}}},
        {0, {{"2", 0, "2"}, {"5", 40, "25"}, {"\b", 40, "2"}}},
        {0, {{"1", 0, "1"}, {"2", second + 5, "2"}}},
        {0, {{"9", 0, "9"}, {"9", 40, "25"}}},
    };
    rt::StandardTime now = 0;
    for (const Case& c : cases) {
        m_driver.SetTab(kBrowse, "?CURRENTTAB", c.tab);
        m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
        std::string trail;
        for (const Key& k : c.keys) {
            now += k.after;
            m_clock.Set(76818, now);
            m_driver.TypeInList(kBrowse, k.typed);
            trail += std::string(k.typed) + "@" + std::to_string(k.after) + " ";
            EXPECT_EQ(highlighted(c.tab == 1 ? 2 : 0), k.lands) << trail;
        }
        now += 10 * second;
    }
}

// The list holds one page; every move reads the next one from the file.
TEST_F(RosterWindows, PagingThroughTheFile) {
    std::vector<Person> people;
    for (int i = 1; i <= 95; ++i) {
        const char initial = static_cast<char>('A' + (i - 1) * 26 / 95);
        std::string first = std::to_string(i);
        first.insert(first.begin(), 'P');  // not "P" + ...: g++ 12 -O3 warns falsely on that
        people.push_back({i, first, std::string(1, initial) + "ane", "X"});
    }
    seed(people);
    startMain();
    const std::size_t page = m_driver.ListRows(kBrowse).size();
    ASSERT_GE(page, 5u);
    ASSERT_LT(page, 95u);
    EXPECT_EQ(column(0).front(), "1");
    EXPECT_EQ(m_driver.ScrollThumb(kBrowse), 0);

    m_driver.Scroll(kBrowse, disp::EventKind::PageDown);
    EXPECT_EQ(column(0).front(), std::to_string(page + 1));
    EXPECT_EQ(m_driver.ListRows(kBrowse).size(), page);
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollBottom);
    EXPECT_EQ(column(0).back(), "95");
    EXPECT_EQ(highlighted(0), "95");
    EXPECT_EQ(m_driver.ScrollThumb(kBrowse), 100);
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollDown);
    EXPECT_EQ(column(0).back(), "95") << "nothing after the last person";
    m_driver.Scroll(kBrowse, disp::EventKind::PageUp);
    EXPECT_EQ(column(0).back(), std::to_string(95 - page));
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollTop);
    EXPECT_EQ(column(0).front(), "1");
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollUp);
    EXPECT_EQ(column(0).front(), "1");

    m_driver.Scroll(kBrowse, disp::EventKind::ScrollDrag, 50);
    const int middle = std::stoi(highlighted(0));
    EXPECT_GE(middle, 45);
    EXPECT_LE(middle, 50);
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    m_driver.Scroll(kBrowse, disp::EventKind::ScrollDrag, 50);
    const char initial = highlighted(2).front();
    EXPECT_GE(initial, 'K') << "the letters-only scale puts the middle of A..Z near M";
    EXPECT_LE(initial, 'O');
}

// A resize shows at once the rows the list's new height holds, around the highlighted person:
// more rows after it when there are, else before it at the end of the file; fewer rows keep it.
TEST_F(RosterWindows, TheListFillsItsNewHeightAroundTheHighlightedPerson) {
    std::vector<Person> people;
    for (int i = 1; i <= 95; ++i) {
        people.push_back({i, "F", "Lane", "X"});
    }
    seed(people);
    startMain();
    const disp::WindowGeometry design = m_driver.Geometry(kBrowse);
    const std::size_t page = m_driver.ListRows(kBrowse).size();
    auto fits = [&] {
        return static_cast<std::size_t>(m_display.ListPageRows(m_driver.Find(kBrowse), 1));
    };
    auto ids = [&](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) {
            out.push_back(std::to_string(i));
        }
        return out;
    };

    m_driver.ResizeTo(kBrowse, design.width, design.height * 2);
    const std::size_t tall = fits();
    ASSERT_GT(tall, page + 5);
    const int n = static_cast<int>(tall);
    EXPECT_EQ(column(0), ids(1, n));
    EXPECT_EQ(highlighted(0), "1");

    m_driver.Scroll(kBrowse, disp::EventKind::ScrollBottom);
    m_driver.ResizeTo(kBrowse, design.width, design.height);
    const int p = static_cast<int>(page);
    EXPECT_EQ(column(0), ids(96 - p, 95)) << "the highlighted last person stays in sight";
    EXPECT_EQ(highlighted(0), "95");
    m_driver.ResizeTo(kBrowse, design.width, design.height * 2);
    EXPECT_EQ(column(0), ids(96 - n, 95)) << "at the end of the file the rows come from before";
    EXPECT_EQ(highlighted(0), "95");
    m_driver.Scroll(kBrowse, disp::EventKind::PageUp);
    EXPECT_EQ(column(0), ids(96 - 2 * n, 95 - n)) << "a page is the new height";
}

TEST_F(RosterWindows, ChangeByAnotherStationIsDetected) {
    seed({{1, "Ann", "Lee", "F"}});
    startMain();
    const auto theirs = [] { OtherStation().Change({1, "Ann", "Theirs", "F"}); };
    ASSERT_EQ(saveMineAfter(theirs), "Record Was Not Updated");
    m_driver.Answer(rt::ButtonOk);
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Theirs");
    EXPECT_EQ(OtherStation().Find(1)->last, "Theirs") << "nothing of ours was written";
    m_driver.Type(kForm, "?PEO:LASTNAME", "");
    m_driver.Key(kForm, disp::kCtrlH);
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Mine");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Find(1)->last, "Mine");
}

TEST_F(RosterWindows, PersonDeletedByAnotherStationIsNotOpened) {
    seed({{1, "Ann", "Lee", "F"}, {2, "Bob", "Ray", "M"}});
    startMain();
    OtherStation().Remove(1);
    m_driver.Press(kBrowse, "?CHANGE:4");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Record Retrieval Error");
    m_driver.Answer(rt::ButtonOk);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(column(0), std::vector<std::string>{"2"}) << "the list is read again";
}

// A change saved over a person another station deleted meanwhile is never taken as saved.
TEST_F(RosterWindows, ChangeOfAPersonDeletedMeanwhileIsAddedAnewOrDiscarded) {
    for (rt::Button answer : {rt::ButtonYes, rt::ButtonNo}) {
        SCOPED_TRACE(answer == rt::ButtonYes ? "add anew" : "discard");
        std::filesystem::remove("people.db");
        seed({{1, "Ann", "Lee", "F"}, {2, "Bob", "Ray", "M"}});
        startMain();
        ASSERT_EQ(saveMineAfter([] { OtherStation().Remove(1); }), "Record Was Deleted");
        // Cancel goes back to the form with the typing kept; OK asks again.
        m_driver.Answer(rt::ButtonCancel);
        ASSERT_TRUE(m_driver.IsOpen(kForm));
        EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Mine");
        m_driver.Press(kForm, "?OK");
        ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
        m_driver.Answer(answer);
        EXPECT_FALSE(m_driver.IsOpen(kForm));
        OtherStation other;
        EXPECT_FALSE(other.Find(1));
        if (answer == rt::ButtonYes) {
            ASSERT_TRUE(other.Find(3)) << "a new number, above the highest";
            EXPECT_EQ(other.Find(3)->first, "Ann");
            EXPECT_EQ(other.Find(3)->last, "Mine");
            EXPECT_EQ(column(2), (std::vector<std::string>{"Ray", "Mine"})) << "listed by number";
        } else {
            EXPECT_EQ(other.Count(), 1);
        }
        m_driver.Close(kBrowse);
    }
}

// Another program holds the write lock at Insert: the busy cursor shows while the copy waits,
// the question comes once the wait is over, and after the release Yes opens the form.
TEST_F(RosterWindows, InsertUnderAHeldLockShowsBusyThenWorksOnceReleased) {
    seed({{1, "Ann", "Lee", "F"}});
    startMain();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open("people.db", &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int shown = m_driver.BusyCursorShown();
    m_driver.Press(kBrowse, "?INSERT:4");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Auto Increment Error");
    EXPECT_EQ(m_driver.BusyCursorShown(), shown + 1) << "busy while it waited";
    EXPECT_FALSE(m_driver.BusyCursor()) << "not while the question waits";
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    m_driver.Answer(rt::ButtonYes);
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "2");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Late");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(OtherStation().Find(2)->last, "Late");
}

// A save that fails under another station's lock logs what its boxes showed and nothing of the
// person: neither what was typed nor what the file holds.
TEST_F(RosterWindows, AFailingSaveLogsNothingOfThePerson) {
    seed({{1, "Ottoline", "Brackenbury", "F"}});
    startMain();
    rt::testing::CapturedLog log(rt::testing::CapturedLog::Details::On);
    m_driver.Press(kBrowse, "?CHANGE:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Quillon");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Zyxwynne");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open("people.db", &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    m_driver.Press(kForm, "?OK");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Transaction cancelled");
    m_driver.Answer(rt::ButtonOk);
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Record Update Error");
    m_driver.Answer(rt::ButtonCancel);  // back to the form
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    m_driver.Press(kForm, "?CANCEL");
    m_driver.Answer(rt::ButtonYes);  // the changes will be lost
    ASSERT_FALSE(m_driver.IsOpen(kForm));
    const std::string all = log.All();
    EXPECT_NE(all.find("suite.classes warning: Transaction cancelled: Error: (database is locked "
                       "(5)) attempting to frame the transaction on "),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("suite.classes warning: Record Update Error: "), std::string::npos) << all;
    EXPECT_NE(all.find("suite.store debug: people.db: database is locked"), std::string::npos)
        << all;
    for (const char* personal : {"Quillon", "Zyxwynne", "Ottoline", "Brackenbury"}) {
        EXPECT_EQ(all.find(personal), std::string::npos) << personal << " in\n" << all;
    }
}

// The file removed while a change is typed: OK says so once, asks nothing that cannot help,
// and leaves the form with the typing; the person cancels.
TEST_F(RosterWindows, ChangeOfARemovedFileSaysSoOnce) {
    seed({{1, "Ann", "Lee", "F"}});
    startMain();
    m_driver.Press(kBrowse, "?CHANGE:4");
    m_driver.Type(kForm, "?PEO:LASTNAME", "Lost");
    std::filesystem::remove("people.db");
    m_driver.Press(kForm, "?OK");
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "Record was not updated");
    EXPECT_NE(m_driver.PendingMessages()[0].text.find("the file was removed"), std::string::npos);
    m_driver.Answer(rt::ButtonOk);
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Lost");
    m_driver.Press(kForm, "?CANCEL");
    m_driver.Answer(rt::ButtonYes);  // the changes will be lost
    EXPECT_FALSE(m_driver.IsOpen(kForm));
}

// Asked to end from outside (a signal, the session ending), a form with typing closes without a
// question, as if cancelled: the number reserved for its insert is freed and nothing is written.
TEST_F(RosterWindows, AskedToEndTheFormClosesUnaskedAndFreesItsNumber) {
    seed({{1, "Ann", "Lee", "F"}});
    startMain();
    m_driver.Press(kBrowse, "?INSERT:4");
    m_driver.Type(kForm, "?PEO:FIRSTNAME", "Alan");
    EXPECT_TRUE(OtherStation().Find(2)) << "the number is reserved";
    struct Withdraw {
        ~Withdraw() { rt::WithdrawEndRequest(); }
    } withdraw;
    rt::RequestEnd();
    m_driver.Close(kForm);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    EXPECT_FALSE(OtherStation().Find(2));
    EXPECT_EQ(OtherStation().Count(), 1);
    m_driver.Close(kBrowse);
    EXPECT_FALSE(m_driver.IsOpen(kBrowse));
}

// Another station's add, change and delete show at the next tick of the browse's timer, with
// the highlight kept on its person (or the nearest row once the person is gone), the focus
// where it was and no box; a tick with nothing changed reads nothing.
TEST_F(RosterWindows, TheListFollowsOtherStationsKeepingTheHighlightedPerson) {
    seed({{1, "Ann", "Lee", "F"}, {2, "Bob", "Ray", "M"}, {3, "Cid", "Sun", "M"}});
    startMain();
    EXPECT_GT(m_driver.TimerPeriod(kBrowse), 0);
    EXPECT_LE(m_driver.TimerPeriod(kBrowse), 50) << "within the second, with room to spare";
    m_driver.SelectRow(kBrowse, 1);
    m_driver.Tick(kBrowse);  // the first look
    OtherStation other;
    other.Add({4, "Dan", "Wu", "M"});
    m_driver.Tick(kBrowse);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(highlighted(1), "Bob");
    other.Change({2, "Bobby", "Ray", "M"});
    m_driver.Tick(kBrowse);
    EXPECT_EQ(highlighted(1), "Bobby");
    EXPECT_EQ(m_driver.Focus(kBrowse), "?BROWSE:1");
    other.Remove(2);
    m_driver.Tick(kBrowse);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(highlighted(1), "Cid") << "the nearest row";

    // By last name: a person whose name moves is followed to the new place.
    m_driver.SetTab(kBrowse, "?CURRENTTAB", 1);
    m_driver.SelectRow(kBrowse, 0);
    ASSERT_EQ(highlighted(1), "Ann");
    other.Change({1, "Ann", "Zed", "F"});
    m_driver.Tick(kBrowse);
    EXPECT_EQ(column(2), (std::vector<std::string>{"Sun", "Wu", "Zed"}));
    EXPECT_EQ(highlighted(1), "Ann");
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    EXPECT_EQ(m_driver.Focus(kBrowse), "?BROWSE:1");

    // Nothing changed: the highlight the user moved stays, as no page is read again.
    m_driver.SelectRow(kBrowse, 1);
    m_driver.Tick(kBrowse);
    EXPECT_EQ(highlighted(1), "Dan");
}

// A later gain of focus reads the list again, with no tick.
TEST_F(RosterWindows, ALaterGainOfFocusReadsTheListAgain) {
    seed({{1, "Ann", "Lee", "F"}});
    startMain();
    m_driver.Activate(kBrowse);
    m_driver.Answer(rt::ButtonOk);
    OtherStation().Add({2, "Bob", "Ray", "M"});
    m_driver.Activate(kBrowse);
    m_driver.Answer(rt::ButtonOk);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2"}));
}

TEST_F(RosterWindows, GainFocusGreetsEveryActivationOnce) {
    startMain();
    m_driver.Activate(kBrowse);
    ASSERT_EQ(m_driver.PendingMessages().size(), 1u);
    EXPECT_EQ(m_driver.PendingMessages()[0].text, "Event:GainFocus");
    EXPECT_EQ(m_driver.PendingMessages()[0].caption, "");
    m_driver.Answer(rt::ButtonOk);
    EXPECT_TRUE(m_driver.PendingMessages().empty()) << "closing the box is no new activation";
    m_driver.Activate(kBrowse);
    EXPECT_EQ(m_driver.PendingMessages().size(), 1u);
    m_driver.Answer(rt::ButtonOk);
}

}  // namespace
