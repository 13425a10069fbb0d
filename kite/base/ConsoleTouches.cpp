// The "touch" command: taps and swipes, and the queue that paces them over frames.
#include "kite/base/ConsoleTouches.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "kite/base/Console.h"
#include "kite/base/ConsoleInternal.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/GLView.h"

namespace kite {

namespace {

constexpr char kTouchHelp[] =
    "available touch directives:\n"
    "\ttap x y: simulate touch tap at (x,y)\n"
    "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";

// A coordinate reads completely as a finite float, without leading white space.
bool isFloat(const std::string& word, float* value) {
  if (word.empty() || std::isspace(static_cast<unsigned char>(word[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const float parsed = std::strtof(word.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

struct TouchPoint {
  float x;
  float y;
};

// The straight line of a swipe and the moves on it between its begin and its end: one at each
// whole point along the longer axis short of the end, or, on a swipe longer than the cap, the
// cap's number spread evenly.
class SwipePath {
 public:
  SwipePath(TouchPoint from, TouchPoint to)
      : _from(from), _dx(double(to.x) - from.x), _dy(double(to.y) - from.y) {
    _length = std::max(std::fabs(_dx), std::fabs(_dy));
    const double points = _length > 1 ? std::ceil(_length - 1) : 0;
    _moves = int(std::min<double>(points, Console::kMaxSwipeMoves));
    // The distance between two moves along the longer axis.
    _step = std::max(1.0, _length / (_moves + 1));
  }

  int moveCount() const { return _moves; }
  // The `i`-th move, from 1.
  TouchPoint move(int i) const {
    const double t = i * _step / _length;
    return {float(_from.x + _dx * t), float(_from.y + _dy * t)};
  }

 private:
  TouchPoint _from;
  double _dx;
  double _dy;
  double _length;
  int _moves;
  double _step;
};

enum class TouchPhase { BEGIN, MOVE, END };

// Main thread.
void touchView(GLView* view, TouchPhase phase, intptr_t id, TouchPoint point) {
  intptr_t ids[1] = {id};
  float xs[1] = {point.x};
  float ys[1] = {point.y};
  switch (phase) {
    case TouchPhase::BEGIN:
      view->handleTouchesBegin(1, ids, xs, ys);
      break;
    case TouchPhase::MOVE:
      view->handleTouchesMove(1, ids, xs, ys);
      break;
    case TouchPhase::END:
      view->handleTouchesEnd(1, ids, xs, ys);
      break;
  }
}

}  // namespace

Console::TouchQueue::TouchQueue(std::function<void()> clientFreed)
    : _clientFreed(std::move(clientFreed)) {}

void Console::TouchQueue::perform(Work work) {
  const bool clientWaits = work.waiting && *work.waiting > 0;
  // Nothing but touches is ever first in the queue: other work waits only behind its
  // client's touch.
  const bool touchWaits = work.touchMoves && (!_waiting.empty() || !fits(*work.touchMoves));
  if (!clientWaits && !touchWaits) {
    run(work);
    return;
  }
  if (work.waiting) ++*work.waiting;
  _waiting.push_back(std::move(work));
  scheduleDrain();
}

bool Console::TouchQueue::fits(int moves) {
  const uint64_t frame = Director::getInstance()->getScheduler()->getUpdateCount();
  if (frame != _frame) {
    _frame = frame;
    _movesInFrame = 0;
  }
  return _movesInFrame + moves <= kMaxTouchMovesPerFrame;
}

void Console::TouchQueue::run(const Work& work) {
  if (work.touchMoves) _movesInFrame += *work.touchMoves;
  work.run();
}

void Console::TouchQueue::drain() {
  _drainScheduled = false;
  while (!_waiting.empty()) {
    const Work& next = _waiting.front();
    if (next.touchMoves && !fits(*next.touchMoves)) break;
    const Work work = std::move(_waiting.front());
    _waiting.pop_front();
    run(work);
    if (work.waiting && --*work.waiting == 0) _clientFreed();
  }
  if (!_waiting.empty()) scheduleDrain();
}

void Console::TouchQueue::scheduleDrain() {
  if (_drainScheduled) return;
  _drainScheduled = true;
  Director::getInstance()->getScheduler()->performFunctionInMainThread(
      [self = shared_from_this()] { self->drain(); });
}

void Console::commandTouch(int fd, const std::string& args) {
  if (args == "help" || args == "-h") {
    sendText(fd, kTouchHelp);
    return;
  }
  const std::vector<std::string> words = console::split(args);
  if (words.empty()) return;

  if (words[0] == "tap") {
    TouchPoint point{};
    if (words.size() != 3 || !isFloat(words[1], &point.x) || !isFloat(words[2], &point.y)) {
      sendText(fd, "touch: invalid arguments.\n");
      return;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    const intptr_t id = _touchId;
    performInMainThread(
        [id, point] {
          GLView* view = Director::getInstance()->getOpenGLView();
          if (!view) return;
          touchView(view, TouchPhase::BEGIN, id, point);
          touchView(view, TouchPhase::END, id, point);
        },
        0);
  } else if (words[0] == "swipe") {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (words.size() != 5 || !isFloat(words[1], &x1) || !isFloat(words[2], &y1) ||
        !isFloat(words[3], &x2) || !isFloat(words[4], &y2)) {
      sendText(fd, "touch: invalid arguments.\n");
      return;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    const intptr_t id = _touchId;
    const TouchPoint begin{x1, y1};
    const TouchPoint end{x2, y2};
    const SwipePath path(begin, end);
    // One job, which the console counts like any other command's.
    performInMainThread(
        [id, begin, end, path] {
          GLView* view = Director::getInstance()->getOpenGLView();
          if (!view) return;
          touchView(view, TouchPhase::BEGIN, id, begin);
          for (int i = 1; i <= path.moveCount(); ++i) {
            touchView(view, TouchPhase::MOVE, id, path.move(i));
          }
          touchView(view, TouchPhase::END, id, end);
        },
        path.moveCount());
  }
}

}  // namespace kite
