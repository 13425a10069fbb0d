// The guide's tables of the server messages' fields and of the game events, read from
// docs/guide.md and checked against what the game core does: each field written as the table
// says gives the table's bytes and reads back the table's value, the hello's frame is the
// bytes shown, and each event the table names is raised, in a real situation, with the
// table's number and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "game/runtime/Game.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "netcore/LuaGameTestSupport.h"
#include "support/SourcePath.h"
#include "tolua++.h"

namespace {

using Row = std::vector<std::string>;

std::string guideText() {
  std::ifstream file(test::sourcePath("docs/guide.md"));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

// The cells of a table row, without the backticks around a whole cell.
Row cellsOf(const std::string& line) {
  Row cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] != '|' || line[i - 1] == '\\') {
      cell += line[i];
      continue;
    }
    cell = trimmed(cell);
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' &&
        cell.find('`', 1) == cell.size() - 1) {
      cell = cell.substr(1, cell.size() - 2);
    }
    cells.push_back(cell);
    cell.clear();
  }
  return cells;
}

// The rows of the guide's table whose header line starts with `header`.
std::vector<Row> tableRows(const std::string& guide, const std::string& header) {
  std::vector<Row> rows;
  const size_t at = guide.find("\n" + header);
  if (at == std::string::npos) return rows;
  std::istringstream lines(guide.substr(at + 1));
  std::string line;
  std::getline(lines, line);  // the header
  std::getline(lines, line);  // |---|
  while (std::getline(lines, line) && line.rfind("|", 0) == 0) rows.push_back(cellsOf(line));
  return rows;
}

// "00 07  00 01" as "00 07 00 01".
std::string spaced(const std::string& hex) {
  std::istringstream words(hex);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

class GuideTablesTest : public test::LuaGameTest {
 protected:
  // The encoder the Lua global `e` holds.
  DataEncoder* encoder() {
    lua_getglobal(L, "e");
    auto* found = static_cast<DataEncoder*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    return found;
  }

  // Makes the Lua global `d` a decoder of `bytes`, as a handler is given one.
  CFMessage* setDecoder(const test::Bytes& bytes) {
    CFMessage* message =
        CFMessage::createWithData(CFData::create(bytes.data(), static_cast<int>(bytes.size())));
    message->setByteOrder(true);
    message->seek(0);
    kite::LuaEngine::getInstance()->getLuaStack()->pushObject(DataDecoder::create(message),
                                                              "DataDecoder");
    lua_setglobal(L, "d");
    return message;
  }
};

TEST_F(GuideTablesTest, EachFieldGivesTheBytesAndValueTheGuideShows) {
  const std::vector<Row> rows =
      tableRows(guideText(), "| field | written with | bytes on the wire | read with |");
  ASSERT_EQ(rows.size(), 7u) << "the guide's field table";
  std::vector<std::string> kinds;
  for (const Row& row : rows) {
    ASSERT_EQ(row.size(), 5u) << row[0];
    const std::string& kind = row[0];
    kinds.push_back(kind);
    expectLua("e = DataEncoder:new(); " + row[1]);
    ASSERT_NE(encoder(), nullptr) << kind;
    const test::Bytes bytes = test::bytesOf(encoder()->getData()->getData());
    EXPECT_EQ(test::hex(bytes), spaced(row[2])) << kind << ": " << row[1];

    CFMessage* message = setDecoder(bytes);
    expectLua("value = " + row[3] + "; assert(value == " + row[4] +
              ", 'reads back ' .. tostring(value))");
    EXPECT_EQ(message->getRemaining(), 0) << kind << ": the read takes every byte";
    test::endFrame();
  }
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"byte", "bool", "short", "int", "long", "float", "string"}));

  // What the notes below the table say of each kind.
  struct Note {
    const char* write;
    const char* bytes;
  };
  for (const Note& note : {Note{"e:putByte(300)", "2C"}, Note{"e:putShort(70000)", "11 70"},
                           Note{"e:putLong('abc')", "00 00 00 00 00 00 00 00"},
                           Note{"e:putLong(' 42x')", "00 00 00 00 00 00 00 2A"},
                           Note{"e:putLong('99999999999999999999')", "7F FF FF FF FF FF FF FF"},
                           Note{"e:putString('')", "00 00"}}) {
    expectLua(std::string("e = DataEncoder:new(); ") + note.write);
    EXPECT_EQ(test::hex(test::bytesOf(encoder()->getData()->getData())), note.bytes) << note.write;
  }
  struct Read {
    test::Bytes bytes;
    const char* read;
  };
  for (const Read& read :
       {Read{{0x7F}, "d:getBool() == true"}, Read{{0x80}, "d:getBool() == false"},
        Read{{0x80}, "d:getByte() == -128"},
        Read{{0x3D, 0xCC, 0xCC, 0xCD},
             "string.format('%.17g', d:getFloat()) == '0.10000000149011612'"},
        Read{{0x00, 0x03, 0x61, 0x00, 0x62}, "d:getString() == 'a'"},
        Read{{0x00}, "d:getShort() == 0 and d:getByte() == 0"},
        Read{{0x01, 0x02}, "d:getLong() == '0' and d:getString() == ''"},
        Read{{0x05}, "d:getBool() == true and d:getInt() == 0"}}) {
    setDecoder(read.bytes);
    expectLua(std::string("assert(") + read.read + ")");
  }
}

// The hello of the guide's game, framed as the client sends it.
TEST_F(GuideTablesTest, TheHellosFrameIsTheBytesTheGuideShows) {
  const std::string guide = guideText();
  const size_t marker = guide.find("<!-- bytes of the hello -->");
  ASSERT_NE(marker, std::string::npos);
  const size_t open = guide.find("```text\n", marker);
  ASSERT_NE(open, std::string::npos);
  const size_t start = open + 8;
  const std::string shown = guide.substr(start, guide.find('\n', start) - start);
  expectLua("e = DataEncoder:new(); e:putShort(1); e:putString('Ada')");
  CFData* frame = encoder()->getData()->toFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(test::hex(test::bytesOf(frame)), spaced(shown));
}

// Each event the guide's table lists, raised for real: the number it carries and the keys its
// bundle holds are the table's.
TEST_F(GuideTablesTest, EachEventComesWithTheNumberAndKeysTheGuideShows) {
  const std::vector<Row> rows =
      tableRows(guideText(), "| `event_id` | event | raised when | the handler's bundle holds |");
  ASSERT_EQ(rows.size(), 7u) << "the guide's event table";
  struct Listed {
    int id;
    std::vector<std::string> keys;
  };
  std::map<std::string, Listed> listed;
  for (const Row& row : rows) {
    ASSERT_EQ(row.size(), 4u) << row[0];
    Listed& entry = listed[row[1]];
    entry.id = std::stoi(row[0]);
    // The keys are the cell's backticked words (a cell of one has lost its backticks).
    const std::string& holds = row[3];
    if (holds.find('`') == std::string::npos) entry.keys.push_back(holds);
    for (size_t at = holds.find('`'); at != std::string::npos;) {
      const size_t end = holds.find('`', at + 1);
      entry.keys.push_back(holds.substr(at + 1, end - at - 1));
      at = holds.find('`', end + 1);
    }
  }

  startServer();
  // Every event id a game could attach to, each recorded with the keys the table names.
  std::set<std::string> allKeys;
  for (const auto& [name, entry] : listed) allKeys.insert(entry.keys.begin(), entry.keys.end());
  std::string keys;
  for (const std::string& key : allKeys) keys += "'" + key + "', ";
  expectLua(R"(
    Game:startup()
    dispatcher = Game:getDispatcher()
    heard = {}
    local keys = {)" +
            keys + R"(}
    for id = 0, 40 do
      dispatcher:attachEventLua(heard, id, function(bundle)
        local text = tostring(id)
        for _, key in ipairs(keys) do
          local value = bundle:getString(key, "<none>")
          if value ~= "<none>" then text = text .. " " .. key end
        end
        heard[#heard + 1] = text
      end)
    end
  )");
  // The situations, each raising one event: its name in the table, and what brings it.
  struct Situation {
    std::string name;
    std::function<void()> bring;
  };
  const std::string port = std::to_string(_server.port());
  const std::vector<Situation> situations = {
      {"refused",
       [&] {
         expectLua("dispatcher:startup('127.0.0.1', " + std::to_string(test::closedPort()) + ")");
       }},
      {"connected", [&] { expectLua("dispatcher:startup('127.0.0.1', " + port + ")"); }},
      {"message", [&] { ASSERT_TRUE(_server.command("unknown")); }},
      {"dropped", [&] { ASSERT_TRUE(_server.command("empty")); }},
      {"closed", [&] { ASSERT_TRUE(_server.command("close")); }},
      {"background", [] { Game::applicationDidEnterBackground(); }},
      {"foreground", [] { Game::applicationWillEnterForeground(); }},
  };
  ASSERT_EQ(situations.size(), listed.size());
  for (const Situation& situation : situations) {
    ASSERT_EQ(listed.count(situation.name), 1u) << situation.name << " is not in the table";
    const Listed& entry = listed[situation.name];
    expectLua("for i = #heard, 1, -1 do heard[i] = nil end");
    situation.bring();
    ASSERT_TRUE(pumpUntilListSize("heard", 1)) << situation.name;
    if (situation.name == "connected") {
      ASSERT_FALSE(_server.waitForLine("CONNECTED").empty());
    }
    pumpFor(std::chrono::milliseconds(20));
    std::string expected = std::to_string(entry.id);
    for (const std::string& key : allKeys) {
      if (std::find(entry.keys.begin(), entry.keys.end(), key) != entry.keys.end()) {
        expected += " " + key;
      }
    }
    EXPECT_EQ(luaList("heard"), std::vector<std::string>{expected}) << situation.name;
  }
}

}  // namespace
