/*
 * Lays out an atlas label in three passes over the label's own fields; the formatter keeps no
 * state between calls. createStringSprites looks each character up in the font atlas, records its
 * position and sets the content size. multilineText and alignText read the positions it recorded:
 * the first rewrites the current text with line breaks, the second shifts each line for centre or
 * right alignment. Positions are computed in pixels and divided by the content scale factor when
 * stored.
 */
#include "kite/2d/labels/LabelTextFormatter.h"

#include <algorithm>
#include <vector>

#include "kite/2d/labels/FontAtlas.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"

namespace kite {

namespace {

using Units = std::vector<unsigned short>;

void append(Units& to, const Units& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

bool LabelTextFormatter::createStringSprites(Label* label) {
  label->_letterCount = 0;
  const int n = label->getStringLength();
  // The letter count is reset first, so an empty text leaves no letters from an earlier one.
  if (n <= 0 || label->_currentText.empty()) return false;

  const float csf = directorContentScaleFactor();
  const float lineHeight = label->_commonLineHeight;
  const int numLines = std::max(label->_stringNumLines, 0);
  // Held to the int range, so that no conversion below can overflow.
  constexpr float kMaxHeight = 2147483520.0f;  // the largest float below 2^31
  // Lines times line height: 3 lines of 20 give 60.
  unsigned int totalHeight = unsigned(std::clamp(lineHeight * float(numLines), 0.0f, kMaxHeight));
  int y = 0;
  if (label->_height > 0) {
    const float boxHeight = csf * float(label->_height);
    const unsigned int fullHeight = totalHeight;
    if (boxHeight < float(totalHeight)) {
      const int fitting = lineHeight > 0 ? int(boxHeight / lineHeight) : 0;
      totalHeight = unsigned(lineHeight * float(fitting));
    }
    switch (label->_vAlignment) {
      case TextVAlignment::TOP:
        y = int(boxHeight);
        break;
      case TextVAlignment::CENTER:
        y = int((boxHeight + float(totalHeight)) * 0.5f);
        break;
      case TextVAlignment::BOTTOM:
        y = int(totalHeight);
        break;
      default:
        y = int(fullHeight);
        break;
    }
  } else {
    y = int(totalHeight);
  }

  const bool clip = label->_labelType == Label::LabelType::TTF && label->_clipMarginEnabled;
  int penX = 0;
  int longestLine = 0;
  int lineIndex = 0;
  bool lineStart = true;
  int clipTop = 0;
  int clipBottom = 0;
  FontLetterDefinition def;
  int advance = 0;
  const std::u16string& text = label->_currentText;
  const FontAtlas* atlas = label->_fontAtlas;
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[size_t(i)];
    int xOffset, yOffset;
    // A character missing from the atlas gets -1 for both offsets and the advance.
    if (atlas->getLetterDefinitionForChar(c, def)) {
      xOffset = int(def.offsetX);
      yOffset = int(def.offsetY);
      advance = def.xAdvance;
    } else {
      xOffset = yOffset = advance = -1;
    }
    if (c == u'\n') {
      y = int(float(y) - lineHeight);
      label->recordPlaceholderInfo(i);
      if (lineHeight > float(y)) break;
      penX = 0;
      ++lineIndex;
      lineStart = true;
      continue;
    }
    // clipTop tracks the smallest y offset on the first line only. clipBottom restarts on each
    // line, so after the loop it holds the last line's smallest bottom clip.
    if (clip && def.height > 0) {
      if (lineStart) {
        clipBottom = def.clipBottom;
        if (lineIndex == 0) clipTop = yOffset;
        lineStart = false;
      } else {
        clipBottom = std::min(clipBottom, def.clipBottom);
        if (lineIndex == 0) clipTop = std::min(clipTop, yOffset);
      }
    }
    const int kerning =
        label->_horizontalKernings.empty() ? 0 : label->_horizontalKernings[size_t(i)];
    const Point position(float(xOffset + penX + kerning) / csf, float(y - yOffset) / csf);
    // The pen advances only for recorded letters, so unrecorded ones take no width.
    if (label->recordLetterInfo(position, def, i)) {
      penX += advance + kerning;
      longestLine = std::max(longestLine, penX);
    } else if (label->_missingLetters.find(c) == std::u16string::npos) {
      // Once per letter and font: a text set every frame must not flood the log.
      label->_missingLetters.push_back(c);
      char letter[8] = {};
      cc_utf8_encode_char(c, letter);
      log("WARNING: can't find letter definition in font file for letter: %s",
          loggedText(letter).c_str());
    }
  }

  float width;
  const float lastWidth = csf * def.width;
  // If the last looked-up letter is wider than its advance, the overhang counts: longest 100,
  // advance 10, width 14 gives 104.
  if (lastWidth > float(advance)) {
    width = lastWidth + float(longestLine - advance);
  } else {
    width = float(longestLine);
  }
  float height = float(totalHeight);
  if (label->_height > 0) height = csf * float(label->_height);
  // Clipping trims the height by both margins and moves every letter down by the bottom one.
  if (clip) {
    height -= csf * float(int(float(clipTop + clipBottom) / csf));
    for (int i = 0; i < label->_letterCount; ++i) {
      label->_letters[size_t(i)].position.y -= float(clipBottom) / csf;
    }
  }
  label->setContentSize(Size(width / csf, height / csf));
  return true;
}

// Walks the recorded letters, building the current word and the result text. Positions are
// multiplied by the label's x scale and compared with the wrap width from the start of the current
// line.
bool LabelTextFormatter::multilineText(Label* label) {
  const int limit = label->_letterCount;
  const float scale = label->getScaleX();
  const float lineWidth = float(label->_maxLineWidth);
  const bool breakAnywhere = label->_lineBreakWithoutSpace;
  const std::u16string& text = label->_currentText;
  const auto& letters = label->_letters;

  Units result;
  result.reserve(size_t(std::max(limit, 0)));
  Units word;
  word.reserve(25);
  float startOfWord = -1;
  float startOfLine = -1;
  bool wordStarted = false;
  bool lineStarted = false;
  int skip = 0;
  int j = 0;

  // Trims the word's trailing whitespace, ends it with a newline and resets both word and line.
  auto endWordAndLine = [&] {
    cc_utf8_trim_ws(word);
    word.push_back(u'\n');
    append(result, word);
    word.clear();
    wordStarted = lineStarted = false;
    startOfWord = startOfLine = -1;
  };

  // j counts consumed letters and skip counts letters without a valid definition. A newline among
  // the skipped ones still ends the line.
  while (j + skip < limit) {
    int skipped = 0;
    while (j + skip + skipped < limit && !letters[size_t(j + skip + skipped)].def.validDefinition) {
      if (text[size_t(j + skip + skipped)] == u'\n') endWordAndLine();
      ++skipped;
    }
    skip += skipped;
    if (j + skip >= limit) break;

    const int index = j + skip;
    const unsigned short c = text[size_t(index)];
    const Label::LetterInfo& letter = letters[size_t(index)];

    if (!wordStarted) {
      startOfWord = letter.position.x * scale;
      wordStarted = true;
    }
    const bool lineStartsHere = !lineStarted;
    if (!lineStarted) {
      startOfLine = startOfWord;
      lineStarted = true;
    }

    // Whitespace ends the word and joins the result even past the wrap width.
    if (isspace_unicode(c)) {
      word.push_back(c);
      append(result, word);
      word.clear();
      wordStarted = false;
      startOfWord = -1;
      ++j;
      continue;
    }

    // A non-CJK letter after CJK text closes the word, so CJK letters break one by one.
    if (!iscjk_unicode(c) && !word.empty() && iscjk_unicode(word.back())) {
      append(result, word);
      word.clear();
      word.push_back(c);
      wordStarted = false;
      startOfWord = -1;
      ++j;
      continue;
    }

    const float right = (letter.position.x + letter.contentSize.width) * scale;
    // The letter fits when its right edge minus the line start stays within the width: start 0,
    // width 100, edge 95 fits, 105 does not.
    if (right - startOfLine <= lineWidth) {
      word.push_back(c);
      ++j;
      continue;
    }

    // In word mode the overflowing letter stays with its word, and the line ends before that word.
    // An all-space result is cleared. The next letter's line start becomes the word's start.
    if (!breakAnywhere && !iscjk_unicode(c)) {
      word.push_back(c);
      if (cc_utf8_find_last_not_char(result, u' ') != -1) {
        cc_utf8_trim_ws(result);
        if (!result.empty()) result.push_back(u'\n');
      } else {
        result.clear();
      }
      lineStarted = false;
      startOfLine = -1;
      ++j;
      continue;
    }

    if (lineStartsHere && word.empty()) {
      // Wider than the whole line: alone on its line, and the walk moves on.
      word.push_back(c);
      append(result, word);
      word.clear();
      if (index + 1 < limit) result.push_back(u'\n');
      wordStarted = lineStarted = false;
      startOfWord = startOfLine = -1;
      ++j;
      continue;
    }
    // Here j is not advanced, so the same letter is tried again on the new line.
    endWordAndLine();
  }
  append(result, word);
  label->setCurrentString(std::u16string(result.begin(), result.end()));
  return true;
}

// Letter indices include each newline, so a line's first index is chars + lineNumber: in "ab\ncd"
// the second line starts at 2 + 1 = 3 and ends at 4.
bool LabelTextFormatter::alignText(Label* label) {
  const std::u16string& text = label->_currentText;
  const size_t n = text.size();
  // A fixed width wider than the text becomes the content width, so lines align within the box.
  if (float(label->_width) > label->_contentSize.width) {
    label->setContentSize(Size(float(label->_width), label->_contentSize.height));
  }
  const float contentWidth = label->_contentSize.width;
  int chars = 0;
  int lineNumber = 0;
  int lineLength = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != u'\n') {
      ++lineLength;
      continue;
    }
    // An empty line still takes one newline index.
    if (lineLength == 0) {
      ++lineNumber;
      continue;
    }
    const int last = chars + lineLength - 1 + lineNumber;
    // A line is left unshifted when its last index is past the recorded letters or its last letter
    // is invalid.
    if (last < label->_letterCount && label->_letters[size_t(last)].def.validDefinition) {
      const Label::LetterInfo& lastLetter = label->_letters[size_t(last)];
      const float right = lastLetter.position.x + lastLetter.contentSize.width;
      float shift = 0;
      if (label->_hAlignment == TextHAlignment::RIGHT) {
        shift = contentWidth - right;
      } else if (label->_hAlignment == TextHAlignment::CENTER) {
        // Centre with content 100 and line right 60 gives a shift of 20.
        shift = contentWidth * 0.5f - right * 0.5f;
      }
      if (shift != 0) {
        const int first = chars + lineNumber;
        for (int k = first; k < first + lineLength && k < label->_letterCount; ++k) {
          label->_letters[size_t(k)].position.x += shift;
        }
      }
    }
    chars += lineLength;
    ++lineNumber;
    lineLength = 0;
  }
  return true;
}

}  // namespace kite
