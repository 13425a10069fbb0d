// Rich-text value types, attribute syntax, the element model, the line cache and the
// compositor, on elements made for the test (no GL).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/dfont/FontCatalog.h"
#include "game/richtext/RAttributes.h"
#include "game/richtext/RCompositor.h"
#include "game/richtext/REleBase.h"
#include "game/richtext/RLineCache.h"
#include "support/SetUpPackages.h"

namespace {

using namespace kite::extension;

// Narrows each argument to int16_t. The union cases below show that y is the top edge and that the
// box reaches down to y minus its height.
RRect rectOf(int x, int y, int w, int h) {
  return {{int16_t(x), int16_t(y)}, {int16_t(w), int16_t(h)}};
}

TEST(RichValues, PackingAndRectangleUnion) {
  // pack puts the first field in the low 16 bits as two's complement: x = -1 gives 0xFFFF, and y =
  // 2 gives 0x0002 above it. RSize does the same with w low, so 300 becomes 0x012C and h = -1
  // fills the top half. RRect chains x, y, w and h from the lowest word up.
  EXPECT_EQ((RPos{-1, 2}).pack(), 0x0002FFFFu);
  EXPECT_EQ(RPos::unpack(0x0002FFFF), (RPos{-1, 2}));
  EXPECT_EQ((RSize{300, -1}).pack(), 0xFFFF012Cu);
  const RRect r = rectOf(1, -2, 3, 4);
  EXPECT_EQ(r.pack(), 0x00040003FFFE0001ull);
  EXPECT_EQ(RRect::unpack(r.pack()), r);
  struct Case {
    RRect a, b, expected;
  };
  // Each case checks the extent. In the third, x runs from -4 to 8 (width 12) and y runs from the
  // top 10 down to 4 - 8 = -4 (height 14). The first two cases show that a zero-size rectangle at
  // the origin still pulls its corner into the union.
  const Case cases[] = {
      {rectOf(0, 0, 0, 0), rectOf(10, -5, 4, 3), rectOf(0, 0, 14, 8)},
      {rectOf(0, 0, 0, 0), rectOf(5, -3, 10, 4), rectOf(0, 0, 15, 7)},
      {rectOf(-4, 10, 2, 2), rectOf(3, 4, 5, 8), rectOf(-4, 10, 12, 14)},
      // Coordinates near the 16-bit edge are held there, never wrapped.
      {rectOf(32000, 0, 700, 0), rectOf(-32000, 0, 10, 32000), rectOf(-32000, 0, 32767, 32000)},
  };
  for (const Case& c : cases) EXPECT_EQ(unionRect(c.a, c.b), c.expected);
}

TEST(RichAttributes, ValueSyntax) {
  struct ColorCase {
    const char* text;
    uint32_t expected;
  };
  // Only a leading '#' followed by six or eight hex digits is accepted, and every other form gives
  // 0. The result holds red in the low byte and alpha in the high one, so "#FF0000" gives
  // 0xFF0000FF. Six digits get alpha 0xFF, while an eighth pair supplies it, as 0x80 does in
  // "#ff000080".
  for (const ColorCase& c : std::vector<ColorCase>{{"#fff", 0},
                                                   {"#FFFFFF", 0xFFFFFFFF},
                                                   {"#FF0000", 0xFF0000FF},
                                                   {"#ff000080", 0x800000FF},
                                                   {"#00FF0080", 0x8000FF00},
                                                   {"FF0000", 0},
                                                   {"", 0},
                                                   {"#12345", 0}}) {
    EXPECT_EQ(parseColor(c.text), c.expected) << c.text;
  }
  // A character that is not a hex digit counts as -1.
  EXPECT_EQ(parseColor("#0g0000"), 0xFEFFFFFFu);

  struct LengthCase {
    const char* text;
    int expected;
  };
  // parseLength skips leading spaces and reads an optional sign and the leading digits. It ignores
  // whatever follows, returns 0 when no digit leads, and clamps to the int16_t range, so twenty
  // nines give 32767.
  for (const LengthCase& c : std::vector<LengthCase>{{"12px", 12},
                                                     {"12 px", 12},
                                                     {"12", 12},
                                                     {"", 0},
                                                     {"px", 0},
                                                     {"10xp", 10},
                                                     {"x10", 0},
                                                     {"10 pt", 10},
                                                     {"  -7", -7},
                                                     {"99999999999999999999", 32767},
                                                     {"-99999999999", -32768}}) {
    EXPECT_EQ(parseLength(c.text), c.expected) << c.text;
  }
  // parseInteger clamps in the same way, but to the 32-bit range.
  EXPECT_EQ(parseInteger("99999999999999999999"), INT32_MAX);
  EXPECT_EQ(parseInteger("-99999999999999999999"), INT32_MIN);

  // A percentage needs both a number and the trailing '%': "50" and "%" give 0, while "50%" gives
  // 0.5.
  EXPECT_FLOAT_EQ(parsePercentage("50%"), 0.5f);
  EXPECT_FLOAT_EQ(parsePercentage("50"), 0.0f);
  EXPECT_FLOAT_EQ(parsePercentage("%"), 0.0f);
  // parseLengthOrPercent fills one of its two fields: a percent leaves absolute at 0, and a plain
  // number fills absolute.
  const RLengthOrPercent half = parseLengthOrPercent("50%");
  EXPECT_EQ(half.absolute, 0);
  EXPECT_FLOAT_EQ(half.percent, 0.5f);
  EXPECT_EQ(parseLengthOrPercent("120").absolute, 120);
  EXPECT_EQ(parseLengthOrPercent("").absolute, 0);

  struct AlignCase {
    const char* text;
    int expected;
  };
  // Names are matched case-sensitively: left and bottom map to 0, right and top to 1, and center
  // and middle to 2. Anything else, including "justify", returns false.
  for (const AlignCase& c : std::vector<AlignCase>{{"left", 0},
                                                   {"right", 1},
                                                   {"center", 2},
                                                   {"top", 1},
                                                   {"bottom", 0},
                                                   {"middle", 2},
                                                   {"justify", 9},
                                                   {"", 9},
                                                   {"Left", 9}}) {
    // No valid alignment uses 9, so an unchanged target proves that parseAlignment writes nothing
    // when it fails.
    int target = 9;
    EXPECT_EQ(parseAlignment(c.text, &target), c.expected != 9) << c.text;
    EXPECT_EQ(target, c.expected) << c.text;
  }

  struct ListCase {
    const char* text;
    int16_t expected[4];
  };
  // Up to four whitespace-separated numbers are read, units such as "px" are skipped, a fifth
  // number is dropped, and missing slots are set to 0.
  for (const ListCase& c : std::vector<ListCase>{{"1 2", {1, 2, 0, 0}},
                                                 {"  5", {5, 0, 0, 0}},
                                                 {"", {0, 0, 0, 0}},
                                                 {"   ", {0, 0, 0, 0}},
                                                 {"4 ", {4, 0, 0, 0}},
                                                 {"1  2 3px 4 5", {1, 2, 3, 4}}}) {
    // Starting each slot at -1 makes every zero in the expectations prove a write rather than an
    // untouched slot.
    int16_t out[4] = {-1, -1, -1, -1};
    parseFourNumbers(c.text, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.text << " #" << i;
  }
}

TEST(RichAttributes, StyleDeclarations) {
  // Declarations are split on ';', and the name is split from the value at the colon. The value
  // loses its surrounding spaces, but the name keeps a trailing one, as "color " shows.
  EXPECT_EQ(parseStyle("color:#FF0000; margin: 4"),
            (RAttributeMap{{"color", "#FF0000"}, {"margin", "4"}}));
  EXPECT_EQ(parseStyle("color :red"), (RAttributeMap{{"color ", "red"}}));
  // Leading spaces belong to the first name; later declarations replace earlier ones.
  EXPECT_EQ(parseStyle("  a:1;;  ; a: :2  ;a:3;b"), (RAttributeMap{{"  a", "1"}, {"a", "3"}}));
  // Without a colon, or with nothing after it: ignored.
  EXPECT_EQ(parseStyle("color; size:   ;"), RAttributeMap{});
  EXPECT_EQ(parseStyle(""), RAttributeMap{});
}

// An element with metrics and predicates set by the test.
class TestElement : public REleHTMLNode {
 public:
  // The box is the element's extent relative to its position, and advance is how far the pen moves
  // after it. glyph() gives a 10 by 10 box whose top is 10 above the position, with an advance of
  // 10.
  TestElement(RRect box, int advance, uint16_t code = 'a') : _code(code) {
    _metrics.rect = box;
    _metrics.advance = {int16_t(advance), 0};
  }
  static TestElement* glyph(uint16_t code = 'a') {
    return new TestElement(rectOf(0, 10, 10, 10), 10, code);
  }

  bool isCachedComposit() override { return cached; }
  bool isNewlineBefore() override { return newlineBefore; }
  bool isNewlineFollow() override { return newlineFollow; }
  int16_t getDescent() override { return descent; }
  bool isDescentAligned() override { return descentAligned; }
  uint16_t getCharCode() override { return _code; }
  bool onCompositFinish(IRichCompositor*) override { return true; }
  // Keeps a copy of the map that the base parse hands over, so tests can see which attributes got
  // through.
  bool onParseAttributes(IRichParser*, RAttributeMap* attributes) override {
    parsed = *attributes;
    return true;
  }
  // Records the compositor's font only when askFont is set, which lets the alias fallback test
  // read what layout chose.
  void onCompositStart(IRichCompositor* compositor) override {
    if (askFont) font = compositor->getFont();
  }

  bool cached = true;
  bool newlineBefore = false;
  bool newlineFollow = false;
  int16_t descent = 0;
  bool descentAligned = false;
  bool askFont = false;
  dfont::GlyphFont* font = nullptr;
  RAttributeMap parsed;

 private:
  uint16_t _code;
};

// The node a compositor asks for its preferred size.
class TestRichNode : public IRichNode {
 public:
  IRichParser* getParser() override { return nullptr; }
  IRichCompositor* getCompositor() override { return nullptr; }
  uint32_t getActualSize() override { return 0; }
  // The preferred size round-trips through the packed 32-bit form; after a reset it becomes the
  // metrics state's size.
  uint32_t getPreferredSize() override { return preferred.pack(); }
  void setPreferredSize(uint32_t size) override { preferred = RSize::unpack(size); }
  void setString(const char*) override {}
  void appendString(const char*) override {}
  const char* getString() override { return ""; }
  void addTouchable(IRichElement*) override {}
  void addOverlayNode(kite::Node*) override {}
  void removeOverlayNode(kite::Node*) override {}
  IRichAtlas* findAtlas(kite::Texture2D*, uint32_t, int) override { return nullptr; }

  RSize preferred;
};

TEST(RichElements, ParseIdTreeAndLookup) {
  TestElement root(RRect(), 0);
  // Attributes come as name/value pairs ending at a null. The pair "title", nullptr ends the list,
  // so "after" is never seen.
  const char* attributes[] = {"id",    " 12px", "class", "a", "id",   "7",
                              "title", nullptr, "after", "x", nullptr};
  EXPECT_TRUE(root.parse(nullptr, attributes));
  // The id value goes through the length syntax, so " 12px" gives 12. The first "id" wins: the map
  // keeps " 12px" and drops the later "7".
  EXPECT_EQ(root.getID(), 12);
  EXPECT_EQ(root.parsed, (RAttributeMap{{"class", "a"}, {"id", " 12px"}}));
  TestElement bare(RRect(), 0);
  // A null list parses successfully, with id 0 and an empty map.
  EXPECT_TRUE(bare.parse(nullptr, nullptr));
  EXPECT_EQ(bare.getID(), 0);
  EXPECT_TRUE(bare.parsed.empty());

  // root(12) -> [a(0) -> [b(5)], c(5)]: depth first, the element itself first.
  auto* a = TestElement::glyph();
  auto* b = TestElement::glyph();
  auto* c = TestElement::glyph();
  const char* five[] = {"id", "5", nullptr};
  b->parse(nullptr, five);
  c->parse(nullptr, five);
  a->addChild(b);
  root.addChild(a);
  root.addChild(c);
  EXPECT_EQ(a->getParent(), &root);
  EXPECT_EQ(root.getChildren()->size(), 2u);
  // The search is depth first and checks the element itself first. Id 5 finds b inside a before
  // the sibling c, and id 0 finds a, the first element left at the default id.
  EXPECT_EQ(root.findElementByID(12), &root);
  EXPECT_EQ(root.findElementByID(5), b);
  EXPECT_EQ(root.findElementByID(0), a);
  EXPECT_EQ(root.findElementByID(99), nullptr);
  // After all children are removed, the list itself is gone, so getChildren returns null rather
  // than an empty list.
  root.removeAllChildren();
  EXPECT_EQ(root.getChildren(), nullptr);
}

TEST(RichElements, PredicatesOfTheModelClasses) {
  REleHTMLRoot root;
  REleHTMLNotSupport unsupported;
  EXPECT_TRUE(root.isLocalFrame() && root.isCachedComposit() && root.isNewlineBefore() &&
              root.isNewlineFollow() && root.onCompositFinish(nullptr));
  EXPECT_FALSE(root.isStyleScope() || root.isDescentAligned() || root.isBatchedDrawable());
  EXPECT_FALSE(unsupported.isLocalFrame() || unsupported.isCachedComposit() ||
               unsupported.isNewlineBefore() || unsupported.onCompositFinish(nullptr));
  EXPECT_TRUE(unsupported.canLinewrap());
  // The unsupported element reports opaque white and no font alias.
  EXPECT_EQ(unsupported.getColor(), 0xFFFFFFFFu);
  EXPECT_EQ(unsupported.getFontAlias(), nullptr);
}

class LineCacheTest : public ::testing::Test {
 protected:
  // _node is declared before _compositor, so it is constructed before the compositor receives its
  // address.
  LineCacheTest() : _compositor(&_node) {}

  // Resetting before each test points the metrics state at the root cache. Before any reset that
  // cache pointer is null, as the compositor test checks.
  void SetUp() override { _compositor.reset(); }

  // Appends owned elements to the root cache; answers the flush with line width `width`.
  RRect flush(int width) {
    // Each flush appends every owned element again, so a second flush within one test lays the
    // same elements out anew. The cache only borrows the elements; _elements owns them.
    _compositor.getMetricsState()->size.w = int16_t(width);
    for (auto& e : _elements) _compositor.getRootCache()->appendElement(e.get());
    return _compositor.getRootCache()->flush(&_compositor);
  }
  TestElement* add(TestElement* e) {
    _elements.emplace_back(e);
    return e;
  }
  void addText(const std::string& text) {
    for (char c : text) add(TestElement::glyph(uint16_t(c)));
  }
  RPos at(size_t i) { return _elements[i]->getLocalPosition(); }

  TestRichNode _node;
  RSimpleHTMLCompositor _compositor;
  std::vector<std::unique_ptr<TestElement>> _elements;
};

TEST_F(LineCacheTest, EmptyCacheReturnsZeroAndKeepsThePen) {
  _compositor.getMetricsState()->pen = {3, -7};
  // With nothing to lay out, the flush gives an empty rectangle and leaves the pen alone.
  EXPECT_EQ(flush(100), RRect());
  EXPECT_EQ(_compositor.getMetricsState()->pen, (RPos{3, -7}));
}

TEST_F(LineCacheTest, TenGlyphsFitAWidthOf100AndTheEleventhWraps) {
  addText("aaaaaaaaaaa");
  const RRect block = flush(100);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(at(i), (RPos{int16_t(10 * i), -10})) << i;
  EXPECT_EQ(at(10), (RPos{0, -20}));
  EXPECT_EQ(block, rectOf(0, 0, 100, 20));
  // The pen is left at the start of the next line, and the flush empties the cache.
  EXPECT_EQ(_compositor.getMetricsState()->pen, (RPos{0, -20}));
  EXPECT_TRUE(_compositor.getRootCache()->getElements()->empty());
}

TEST_F(LineCacheTest, WidthZeroOrWrapOffKeepsOneLine) {
  addText(std::string(40, 'a'));
  EXPECT_EQ(flush(0), rectOf(0, 0, 400, 10));
  EXPECT_EQ(at(39), (RPos{390, -10}));
  _compositor.reset();
  _compositor.getRootCache()->setWrapline(false);
  EXPECT_EQ(flush(50), rectOf(0, 0, 400, 10));
}

TEST_F(LineCacheTest, WordWrapCutsBackToTheLastSpace) {
  struct Case {
    const char* text;
    bool wrapword;
    size_t firstOfLine2;
  };
  for (const Case& c :
       std::vector<Case>{{"aaa bbb", true, 4}, {"aaa bbb", false, 5}, {"aaaaaaa", true, 5}}) {
    SCOPED_TRACE(std::string(c.text) + (c.wrapword ? " wrapword" : ""));
    _elements.clear();
    _compositor.reset();
    _compositor.getRootCache()->setWrapword(c.wrapword);
    addText(c.text);
    flush(55);
    for (size_t i = 0; i < _elements.size(); ++i) {
      const bool second = i >= c.firstOfLine2;
      const size_t column = second ? i - c.firstOfLine2 : i;
      EXPECT_EQ(at(i), (RPos{int16_t(10 * column), int16_t(second ? -20 : -10)})) << i;
    }
  }
}

TEST_F(LineCacheTest, ABoxAloneOnItsLineTakesItsHeightAndSpacing) {
  _compositor.getRootCache()->setSpacing(4);
  // A 50 by 30 box whose top sits at its position, with advance 0, forcing a newline after itself.
  TestElement* paragraph = add(new TestElement(rectOf(0, 0, 50, 30), 0));
  paragraph->newlineFollow = true;
  add(TestElement::glyph());
  EXPECT_EQ(flush(200), rectOf(0, 0, 50, 44));
  EXPECT_EQ(at(0), (RPos{0, 0}));
  EXPECT_EQ(at(1), (RPos{0, -34 - 10}));
  EXPECT_EQ(_compositor.getMetricsState()->pen.y, -48);
}

TEST_F(LineCacheTest, AlignmentAndPadding) {
  addText("aaaaa");
  _compositor.getRootCache()->setHAlign(2);
  // When centered, five glyphs are 50 wide, so they start at (200 - 50) / 2 = 75 and the last one
  // at 115. An aligned line reports the full width of 200.
  EXPECT_EQ(flush(200), rectOf(0, 0, 200, 10));
  EXPECT_EQ(at(0).x, 75);
  EXPECT_EQ(at(4).x, 115);

  _compositor.reset();
  _compositor.getRootCache()->setHAlign(1);
  flush(200);
  // Right alignment starts at 200 - 50 = 150.
  EXPECT_EQ(at(0).x, 150);

  // Left with padding 5: every line moves by 5 and the block is 10 wider.
  _compositor.reset();
  _compositor.getRootCache()->setHAlign(0);
  _compositor.getRootCache()->setPadding(5);
  _elements.clear();
  addText("aaaaaaaaaaaa");
  const RRect block = flush(100);
  EXPECT_EQ(at(0).x, 5);
  // After the ninth: 80 + 10 + 10 + 2 × 5 > 100.
  EXPECT_EQ(at(8), (RPos{85, -10}));
  EXPECT_EQ(at(9), (RPos{5, -20}));
  EXPECT_EQ(block.size.w, 100);
}

TEST_F(LineCacheTest, DescentAlignedImageSitsOnTheLowestDescender) {
  // A glyph with ascent 10 and a descender reaching 4 below its baseline. The image is 20 high,
  // its top is 20 above its position, and it has no descender of its own.
  TestElement* glyph = add(new TestElement(rectOf(0, 10, 10, 14), 10));
  glyph->descent = -4;
  TestElement* image = add(new TestElement(rectOf(0, 20, 20, 20), 20));
  image->descentAligned = true;
  flush(0);
  // The image stands on the descender. Its bottom at -20 is also the bottom of the glyph box, so
  // the baseline lands at -20 + 4 = -16, and the image's position sits 4 below it.
  EXPECT_EQ(at(1).y, at(0).y - 4);
  EXPECT_EQ(at(0), (RPos{0, -16}));
}

TEST_F(LineCacheTest, AnElementWiderThanTheLineStartsItAtZero) {
  // A 150-wide element on a 100-wide line cannot fit anywhere, so it is placed at the line start
  // regardless.
  add(new TestElement(rectOf(0, 10, 150, 10), 150));
  addText("aa");
  flush(100);
  EXPECT_EQ(at(0), (RPos{0, -10}));
  // The test is skipped while the pen is at 0, so the next one joins; the third wraps.
  EXPECT_EQ(at(1), (RPos{150, -10}));
  EXPECT_EQ(at(2), (RPos{0, -20}));
}

TEST_F(LineCacheTest, ContentPastThe16BitRangeIsNeverWrapped) {
  // newlineFollow puts each glyph on its own 10-high line, so 100000 lines would need a million
  // units, far past the int16_t range.
  for (int i = 0; i < 100000; ++i) add(TestElement::glyph())->newlineFollow = true;
  const RRect block = flush(300);
  int16_t previous = INT16_MAX;
  for (size_t i = 0; i < _elements.size(); ++i) {
    // Positions must never rise: past the limit they stay at INT16_MIN instead of wrapping to
    // positive values. The block height is held at INT16_MAX and the pen at INT16_MIN.
    ASSERT_LE(at(i).y, previous) << i;
    previous = at(i).y;
  }
  EXPECT_EQ(at(0).y, -10);
  EXPECT_EQ(at(99999).y, INT16_MIN);
  EXPECT_EQ(block.size.h, INT16_MAX);
  EXPECT_EQ(_compositor.getMetricsState()->pen.y, INT16_MIN);
}

TEST_F(LineCacheTest, ContentPastThe16BitRangeIsReportedOncePerCache) {
  // 4000 lines of 10 already pass -32768 in the first flush. Three flushes without a reset append
  // and overflow again each time, yet the message must appear only once.
  for (int i = 0; i < 4000; ++i) add(TestElement::glyph())->newlineFollow = true;
  // CaptureStdout and GetCapturedStdout are gtest internals that collect what is printed to
  // standard output between the two calls.
  testing::internal::CaptureStdout();
  for (int round = 0; round < 3; ++round) flush(300);
  const std::string logged = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = logged.find("is not laid out"); at != std::string::npos;
       at = logged.find("is not laid out", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << logged;
  EXPECT_EQ(_compositor.getMetricsState()->pen.y, INT16_MIN);
}

TEST(RichCompositor, ResetStateAndStacks) {
  TestRichNode node;
  node.preferred = {300, 0};
  RSimpleHTMLCompositor compositor(&node);
  // Before the first reset, the metrics state has no cache, the font alias is "default", and the
  // root cache wraps lines.
  EXPECT_EQ(compositor.getMetricsState()->cache, nullptr);
  EXPECT_STREQ(compositor.getRenderState()->fontAlias, "default");
  EXPECT_TRUE(compositor.getRootCache()->isWrapline());
  compositor.getRenderState()->color = 0xFF00FF00;
  // Reset drops this pushed metrics state. Afterwards pen and origin are zero, the size is the
  // node's preferred 300 by 0, and the cache is the root cache.
  compositor.pushMetricsState()->pen = {4, 4};
  compositor.reset();
  RMetricsState* state = compositor.getMetricsState();
  EXPECT_EQ(state->pen, RPos());
  EXPECT_EQ(state->origin, RPos());
  EXPECT_EQ(state->size, (RSize{300, 0}));
  EXPECT_EQ(state->cache, compositor.getRootCache());
  EXPECT_EQ(compositor.getRenderState()->color, 0xFF00FF00u) << "defaults survive reset";
  // Pops of empty stacks change nothing; pushes copy.
  compositor.popMetricsState();
  compositor.popRenderState();
  EXPECT_EQ(compositor.getMetricsState(), state);
  // Pushing copies the current render state and popping restores the earlier one, so the change to
  // 1 does not leak.
  RRenderState* pushed = compositor.pushRenderState();
  EXPECT_EQ(pushed->color, 0xFF00FF00u);
  pushed->color = 1;
  compositor.popRenderState();
  EXPECT_EQ(compositor.getRenderState()->color, 0xFF00FF00u);
}

TEST(RichCompositor, UnknownAliasLaysOutWithTheDefaultFont) {
  dfont::GlyphFont* standard = dfont::FontCatalog::getInstance()->findFont("default", false);
  if (!standard) TEST_SKIP_WITHOUT_PACKAGE("fonts-wqy-microhei") << "no default font";
  TestRichNode node;
  RSimpleHTMLCompositor compositor(&node);
  compositor.reset();
  std::string alias = "no-such-alias";
  // The render state keeps the pointer from c_str(), so alias must stay alive until composit
  // returns.
  compositor.getRenderState()->fontAlias = alias.c_str();
  auto* root = new REleHTMLRoot();
  auto* glyph = TestElement::glyph();
  glyph->askFont = true;
  root->addChild(glyph);
  EXPECT_TRUE(compositor.composit(root));
  // An alias the catalog does not know makes layout fall back to the same GlyphFont that the
  // catalog returns for "default".
  EXPECT_EQ(glyph->font, standard);
  delete root;
}

TEST(RichCompositor, TopLevelBlocksStackWithTheRootSpacing) {
  TestRichNode node;
  RSimpleHTMLCompositor compositor(&node);
  // The spacing set before reset is still used after it.
  compositor.getRootCache()->setSpacing(5);
  compositor.reset();
  std::vector<std::unique_ptr<REleHTMLRoot>> roots;
  for (int r = 0; r < 2; ++r) {
    roots.push_back(std::make_unique<REleHTMLRoot>());
    for (int i = 0; i < 3; ++i) roots.back()->addChild(TestElement::glyph());
    // Not placed and not measured: laid out as if the tag were absent.
    auto* unsupported = new REleHTMLNotSupport();
    unsupported->addChild(TestElement::glyph());
    roots.back()->addChild(unsupported);
    EXPECT_TRUE(compositor.composit(roots.back().get()));
  }
  EXPECT_EQ(roots[0]->getLocalPosition(), (RPos{0, 0}));
  // Root 1 starts 15 down: root 0's 10-high line plus spacing 5.
  EXPECT_EQ(roots[1]->getLocalPosition(), (RPos{0, -15}));
  // Three glyphs plus the unsupported tag's one child make 40 by 10; the tag adds no extent of its
  // own.
  EXPECT_EQ(roots[1]->getMetrics()->rect, rectOf(0, 0, 40, 10));
  // The compositor's rect covers both blocks, 10 + 5 + 10 = 25 high.
  EXPECT_EQ(*compositor.getRect(), rectOf(0, 0, 40, 25));
  // Children are placed in their root's frame; the unsupported tag's child follows on.
  RElementList* children = roots[1]->getChildren();
  EXPECT_EQ((*children)[2]->getLocalPosition(), (RPos{20, -10}));
  EXPECT_EQ((*(*children)[3]->getChildren())[0]->getLocalPosition(), (RPos{30, -10}));
  // The render walk: global positions are the boxes' top-left corners in node space.
  roots[1]->render(nullptr, RRect());
  EXPECT_EQ(roots[1]->getGlobalPosition(), (RPos{0, -15}));
  // The global position adds the parent's global position and the box top to the local position.
  // So y is -15 + (-10) + 10 = -15, and x is 0 + 20.
  EXPECT_EQ((*children)[2]->getGlobalPosition(), (RPos{20, -15}));
}

}  // namespace
