// The rich-text markup parser, the text and inline elements, and the label that lays them
// out and hands them to its atlases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/dfont/FontCatalog.h"
#include "game/dfont/FontUtils.h"
#include "game/richtext/CCHTMLLabel.h"
#include "game/richtext/RCompositor.h"
#include "game/richtext/REleMedia.h"
#include "game/richtext/REleTable.h"
#include "game/richtext/REleText.h"
#include "game/richtext/RParser.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/TextureAtlas.h"
#include "richtext/RichTextTestSupport.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"

namespace {

using namespace kite::extension;

// The elements of a parse as one line: glyphs as their character, tags as their class.
std::string markupTreeText(IRichElement* element) {
  // An element is printed as a single character when it carries a non-zero character code or is an
  // REleGlyph, so a glyph never gets brackets even when its code is 0.
  if (const uint16_t code = element->getCharCode();
      code != 0 || dynamic_cast<REleGlyph*>(element)) {
    if (code == '\n') return "\\n";
    // Codes below 0x80 print as themselves, so 'a' gives "a". Every other code unit goes through
    // snprintf, so 0x4E2D gives "U+4E2D".
    if (code < 0x80) return std::string(1, char(code));
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    return hex;
  }
  // A tag that casts to none of the classes below prints as "?". Where an element casts to more
  // than one class, the first match in this chain names it.
  std::string name = "?";
  if (dynamic_cast<REleHTMLRoot*>(element))
    name = "Root";
  else if (dynamic_cast<REleHTMLNotSupport*>(element))
    name = "NotSupport";
  else if (dynamic_cast<REleHTMLP*>(element))
    name = "P";
  else if (dynamic_cast<REleHTMLBR*>(element))
    name = "BR";
  else if (dynamic_cast<REleHTMLFont*>(element))
    name = "Font";
  else if (dynamic_cast<REleHTMLU*>(element))
    name = "U";
  else if (dynamic_cast<REleHTMLHR*>(element))
    name = "HR";
  else if (dynamic_cast<REleHTMLTable*>(element))
    name = "Table";
  else if (dynamic_cast<REleHTMLRow*>(element))
    name = "Row";
  else if (dynamic_cast<REleHTMLCell*>(element))
    name = "Cell";
  else if (dynamic_cast<REleHTMLImg*>(element))
    name = "Img";
  else if (dynamic_cast<REleHTMLSprite*>(element))
    name = "Sprite";
  else if (dynamic_cast<REleArmature*>(element))
    name = "Armature";
  else if (dynamic_cast<REleHTMLButton*>(element))
    name = "Button";
  else if (dynamic_cast<REleHTMLAnchor*>(element))
    name = "A";
  // Every tag prints its brackets, so a tag without children still shows as "Img[]". A null child
  // list prints the same as an empty one.
  std::string text = name + "[";
  if (RElementList* children = element->getChildren()) {
    for (size_t i = 0; i < children->size(); ++i) {
      if (i) text += ",";
      text += markupTreeText((*children)[i]);
    }
  }
  return text + "]";
}

// Frees a parse result: each top-level element first, then the list itself. Holding it in a
// unique_ptr frees it on every exit from a test, including a failed ASSERT.
struct MarkupListDeleter {
  void operator()(RElementList* list) const {
    for (IRichElement* element : *list) delete element;
    delete list;
  }
};
using MarkupList = std::unique_ptr<RElementList, MarkupListDeleter>;

// A null list prints "null", which tells a failed parse apart from an empty one. Top-level trees
// are joined by single spaces.
std::string markupListText(RElementList* list) {
  if (!list) return "null";
  std::string text;
  for (IRichElement* element : *list) text += (text.empty() ? "" : " ") + markupTreeText(element);
  return text;
}

// Parses with a null owner and the given plain mode. The list is freed before returning, so the
// string is the only thing that survives.
std::string parsedMarkup(const char* markup, bool plain = false) {
  RSimpleHTMLParser parser(nullptr);
  parser.setPlainMode(plain);
  MarkupList list(parser.parseString(markup));
  return markupListText(list.get());
}

TEST(RichMarkupParser, TreesOfMarkup) {
  struct Case {
    const char* markup;
    bool plain;
    const char* tree;
  };
  const Case cases[] = {
      {"", false, "Root[]"},
      {"a<b>c</b>", false, "Root[a,NotSupport[c]]"},
      {"<span>x</span>", false, "Root[NotSupport[x]]"},
      // Not well-formed: every character shows.
      {"a<b", false, "Root[a,<,b]"},
      {"a & b", false, "Root[a, ,&, ,b]"},
      {"<p>x", false, "Root[<,p,>,x]"},
      {"<br>", true, "Root[<,b,r,>]"},
      {"&lt;&#65;", false, "Root[<,A]"},
      {"<tr>x</tr>", false, "Root[NotSupport[x]]"},
      {"<table><tr><td>x</td></tr></table>", false, "Root[Table[Row[Cell[x]]]]"},
      // Rows only directly in a table, cells only directly in a row.
      {"<table><td>x</td><u><tr/></u></table>", false,
       "Root[Table[NotSupport[x],U[NotSupport[]]]]"},
      {"<img src=\"q.png\"/><sprite/><armature/><button>b</button><a>c</a>", false,
       "Root[Img[],Sprite[],Armature[],Button[b],A[c]]"},
      {"a\nb", false, "Root[a,\\n,b]"},
      // White space only between two tags gives nothing.
      {"<p>a</p>\n  <div>b</div>", false, "Root[P[a],P[b]]"},
      {"<font face=\"f\" color=\"#FF0000\">a<br/>b</font><hr/><u>c</u>", false,
       "Root[Font[a,BR[],b],HR[],U[c]]"},
      {"<body><node/><root/></body>", false, "Root[Root[Root[],Root[]]]"},
      // Beyond the BMP: two code units.
      {"\xF0\x9F\x98\x80", false, "Root[U+D83D,U+DE00]"},
  };
  // Streaming the markup names the failing row, because every row shares this single loop.
  for (const Case& c : cases) EXPECT_EQ(parsedMarkup(c.markup, c.plain), c.tree) << c.markup;

  RSimpleHTMLParser parser(nullptr);
  // A null input yields a null list, unlike "" above, which yields an empty Root.
  EXPECT_EQ(parser.parseString(nullptr), nullptr);
}

TEST(RichMarkupParser, NestingPastTheReaderLimitIsPlainText) {
  std::string deep;
  // 150 nested opening tags go past the reader's nesting limit, so the whole input falls back to
  // plain text.
  for (int i = 0; i < 150; ++i) deep += "<u>";
  deep += "x";
  for (int i = 0; i < 150; ++i) deep += "</u>";
  RSimpleHTMLParser parser(nullptr);
  MarkupList list(parser.parseString(deep.c_str()));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  IRichElement* root = list->front();
  ASSERT_TRUE(dynamic_cast<REleHTMLRoot*>(root));
  ASSERT_TRUE(root->getChildren());
  // Each byte becomes one glyph under the root: 150 × 3 + 1 + 150 × 4 = 1051 children.
  EXPECT_EQ(root->getChildren()->size(), deep.size());
  // The first child is the '<' of the first tag, not a U element.
  EXPECT_EQ(root->getChildren()->front()->getCharCode(), '<');

  // Within the limit it nests.
  std::string fine = "<u><u><u>y</u></u></u>";
  // The same parser is reused after the deep input and still nests normally.
  MarkupList nested(parser.parseString(fine.c_str()));
  EXPECT_EQ(markupListText(nested.get()), "Root[U[U[U[y]]]]");
}

TEST(RichMarkupParser, Files) {
  RSimpleHTMLParser parser(nullptr);
  // A file that cannot be found gives a null list, the same as a null string.
  EXPECT_EQ(parser.parseFile("no-such-markup.html"), nullptr);
  // The fixture path is resolved against the source tree, so the test does not depend on the
  // working directory.
  const std::string path = test::sourcePath("tests/fixtures/richtext/basic.html");
  MarkupList list(parser.parseFile(path.c_str()));
  EXPECT_EQ(markupListText(list.get()), "Root[Font[R,e,d],P[r,i,g,h,t],U[u,n,d,e,r],BR[],HR[]]");
}

// Lays out without any font: glyphs keep zero boxes.
class NoFontCompositor : public RSimpleHTMLCompositor {
 public:
  NoFontCompositor() : RSimpleHTMLCompositor(nullptr) {}
  // A null font forces the no-font path in layout: glyph boxes stay zero, and only sizes that come
  // from markup attributes count.
  dfont::GlyphFont* getFont() override { return nullptr; }
};

// Returns null for a null element, for a missing child list, or for an index out of range. Chained
// lookups therefore end in null instead of indexing past the end.
IRichElement* markupChild(IRichElement* element, size_t index) {
  return element && element->getChildren() && index < element->getChildren()->size()
             ? (*element->getChildren())[index]
             : nullptr;
}

TEST(RichMarkupLayout, RulesAndBreaksWithoutAFont) {
  struct Case {
    const char* markup;
    RSize size;
  };
  // With a 300-wide frame and padding 10 on each side, a full rule is 280 wide and 50% gives 140.
  // 400% gives 1120, which is past the frame's width.
  const Case cases[] = {
      {"<hr/>", {280, 1}},
      {"<hr width=\"50%\"/>", {140, 1}},
      {"<hr width=\"120\" size=\"3\"/>", {120, 3}},
      // Negative sizes leave the rule without a box.
      {"<hr width=\"-5%\" size=\"-2\"/>", {0, 0}},
      {"<hr width=\"400%\"/>", {1120, 1}},
      // Percentages past the float range or not a number: held to the coordinate range.
      {"<hr width=\"1e40%\"/>", {32767, 1}},
      {"<hr width=\"-1e40%\"/>", {0, 1}},
      {"<hr width=\"nan%\"/>", {0, 1}},
      {"<br/>", {0, 28}},
  };
  for (const Case& c : cases) {
    // A fresh compositor for each case keeps metrics from one row out of the next.
    NoFontCompositor compositor;
    compositor.reset();
    compositor.getMetricsState()->size.w = 300;
    compositor.getRootCache()->setPadding(10);
    RSimpleHTMLParser parser(nullptr);
    MarkupList list(parser.parseString(c.markup));
    ASSERT_TRUE(list);
    // Each top-level element is composited in list order, as the label does.
    for (IRichElement* element : *list) compositor.composit(element);
    // The rule or break is the root's first child; the root itself is never measured here.
    IRichElement* element = markupChild(list->front(), 0);
    ASSERT_TRUE(element) << c.markup;
    EXPECT_EQ(element->getMetrics()->rect.size, c.size) << c.markup;
  }
}

TEST(RichMarkupLayout, ParagraphStyles) {
  RSimpleHTMLParser parser(nullptr);
  MarkupList list(parser.parseString(
      "<p style=\"text-align: right; margin: 4 8; padding: 6; white-space: nowrap\">a</p>"
      "<p style=\"text-align: justify\">b</p><p>c</p>"));
  ASSERT_TRUE(list);
  auto* right = dynamic_cast<REleHTMLP*>(markupChild(list->front(), 0));
  auto* justify = dynamic_cast<REleHTMLP*>(markupChild(list->front(), 1));
  auto* plain = dynamic_cast<REleHTMLP*>(markupChild(list->front(), 2));
  ASSERT_TRUE(right && justify && plain);
  // text-align right reads as alignment 1. Justify reads 0, the same as the label's default
  // alignment.
  EXPECT_EQ(right->getCache()->getHAlign(), 1);
  // With margin "4 8", the paragraph's spacing takes the first number, 4.
  EXPECT_EQ(right->getCache()->getSpacing(), 4);
  EXPECT_EQ(right->getCache()->getPadding(), 6);
  EXPECT_FALSE(right->getCache()->isWrapline());
  EXPECT_EQ(justify->getCache()->getHAlign(), 0);
  EXPECT_TRUE(justify->getCache()->isWrapline());
  // A style without a colour clears the paragraph's colour (it keeps the inherited one);
  // no style keeps opaque white.
  EXPECT_EQ(right->getColor(), 0u);
  // A paragraph without a style keeps opaque white, written RRGGBBAA.
  EXPECT_EQ(plain->getColor(), 0xFFFFFFFFu);
}

// A label over the shared GL context with DejaVu Sans registered.
class RichLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Tests skip, rather than fail, when no headless GL context can be made or the font package is
    // absent.
    if (!test::richTextGLReady(&why)) GTEST_SKIP() << "no headless GL context: " << why;
    // The font is registered under its own alias, in white at size 20, so labels below can name
    // it.
    if (!FontUtils::createFont("markup-dejavu", test::kDejaVuSansFile, 0xFFFFFFFF, 20)) {
      TEST_SKIP_WITHOUT_PACKAGE("fonts-dejavu-core") << "its font is not installed";
    }
  }
  // Labels from create() are autoreleased; clearing the current pool releases them between tests.
  void TearDown() override { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

  // The first glyph of the markup in a label of its own, laid out.
  static IRichElement* glyphAt(CCHTMLLabel* label, std::vector<size_t> path) {
    // Walks the path of child indices starting from the label's first top-level element. An empty
    // path returns that element. It returns null when the label has no elements or when any step
    // is out of range.
    const RElementList& roots = label->getRichNode()->getElements();
    if (roots.empty()) return nullptr;
    IRichElement* element = roots.front();
    for (size_t index : path) element = markupChild(element, index);
    return element;
  }
};

TEST_F(RichLabelTest, DefaultsAndPreferredSize) {
  CCHTMLLabel* empty = CCHTMLLabel::create();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getContentSize().width, 0.0f);
  EXPECT_EQ(empty->getContentSize().height, 0.0f);
  EXPECT_EQ(empty->getString(), "");
  EXPECT_STREQ(empty->getDefaultFontAlias(), "default");
  EXPECT_EQ(empty->getDefaultColor(), 0xFFFFFFFFu);
  EXPECT_EQ(empty->getDefaultSpacing(), 1);
  EXPECT_EQ(empty->getDefaultPadding(), 0);
  EXPECT_EQ(empty->getDefaultAlignment(), 0);
  EXPECT_TRUE(empty->isDefaultWrapline());
  EXPECT_FALSE(empty->isPlainMode());
  // A label created without a size packs a preferred size of 0.
  EXPECT_EQ(empty->getPreferredSize(), 0u);

  CCHTMLLabel* sized =
      CCHTMLLabel::createWithString("x", kite::Size(300.7f, 20.2f), "markup-dejavu");
  ASSERT_TRUE(sized);
  // Both sides are truncated before packing: 300.7 × 20.2 becomes 300 × 20.
  EXPECT_EQ(sized->getPreferredSize(), (RSize{300, 20}).pack());
  // Each side keeps its low 16 bits.
  EXPECT_EQ(packPreferredSize(kite::Size(-1.5f, 70000.0f)), (RSize{-1, 4464}).pack());
  // A NaN side reads as 0, and 5.9 truncates to 5.
  EXPECT_EQ(packPreferredSize(kite::Size(NAN, 5.9f)), (RSize{0, 5}).pack());

  // setString replaces the text and appendString adds to it, so "a" followed by "b" reads "ab".
  sized->setString("a");
  sized->appendString("b");
  EXPECT_EQ(sized->getString(), "ab");
}

TEST_F(RichLabelTest, GlyphColoursFollowFontAndParagraphRules) {
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "<font face=\"markup-dejavu\" color=\"#FF0000\"><p>a</p><p style=\"margin: 4\">b</p>c</font>",
      kite::Size(200, 0), "markup-dejavu");
  ASSERT_TRUE(label);
  // Paths start at the root: {0, 0, 0} is font → first paragraph → 'a'; {0, 2} is the 'c' directly
  // inside the font.
  IRichElement* a = glyphAt(label, {0, 0, 0});
  IRichElement* b = glyphAt(label, {0, 1, 0});
  IRichElement* c = glyphAt(label, {0, 2});
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->getCharCode(), 'a');
  EXPECT_EQ(a->getColor(), 0xFFFFFFFFu);
  // #FF0000 becomes 0xFF0000FF, red with full alpha in RRGGBBAA order.
  EXPECT_EQ(b->getColor(), 0xFF0000FFu);
  EXPECT_EQ(c->getColor(), 0xFF0000FFu);
  EXPECT_STREQ(c->getFontAlias(), "markup-dejavu");
  EXPECT_GT(c->getMetrics()->rect.size.w, 0);
}

TEST_F(RichLabelTest, LayoutSizesTheLabelAndDrawsThroughOneAtlasPerColour) {
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "ab<font color=\"#FF0000\">cd</font><u>e</u><hr/>", kite::Size(100, 0), "markup-dejavu");
  ASSERT_TRUE(label);
  const kite::Size size = label->getContentSize();
  EXPECT_GT(size.width, 20.0f);
  EXPECT_GT(size.height, 15.0f);
  CCHTMLNode* node = label->getRichNode();
  // The rich node sits at the label's content height, so laid-out content hangs downward from its
  // top.
  EXPECT_EQ(node->getPositionY(), size.height);

  // Drawing hands each glyph to the atlas of its colour once.
  node->draw(nullptr, kmMat4(), false);
  // The second draw must not add items again; with repeated items the count of 5 below would grow.
  node->draw(nullptr, kmMat4(), false);
  // Two colours give two atlases: white for a, b and e, red for c and d.
  ASSERT_EQ(node->getAtlases().size(), 2u);
  size_t quads = 0;
  for (CCRichAtlas* atlas : node->getAtlases()) {
    atlas->updateAtlas();
    quads += atlas->getItems().size();
    // After updateAtlas, the atlas draws exactly one quad per item.
    EXPECT_EQ(atlas->getQuadsToDraw(), ssize_t(atlas->getItems().size()));
    // Each quad spans the glyph's texture rectangle with its top left at the glyph.
    for (size_t i = 0; i < atlas->getItems().size(); ++i) {
      IRichElement* item = atlas->getItems()[i];
      const kite::V3F_C4B_T2F_Quad& quad = atlas->getTextureAtlas()->getQuads()[i];
      // Each quad's top-left vertex is the glyph's global position. Its width and height come from
      // the glyph's texture rectangle.
      EXPECT_EQ(quad.tl.vertices.x, item->getGlobalPosition().x);
      EXPECT_EQ(quad.tl.vertices.y, item->getGlobalPosition().y);
      EXPECT_EQ(quad.tr.vertices.x - quad.tl.vertices.x, item->getTexture()->rect.size.w);
      EXPECT_EQ(quad.tl.vertices.y - quad.bl.vertices.y, item->getTexture()->rect.size.h);
    }
  }
  // Five glyphs in all. The underline and the rule are not atlas items.
  EXPECT_EQ(quads, 5u);
  // The red atlas is tinted red.
  const CCRichAtlas* red = node->getAtlases()[0]->getItems().front()->getCharCode() == 'c'
                               ? node->getAtlases()[0]
                               : node->getAtlases()[1];
  EXPECT_EQ(red->getDisplayedColor(), kite::Color3B(255, 0, 0));
  // Overlay: two atlases, the underline and the rule.
  EXPECT_EQ(node->getOverlay()->getChildrenCount(), 4);

  // The same colour set again lays nothing out again; a new one does.
  label->setDefaultColor(0xFFFFFFFF);
  EXPECT_EQ(node->getAtlases().size(), 2u);
  label->setDefaultColor(0xFF00FF00);
  EXPECT_TRUE(node->getAtlases().empty());
  EXPECT_EQ(node->getOverlay()->getChildrenCount(), 0);
}

TEST_F(RichLabelTest, AppendGrowsUpwardAndPlainModeShowsMarkup) {
  CCHTMLLabel* label = CCHTMLLabel::createWithString("one", kite::Size(200, 0), "markup-dejavu");
  ASSERT_TRUE(label);
  const float first = label->getContentSize().height;
  label->appendString("<br/>two");
  const float second = label->getContentSize().height;
  EXPECT_GT(second, first);
  // Appending grows the content, and the node moves up to the new height.
  EXPECT_EQ(label->getRichNode()->getPositionY(), second);
  // Appended markup becomes a second top-level tree instead of joining the first.
  EXPECT_EQ(label->getRichNode()->getElements().size(), 2u);

  label->setPlainMode(true);
  label->setString("<img src=\"x.png\">");
  IRichElement* root = label->getRichNode()->getElements().front();
  ASSERT_TRUE(root->getChildren());
  // In plain mode, each of the 17 characters of the tag is a glyph.
  EXPECT_EQ(root->getChildren()->size(), std::string("<img src=\"x.png\">").size());
  EXPECT_EQ(root->getChildren()->front()->getCharCode(), '<');
}

TEST_F(RichLabelTest, UnderlineRunsEndAtLineBreaks) {
  // "ab" on the first line, "c" wrapped to the second: one bar per line.
  CCHTMLLabel* label =
      CCHTMLLabel::createWithString("<u>abc</u>", kite::Size(30, 0), "markup-dejavu");
  ASSERT_TRUE(label);
  auto* spans = dynamic_cast<REleHTMLU*>(glyphAt(label, {0}));
  ASSERT_TRUE(spans);
  IRichElement* a = glyphAt(label, {0, 0});
  IRichElement* b = glyphAt(label, {0, 1});
  IRichElement* c = glyphAt(label, {0, 2});
  // These asserts confirm the 30-wide frame really wrapped 'c' onto a lower line; y falls going
  // down.
  ASSERT_EQ(a->getLocalPosition().y, b->getLocalPosition().y);
  ASSERT_LT(c->getLocalPosition().y, b->getLocalPosition().y);
  CCHTMLNode* node = label->getRichNode();
  // Underlines and touch rectangles are built at draw time, not at layout.
  node->draw(nullptr, kmMat4(), false);
  ASSERT_EQ(spans->getUnderlines().size(), 2u);
  ASSERT_EQ(spans->getTouchRects().size(), 2u);
  const RMetrics& ma = *a->getMetrics();
  const RMetrics& mb = *b->getMetrics();
  const RMetrics& mc = *c->getMetrics();
  REleSolidPolygon* first = spans->getUnderlines()[0];
  REleSolidPolygon* second = spans->getUnderlines()[1];
  // The first bar starts at the left edge of 'a''s box, not at 'a''s origin.
  const int left = a->getLocalPosition().x + ma.rect.pos.x;
  EXPECT_EQ(first->getLocalPosition().x, left);
  // The bar runs from that edge to the right edge of 'b''s box.
  EXPECT_EQ(first->getMetrics()->rect.size.w,
            b->getLocalPosition().x + mb.rect.pos.x + mb.rect.size.w - left);
  // Thickness is the larger glyph height divided by 20, plus 1, in integer division. For example,
  // a box 23 high gives 23 / 20 + 1 = 2.
  EXPECT_EQ(first->getMetrics()->rect.size.h,
            std::max(ma.rect.size.h / 20 + 1, mb.rect.size.h / 20 + 1));
  // The bar's top sits at the lowest bottom (pos.y − size.h) of the glyphs on its line.
  EXPECT_EQ(first->getLocalPosition().y,
            a->getLocalPosition().y +
                std::min(ma.rect.pos.y - ma.rect.size.h, mb.rect.pos.y - mb.rect.size.h));
  EXPECT_EQ(second->getMetrics()->rect.size.w, mc.rect.size.w);
  EXPECT_EQ(second->getLocalPosition().y, c->getLocalPosition().y + mc.rect.pos.y - mc.rect.size.h);
  // The atlas (one colour, one page) and the two bars.
  EXPECT_EQ(node->getOverlay()->getChildrenCount(), 3);
}

TEST_F(RichLabelTest, DrawsTintedGlyphsAndARuleInPixels) {
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "<font color=\"#FF0000\">IIII</font><u>ab</u><hr/>", kite::Size(60, 0), "markup-dejavu");
  ASSERT_TRUE(label);
  // Putting the label at (2, 2) keeps the drawn content clear of the frame's edges.
  label->setPosition(2, 2);
  kite::Node* root = kite::Node::create();
  root->addChild(label);

  // The shared context is 64 x 64: one unit is one pixel, origin bottom left.
  kmMat4 projection;
  // The projection maps 0..64 on both axes to the 64 × 64 viewport, so one unit is one pixel.
  kmMat4OrthographicProjection(&projection, 0, 64, 0, 64, -1024, 1024);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&projection);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadIdentity();
  kite::Renderer renderer;
  renderer.initGLView();
  glViewport(0, 0, 64, 64);
  // The frame is cleared to dark blue (0, 0, 40), which none of the classifier counts below match.
  test::drawFrame(root, &renderer, kite::Color4B(0, 0, 40, 255));
  const test::RgbaImage image = test::readFramebuffer(64, 64);

  int red = 0, green = 0;
  int longestWhiteRow = 0;
  for (int y = 0; y < 64; ++y) {
    int white = 0;
    for (int x = 0; x < 64; ++x) {
      const kite::Color4B p = test::pixel(image, x, y);
      // A pixel counts as red when red is high and green and blue stay low. Greenish pixels are
      // counted separately and must not appear at all.
      if (p.r > 180 && p.g < 60 && p.b < 80) ++red;
      if (p.g > 100 && p.r < 100) ++green;
      // White is counted per row, and the widest row is kept, because the rule draws a single
      // white line.
      if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
    }
    longestWhiteRow = std::max(longestWhiteRow, white);
  }
  // Four strokes of "I" at 20 px, drawn red through the tint.
  EXPECT_GT(red, 40);
  EXPECT_EQ(green, 0);
  // The rule: one white row across the 60 px of the label (edges rasterised either way).
  EXPECT_NEAR(longestWhiteRow, 60, 1);
  // The frame must also match the stored reference image for this markup.
  EXPECT_TRUE(test::matchesGolden(image, "richtext_label_markup"));
  // The rule is the bottom of the content, at the label's origin.
  const kite::Size size = label->getContentSize();
  EXPECT_LE(size.height, 60.0f);
  // At x = 30, the pixel one row above the content's top still shows the background colour, so
  // nothing is drawn above the content.
  EXPECT_TRUE(test::colourNear(test::pixel(image, 30, 2 + int(size.height) + 1),
                               kite::Color4B(0, 0, 40, 255)));
}

}  // namespace
