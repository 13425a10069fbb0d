// Clipboard, reminders and MD5 through the call bridge (headless: the shell's own
// pasteboard store).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/LocalNotifications.h"
#include "shell/Pasteboard.h"
#include "shell/ShellAlert.h"
#include "shell/ShellValues.h"
#include "shell/ToCallShell.h"
#include "shell/listeners/DeviceListeners.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture that catches every alert the shell shows in _notes, in order, so each test can count the
// notes and read them; the responder answers -1 to every alert.
class DeviceServicesTest : public test::ShellTest {
 protected:
  void SetUp() override {
    // The base shell setup runs before the responder is installed.
    ShellTest::SetUp();
    shell::setAlertResponder([this](const AlertView& alert) {
      _notes.push_back(alert);
      return -1;
    });
  }
  // Looks up the handler registered under the copy call's name; the static_cast relies on that
  // handler being a CopyStringListener, which the tests then read for the last request's fields.
  CopyStringListener* copyListener() {
    return static_cast<CopyStringListener*>(
        ToCallShell::getInstance()->handlerFor("ToShell_CopyString"));
  }

  std::vector<AlertView> _notes;
};

// A copy call answers the empty string, puts "txt" on the pasteboard and shows one note with no
// cancel button, whose message is "format" with the text put in: "Copied %s" with "abc" gives
// "Copied abc".
TEST_F(DeviceServicesTest, CopyingPutsTheTextOnThePasteboardAndShowsANote) {
  EXPECT_EQ(
      callShellFromLua("ToShell_CopyString", R"({"txt":"abc","format":"Copied %s","label":"L"})"),
      "");
  EXPECT_EQ(shell::pasteboardString(), "abc");
  ASSERT_EQ(_notes.size(), 1u);
  EXPECT_EQ(_notes[0].title, "提示:");
  EXPECT_EQ(_notes[0].message, "Copied abc");
  EXPECT_TRUE(_notes[0].cancelButtonTitle.empty());
  EXPECT_EQ(copyListener()->label, "L");
}

// The cases show the rule: only the first %s or %@ in the format takes the text, once; every other
// % sequence stays as written, and % signs inside the text are not expanded, so "%@ then %s" with
// "a%sb" gives "a%sb then %s". An empty format gives an empty note.
TEST_F(DeviceServicesTest, TheNoteFormatIsNeverAPrintfFormat) {
  struct Case {
    const char* format;
    const char* note;
  };
  const Case cases[] = {
      {"Copied %s", "Copied a%sb"},     {"Copied %@!", "Copied a%sb!"},
      {"%d %n %s %s", "%d %n a%sb %s"}, {"%@ then %s", "a%sb then %s"},
      {"100% sure", "100% sure"},       {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyStringListener::noteText(c.format, "a%sb"), c.note) << c.format;
  }
  // Through the call: shown literally, the text copied as it is.
  callShellFromLua("ToShell_CopyString", R"({"txt":"%n%n","format":"%d %n %s %s %x"})");
  EXPECT_EQ(shell::pasteboardString(), "%n%n");
  ASSERT_EQ(_notes.size(), 1u);
  // "%d %n %s %s %x" with "%n%n": the first %s becomes "%n%n" and the rest is left alone.
  EXPECT_EQ(_notes[0].message, "%d %n %n%n %s %x");
}

// Text that is not JSON leaves the pasteboard untouched and leaves the listener's txt unset, yet
// one note with an empty message is still shown.
TEST_F(DeviceServicesTest, ACopyRequestThatIsNoJsonCopiesNothing) {
  shell::setPasteboardString("before");
  callShellFromLua("ToShell_CopyString", "not json");
  EXPECT_EQ(shell::pasteboardString(), "before");
  ASSERT_EQ(_notes.size(), 1u);
  EXPECT_EQ(_notes[0].message, "");
  EXPECT_FALSE(copyListener()->txt.has_value());
}

TEST_F(DeviceServicesTest, RemindersReplaceEachOther) {
  // before and after bracket the call, so each fire date must be the call's moment plus its "time"
  // in seconds.
  const auto before = std::chrono::system_clock::now();
  // The listener logs each reminder, and each skipped entry, to stdout.
  testing::internal::CaptureStdout();
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Open","time":3600,"description":"Energy is full"},
                       {"name":"Bad","time":"soon","description":"skipped"},
                       {"name":"Text","time":"60","description":"one minute"},
                       {"name":"None","description":"no time"},
                       "not an object",
                       {"title":"Other keys","body":"empty texts","time":60}])");
  const auto after = std::chrono::system_clock::now();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("description = Energy is full"));
  EXPECT_THAT(log, HasSubstr("time = 3600"));
  EXPECT_THAT(log, HasSubstr("reminder \"Bad\" skipped"));
  // An entry without the list's keys says which it lacks.
  EXPECT_THAT(log, HasSubstr("reminder 4 has no \"time\" (its keys: \"description\", \"name\"), "
                             "so it is skipped"));
  EXPECT_THAT(log, HasSubstr("reminder 5 skipped: not an object; expected an array of objects "
                             "with \"name\" (the title), \"description\" (the body) and \"time\""));
  EXPECT_THAT(log, HasSubstr("reminder 6 has no \"name\", \"description\" (its keys: \"body\", "
                             "\"time\", \"title\"): what is missing is empty"));
  const auto& reminders = shell::scheduledLocalNotifications();
  // Of the six entries, three are scheduled: "Open" (a numeric time), "Text" (a time given as the
  // numeric string "60") and the one with other keys; "soon", a missing time and a non-object are
  // skipped.
  ASSERT_EQ(reminders.size(), 3u);
  EXPECT_EQ(reminders[0].alertAction, "Open");
  EXPECT_EQ(reminders[0].alertBody, "Energy is full");
  EXPECT_EQ(reminders[0].applicationIconBadgeNumber, 1);
  EXPECT_EQ(shell::member(reminders[0].userInfo, "clientNotification"), "clientNotification");
  // An hour after the call.
  EXPECT_GE(reminders[0].fireDate, before + std::chrono::seconds(3600));
  EXPECT_LE(reminders[0].fireDate, after + std::chrono::seconds(3600));
  EXPECT_EQ(reminders[1].alertAction, "Text");
  // Missing "name" and "description" become empty texts instead of skipping the entry.
  EXPECT_EQ(reminders[2].alertAction, "");
  EXPECT_EQ(reminders[2].alertBody, "");

  // A new list replaces the old; the empty text, no JSON and an absent list only cancel.
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Later","time":10,"description":"x"}])");
  ASSERT_EQ(shell::scheduledLocalNotifications().size(), 1u);
  EXPECT_EQ(shell::scheduledLocalNotifications()[0].alertAction, "Later");
  // Each round first schedules one reminder, so an empty list afterwards shows that the call
  // itself cancelled it; only the malformed JSON is checked for its log line.
  for (const char* params : {"", "{not json", "nil"}) {
    callShellFromLua("ToShell_SendLocalNotificationData",
                     R"([{"name":"Again","time":10,"description":"x"}])");
    testing::internal::CaptureStdout();
    callShellFromLua("ToShell_SendLocalNotificationData", params);
    const std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shell::scheduledLocalNotifications().empty()) << params;
    // What is no list names the form expected.
    if (std::string(params) == "{not json") {
      EXPECT_THAT(refused, HasSubstr("the reminders are not a JSON array; expected an array of "
                                     "objects with \"name\" (the title), \"description\" (the "
                                     "body) and \"time\" (seconds from now)"));
    }
  }
}

TEST_F(DeviceServicesTest, TheShellServicesStartWithoutReminders) {
  shell::scheduleLocalNotification(
      {"Old", "left over", std::chrono::system_clock::now(), {}, 1, ""});
  // Destroying and recreating the API instance clears any reminder left over, so a fresh start
  // begins with none.
  IOSGameShellAPI::destroyInstance();
  IOSGameShellAPI::getInstance();
  EXPECT_TRUE(shell::scheduledLocalNotifications().empty());
}

// The answer is the lowercase hex digest of the text's bytes; "nil" is hashed as the three-letter
// text, not treated as absent.
TEST_F(DeviceServicesTest, Md5AnswersTheDigestOfTheText) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"nil", "852438d026c018c4307b916406f98c62"},
  };
  testing::internal::CaptureStdout();
  // Each call also logs "md5 ===== " followed by the digest.
  for (auto [text, digest] : cases) EXPECT_EQ(callShellFromLua("ToShell_MD5", text), digest);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("md5 ===== 900150983cd24fb0d6963f7d28e17f72"));
}

}  // namespace
